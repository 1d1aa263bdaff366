/*
 * _wtoi skips leading whitespace, reads one sign and then decimal digits, and clamps the result to
 * the int range. It gives 0 when there are no digits or the pointer is null; "0x1F" reads only its
 * leading 0.
 */
#include "win32/CrtNumbers.h"

#include <gtest/gtest.h>

#include <climits>

TEST(CrtNumbers, WtoiReadsTheLeadingDecimalNumber) {
  const struct {
    const wchar_t* text;
    int value;
  } cases[] = {
      {L"42", 42},
      {L"-7", -7},
      {L"+3", 3},
      {L"  12abc", 12},
      {L"\t-0", 0},
      {L"abc", 0},
      {L"", 0},
      {L"- 5", 0},
      {L"0x1F", 0},
      {L"2147483647", INT_MAX},
      {L"2147483648", INT_MAX},
      {L"-2147483648", INT_MIN},
      {L"-99999999999999999999", INT_MIN},
      {L"4294967295", INT_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, _wtoi(c.text)) << c.value;
  EXPECT_EQ(0, _wtoi(nullptr));
}
