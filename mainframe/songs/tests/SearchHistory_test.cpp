/*
 * Tests reading and saving of a search history file against real files in a temporary folder:
 * reading is checked against bytes written beforehand, and saving is checked by reading the bytes
 * back. Reading keeps the first five distinct lines. Saving puts the new query first, moves an
 * earlier copy of it to the front, keeps five, and writes CRLF lines in code page 936. A save that
 * fails on a full disk leaves the file as it was.
 */
#include "SearchHistory.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testsupport/DiskFull.h"
#include "testsupport/Sandbox.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace {

// Binary mode keeps CRLF pairs as they are in the file, and a file that cannot be opened reads as
// an empty string.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(SearchHistoryTest, ReadingTakesFiveDistinctLines) {
  const auto path = testsupport::MakeTempDir("hist") / "search_history.txt";
  // The file does not exist yet, and reading it gives an empty list rather than an error.
  EXPECT_TRUE(ReadSearchHistory(win32::FromPath(path)).empty());
  struct Case {
    std::string bytes;
    std::vector<std::wstring> expected;
  } cases[] = {
      {"a\r\na\r\nb\r\n", {L"a", L"b"}},
      {"a\nb\nc\nd\ne\nf\n", {L"a", L"b", L"c", L"d", L"e"}},
      {"a\r\nb\r\na\r\nc\r\nd\r\nb\r\ne\r\nf\r\n", {L"a", L"b", L"c", L"d", L"e"}},
      // "伴奏" in code page 936.
      {"\xB0\xE9\xD7\xE0\r\n", {L"伴奏"}},
  };
  // Each case overwrites the same file. In the third case, a b a c d b e f gives a b c d e:
  // repeats are dropped and f would be a sixth entry.
  for (const Case& c : cases) {
    WriteBytes(path, c.bytes);
    EXPECT_EQ(ReadSearchHistory(win32::FromPath(path)), c.expected) << c.bytes;
  }
}

TEST(SearchHistoryTest, SavingPutsTheQueryFirstInCodePage936) {
  const auto path = testsupport::MakeTempDir("hist") / "search_history.txt";
  const std::wstring file = win32::FromPath(path);
  for (const wchar_t* query : {L"a", L"b", L"c", L"d", L"e", L"f", L"c", L"伴奏"})
    ASSERT_TRUE(SaveSearchHistory(file, query));
  // Trace: after a to f, the five newest are f e d c b; saving c again moves it to the front (c f
  // e d b); saving 伴奏 then drops b.
  EXPECT_EQ(ReadBytes(path), "\xB0\xE9\xD7\xE0\r\nc\r\nf\r\ne\r\nd\r\n");
  // A query of only spaces is stored as it is, not trimmed away.
  ASSERT_TRUE(SaveSearchHistory(file, L"  "));
  EXPECT_EQ(ReadSearchHistory(file).front(), L"  ");
  // The folder part of this path does not exist, so the save reports failure.
  EXPECT_FALSE(SaveSearchHistory(file + L".missing/x", L"a"));
}

// The new history is written whole or not at all: on a full disk the search is not added and
// the searches before it stay.
TEST(SearchHistoryTest, AWriteOnAFullDiskKeepsTheHistoryBefore) {
  const auto path = testsupport::MakeTempDir("hist") / "search_history.txt";
  const std::wstring file = win32::FromPath(path);
  for (const wchar_t* query : {L"夜曲", L"晴天 周杰伦"})
    ASSERT_TRUE(SaveSearchHistory(file, query));
  const std::string before = ReadBytes(path);
  {
    const testsupport::DiskFull full;
    EXPECT_FALSE(SaveSearchHistory(file, L"稻香"));
  }
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(ReadSearchHistory(file), (std::vector<std::wstring>{L"晴天 周杰伦", L"夜曲"}));
}

}  // namespace
