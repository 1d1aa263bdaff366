// The lyric file's path and the lyric request's address.
#include "LyricRequest.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>

#include "SongItemInfo.h"
#include "win32/Strings.h"

namespace {

TEST(LyricRequestTest, PathReplacesOnlyTheNamesOwnExtension) {
  const struct {
    const wchar_t* folder;
    const wchar_t* name;
    const wchar_t* expected;
  } cases[] = {
      {L"/l", L"歌 手 - 歌.mp3", L"/l/歌 手 - 歌.zwl"},
      {L"/l", L"a.b.wma", L"/l/a.b.zwl"},
      {L"/l", L"noext", L"/l/noext.zwl"},
      // A name without extension under a dotted folder stays in that folder.
      {L"/home/u/my.lyrics", L"dj request", L"/home/u/my.lyrics/dj request.zwl"},
      {L"/l", L"a/b\\c:d*e?f\"g<h>i|j.mp3", L"/l/a_b_c_d_e_f_g_h_i_j.zwl"},
      {L"/l", L"../../etc/passwd.mp3", L"/l/.._.._etc_passwd.zwl"},
      {L"/l", L"tab\there\n.mp3", L"/l/tab_here_.zwl"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, LyricFilePathIn(c.folder, c.name, L"0123abcd")) << c.name;
}

// Songs whose long names start alike get lyric files of their own, each within one file name.
TEST(LyricRequestTest, LongNamesThatStartAlikeKeepLyricFilesApart) {
  const std::wstring start = L"夜空中 最亮的星 " + std::wstring(300, L'歌');
  const std::wstring hash = L"0123456789abcdef0123456789abcdef";
  const std::wstring paths[] = {
      LyricFilePathIn(L"/l", start + L"甲.mp3", hash),
      LyricFilePathIn(L"/l", start + L"乙.mp3", L"fedcba9876543210fedcba9876543210"),
      LyricFilePathIn(L"/l", start + L".x.x.x.mp3", L""),
      LyricFilePathIn(L"/l", start + L"甲.mp3", L"11111111111111111111111111111111"),
  };
  for (const std::wstring& path : paths) {
    const std::wstring file = path.substr(3);
    EXPECT_EQ(path.substr(0, 3), L"/l/");
    EXPECT_LE(win32::ToUtf8(file).size(), FileNameBytesIn(L"/l"));
    EXPECT_EQ(file.substr(file.size() - 4), L".zwl");
    EXPECT_EQ(file.substr(0, 20), start.substr(0, 20));
  }
  EXPECT_EQ(std::set<std::wstring>(std::begin(paths), std::end(paths)).size(), std::size(paths));
}

TEST(LyricRequestTest, CleanerKeepsAtMostItsBuffer) {
  EXPECT_EQ(1023u, CleanFileNameSpec(std::wstring(5000, L'x')).size());
  EXPECT_EQ(L"ok 名字", CleanFileNameSpec(L"ok 名字"));
}

TEST(LyricRequestTest, UrlEncodesKeywordAndHashInFieldOrder) {
  EXPECT_EQ(
      L"http://h:1/new/app/i/zwl.php?cmd=200&keyword=%E6%AD%8C%20a&timelength=0&type=1"
      L"&hash=0123abcdef",
      LyricRequestUrl(L"http://h:1/", L"歌 a.mp3", L"0123abcdef", 0));
  // A hash that is not plain hex cannot add fields to the query.
  EXPECT_EQ(
      L"http://h/new/app/i/zwl.php?cmd=200&keyword=x&timelength=215000&type=1"
      L"&hash=a%26cmd%3D1",
      LyricRequestUrl(L"http://h", L"x", L"a&cmd=1", 215000));
}

}  // namespace
