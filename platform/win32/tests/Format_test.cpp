#include <gtest/gtest.h>

#include "win32/Format.h"
#include "win32/Types.h"

namespace {

std::string Utf8Line(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = win32::FormatNarrowV(format, ap, CP_UTF8);
  va_end(ap);
  return s;
}

TEST(FormatTest, WideFormatsFollowTheTargetPlatformRules) {
  const long long big = 1234567890123LL;
  EXPECT_EQ(win32::FormatWide(L"%s|%S|%hs", L"伴奏", "ab", "cd"), L"伴奏|ab|cd");
  EXPECT_EQ(win32::FormatWide(L"%ld,%lu,%I64d,%I64X", static_cast<LONG>(-5), 7u, big, 255LL),
            L"-5,7,1234567890123,FF");
  EXPECT_EQ(win32::FormatWide(L"[%5s][%-4d][%.2s][%03d]", L"ab", 7, L"xyz", 5),
            L"[   ab][7   ][xy][005]");
  EXPECT_EQ(win32::FormatWide(L"%d%%,%c,%.1f", 50, L'歌', 2.25), L"50%,歌,2.2");
  EXPECT_EQ(win32::FormatWide(L"%s", static_cast<const wchar_t*>(nullptr)), L"(null)");
  // Narrow text read into a wide format goes through the ANSI code page (936).
  EXPECT_EQ(win32::FormatWide(L"%S", "\xB0\xE9"), L"伴");
}

TEST(FormatTest, NarrowFormatsKeepBytesAndWidenOnlyOnRequest) {
  EXPECT_EQ(win32::FormatNarrow("%s:%d", "\xE4\xBC\xB4", 3),
            "\xE4\xBC\xB4:3");  // bytes stay as given
  EXPECT_EQ(win32::FormatNarrow("%ls|%S", L"伴", L"奏"),
            "\xB0\xE9|\xD7\xE0");  // wide text becomes GBK
  EXPECT_EQ(win32::FormatNarrow("%I64d %u", -9000000000LL, 4000000000u), "-9000000000 4000000000");
  // A log that writes UTF-8 asks for that code page instead.
  EXPECT_EQ(Utf8Line("%ls", L"伴奏"), "\xE4\xBC\xB4\xE5\xA5\x8F");
}

}  // namespace
