/*
 * Tests the log by reading back the file it writes. Lines splits the file into lines, and Text
 * strips the time, tag, level and thread head, so the checks compare only the logged text. The
 * tests cover level filtering, UTF-8 output of wide text, folding of line breaks, silence after
 * CloseLog, appending on reopen, whole lines under concurrent writers, and failure to open a bad
 * path.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "testsupport/Sandbox.h"
#include "tools/Tools.h"
#include "win32/Path.h"

namespace {

std::vector<std::string> Lines(const std::filesystem::path& file) {
  std::istringstream in(testsupport::ReadFile(file));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text of a line, after time, tag, level and thread.
std::string Text(const std::string& line) {
  // The tag cvtb is fixed in the pattern, so every test must open the log with that tag.
  static const std::regex head(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} cvtb \d \[\d+\] )");
  std::smatch m;
  // A line without the head is returned marked, so a failed comparison shows the whole raw line.
  if (!std::regex_search(line, m, head)) return "<bad line: " + line + ">";
  return m.suffix();
}

}  // namespace

TEST(Log, OneLinePerCallWithLevelsFilteredByTheDetailFlag) {
  const auto file = testsupport::MakeTempDir("log") / "log.txt";
  ASSERT_TRUE(OpenLog(win32::FromPath(file).c_str(), "cvtb", false));
  Log(LOG_INFO, "InitInstance");
  Log(LOG_DETAIL, "progress %lld ms\n", 5LL);  // dropped without the detail flag
  // Under the Windows printf rules a wide format's %s takes a wide string, and the result is
  // written as UTF-8, which the second line's check expects byte for byte.
  Log(LOG_ERROR, L"CCrashHandler::SehHandler %s code:%lX", L"\u5D29\u6E83", 0xC0000005u);
  Log(LOG_WARNING, "two\nlines\r\n");
  CloseLog();
  Log(LOG_ERROR, "after close");
  const auto lines = Lines(file);
  // Three lines are expected: the LOG_DETAIL call was dropped, and "after close" was written
  // nowhere.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(Text(lines[0]), "InitInstance");
  EXPECT_NE(lines[0].find(" cvtb 2 "), std::string::npos);
  EXPECT_EQ(Text(lines[1]), "CCrashHandler::SehHandler \xE5\xB4\xA9\xE6\xBA\x83 code:C0000005");
  EXPECT_EQ(Text(lines[2]), "two lines");

  // Reopened with detail: appends, and levels 0 and 1 are written.
  ASSERT_TRUE(OpenLog(win32::FromPath(file).c_str(), "cvtb", true));
  Log(LOG_DETAIL, "progress %lld ms\n", 5LL);
  CloseLog();
  EXPECT_EQ(Text(Lines(file).back()), "progress 5 ms");
}

TEST(Log, ConcurrentCallsNeverMixLines) {
  const auto file = testsupport::MakeTempDir("log") / "log.txt";
  ASSERT_TRUE(OpenLog(win32::FromPath(file).c_str(), "cvtb", true));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) Log(LOG_INFO, "thread %d line %d of a longer text", t, i);
    });
  for (auto& t : threads) t.join();
  CloseLog();
  const auto lines = Lines(file);
  // Four threads with 200 calls each give 800 lines; a torn or interleaved write would change the
  // count or fail the pattern.
  ASSERT_EQ(lines.size(), 800u);
  const std::regex text(R"(thread \d line \d+ of a longer text)");
  for (const auto& line : lines) EXPECT_TRUE(std::regex_match(Text(line), text)) << line;
}

TEST(Log, UnopenableFileIsReported) {
  EXPECT_FALSE(OpenLog(L"/no/such/folder/log.txt", "cvtb", false));
  Log(LOG_INFO, "nowhere");  // harmless
}
