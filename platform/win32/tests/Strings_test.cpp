/*
 * Checks the layer's conversions between wide strings and UTF-8, UTF-16 and Windows code pages,
 * and the sizing and error rules of the raw conversion calls beneath them. Each test feeds in
 * known text and compares the exact bytes or units that come out. The ANSI code page is expected
 * to encode the way code page 936 does.
 */
#include "win32/Strings.h"

#include <gtest/gtest.h>

#include "win32/Error.h"

TEST(Strings, Utf8RoundTripsAllPlanes) {
  const std::wstring text = L"abc \u4E2D\u6587 \U0001F3A4 \u00E9";
  const std::string utf8 = win32::ToUtf8(text);
  EXPECT_EQ(utf8, "abc \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x8E\xA4 \xC3\xA9");
  EXPECT_EQ(win32::FromUtf8(utf8), text);
}

TEST(Strings, MalformedUtf8BecomesReplacement) {
  // Malformed input never fails the call. Each bad sequence becomes one U+FFFD, and the bytes
  // after it, such as '(' in the first case, are decoded afresh.
  EXPECT_EQ(win32::FromUtf8("a\xC3(b"), std::wstring(L"a\uFFFD(b"));
  EXPECT_EQ(win32::FromUtf8("\xE4\xB8"), std::wstring(L"\uFFFD"));
  EXPECT_EQ(win32::FromUtf8("\xED\xA0\x80"), std::wstring(L"\uFFFD"));  // encoded surrogate
}

TEST(Strings, Gbk) {
  EXPECT_EQ(win32::ToCodePage(CP_ACP, L"\u4E2D"), "\xD6\xD0");
  EXPECT_EQ(win32::FromCodePage(936, "a\xD6\xD0z"), L"a\u4E2Dz");
  // Not in the code page: the default character.
  EXPECT_EQ(win32::ToCodePage(CP_ACP, L"x\U0001F3A4y"), "x?y");
  // A dangling lead byte cannot decode.
  EXPECT_EQ(win32::FromCodePage(CP_ACP, "ab\xD6"), L"ab?");
}

TEST(Strings, Utf16SurrogatePairs) {
  const std::wstring text = L"\U0001F3A4z";
  const std::u16string units = win32::ToUtf16(text);
  // The character above U+FFFF needs a surrogate pair. 0x1F3A4 − 0x10000 = 0xF3A4, so the high
  // unit is 0xD800 + (0xF3A4 >> 10) = 0xD83C and the low unit is 0xDC00 + (0xF3A4 & 0x3FF) =
  // 0xDFA4; with 'z' that makes three units.
  ASSERT_EQ(units.size(), 3u);
  EXPECT_EQ(units[0], 0xD83C);
  EXPECT_EQ(units[1], 0xDFA4);
  EXPECT_EQ(win32::FromUtf16(units), text);
}

TEST(Strings, WindowsSizingRules) {
  // -1 includes the terminator; size 0 asks for the size.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u4E2D", -1, nullptr, 0, nullptr, nullptr), 4);
  char small[2];
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u4E2D", -1, small, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  wchar_t wide[8];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xD6\xD0", -1, wide, 8), 2);
  EXPECT_EQ(wide[0], L'\u4E2D');
  EXPECT_EQ(wide[1], L'\0');
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xFF", 1, wide, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  BOOL used = FALSE;
  char buf[8];
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"\U0001F3A4", 1, buf, 8, "#", &used), 1);
  EXPECT_EQ(buf[0], '#');
  EXPECT_TRUE(used);
}

TEST(Strings, Gb18030KeepsCodePage936BytesAndHoldsEverythingElse) {
  EXPECT_EQ(win32::ToCodePage(CP_GB18030, L"a\u4E2D"), "a\xD6\xD0");
  const std::wstring other = L"\uD55C\U0001F3A4";  // not in 936
  const std::string bytes = win32::ToCodePage(CP_GB18030, other);
  // Both characters lie outside code page 936, so GB18030 gives each one a four-byte sequence: 2 ×
  // 4 = 8 bytes, which decode back without loss.
  EXPECT_EQ(bytes.size(), 8u);
  EXPECT_EQ(win32::FromCodePage(CP_GB18030, bytes), other);
  EXPECT_EQ(win32::FromCodePage(CP_GB18030, "x\xD6"), L"x?");
}
