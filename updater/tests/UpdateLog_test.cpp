/*
 * Tests the updater's log: a downloader feeding it, level filtering and echo, the line format,
 * wide text in the ANSI code page, trimming an oversized file, the data-folder log when opening
 * fails, and workers writing while it opens and closes. Lines splits on CRLF. DebugCapture
 * collects debugger output for as long as it lives.
 */
#include "UpdateLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>
#include <vector>

#include "testsupport/Sandbox.h"
#include "testsupport/Wait.h"
#include "utility/HttpDownload.h"
#include "win32/Debug.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Counts only lines ended by CRLF. Any text after the last one is dropped.
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

struct DebugCapture {
  std::string text;
  DebugCapture() {
    win32::SetDebugOutputSink([this](std::string_view t) { text += t; });
  }
  ~DebugCapture() { win32::SetDebugOutputSink(nullptr); }
};

// The updater's downloader writes into the updater's log.
TEST(UpdateLog, TakesTheDownloadersLines) {
  const auto path = testsupport::MakeTempDir() / "update.log.txt";
  ASSERT_TRUE(UpdateLogOpen(win32::FromPath(path), true));
  // The sink is set before the download and cleared before the close, so no downloader line
  // arrives at a closed log.
  SetHttpDownloadLogSink(UpdateLogLine);
  {
    CHttpDownload download;
    ASSERT_TRUE(download.StartDownload(L"", L"", nullptr, 0));  // ends at once, logging why
    // The downloader's thread writes the line, so the test waits for it before leaving the scope.
    testsupport::WaitUntil(
        [&] { return testsupport::ReadFile(path).find("url empty") != std::string::npos; });
  }
  SetHttpDownloadLogSink(nullptr);
  UpdateLogClose();
  EXPECT_NE(testsupport::ReadFile(path).find("Error  "), std::string::npos);
  EXPECT_NE(testsupport::ReadFile(path).find("DownloadThreadProc url empty"), std::string::npos);
}

TEST(UpdateLog, LevelsFormatAndDebugEcho) {
  struct Case {
    bool debug;
    std::vector<std::string> inFile;  // level texts that reach the file
    std::size_t echoed;               // lines on the debugger output
  } cases[] = {
      {false, {"Info   ", "Warn   ", "Error  "}, 0},
      // Debug lines go to the debugger only; every file line is echoed there too.
      {true, {"Detail ", "Info   ", "Warn   ", "Error  "}, 5},
  };
  for (const Case& c : cases) {
    const auto path = testsupport::MakeTempDir() / "update.log.txt";
    DebugCapture capture;
    ASSERT_TRUE(UpdateLogOpen(win32::FromPath(path), c.debug));
    // Writes one line per level, from Detail through Error.
    for (int level = kUpdateLogDetail; level <= kUpdateLogError; ++level)
      UpdateLogA(level, "line %d of %s", level, "test");
    UpdateLogClose();
    const auto lines = Lines(testsupport::ReadFile(path));
    ASSERT_EQ(lines.size(), c.inFile.size()) << "debug " << c.debug;
    // A fixed name and version, then the level padded to seven characters, the date and time, two
    // numbers and the message.
    const std::regex format(
        R"(CvUp V1\.0\.0\.1 (.{7})\d{4}_\d\d_\d\d \d\d:\d\d:\d\d +\d+ +\d+ line \d of test)");
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(lines[i], m, format)) << lines[i];
      EXPECT_EQ(m[1].str(), c.inFile[i]);
    }
    EXPECT_EQ(Lines(capture.text).size(), c.echoed);
  }
}

TEST(UpdateLog, WideLinesUseTheAnsiCodePage) {
  const auto path = testsupport::MakeTempDir() / "update.log.txt";
  ASSERT_TRUE(UpdateLogOpen(win32::FromPath(path), false));
  // In the wide call, %s takes wide text.
  UpdateLogW(kUpdateLogError, L"\u83B7\u53D6 %s %u", L"\u4E2D", 7u);  // %s: wide text
  UpdateLogClose();
  const std::string text = testsupport::ReadFile(path);
  // The three characters must arrive as ANSI code-page bytes, followed by " 7" and CRLF.
  EXPECT_NE(text.find(" \xBB\xF1\xC8\xA1 \xD6\xD0 7\r\n"), std::string::npos) << text;
}

TEST(UpdateLog, OversizedLogKeepsItsTail) {
  const auto path = testsupport::MakeTempDir() / "update.log.txt";
  // 25 MiB of 'a', except for a digit tail exactly kUpdateLogKeepBytes long, so the kept part
  // shows whether the cut lands right.
  std::string big(25u << 20, 'a');
  for (std::size_t i = big.size() - kUpdateLogKeepBytes; i < big.size(); ++i)
    big[i] = static_cast<char>('0' + i % 10);
  testsupport::WriteFile(path, big);
  ASSERT_TRUE(UpdateLogOpen(win32::FromPath(path), false));
  UpdateLogClose();
  // Opening the oversized file leaves only its last kUpdateLogKeepBytes.
  EXPECT_EQ(testsupport::ReadFile(path), big.substr(big.size() - kUpdateLogKeepBytes));

  // At the limit nothing is cut.
  testsupport::WriteFile(path, std::string(static_cast<std::size_t>(kUpdateLogTrimBytes), 'b'));
  ASSERT_TRUE(UpdateLogOpen(win32::FromPath(path), false));
  UpdateLogClose();
  EXPECT_EQ(std::filesystem::file_size(path), static_cast<std::uintmax_t>(kUpdateLogTrimBytes));
}

TEST(UpdateLog, DataFolderLogAndItsFailure) {
  const std::filesystem::path folder = win32::ToUtf8(UpdaterDataFolder());
  EXPECT_EQ(folder, std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "CVtembra");
  {
    DebugCapture capture;
    // The folder is missing, so opening fails with a debug line, and the following write is
    // dropped.
    OpenUpdateLog();  // the folder does not exist yet
    EXPECT_EQ(capture.text, "cvtbUpdate open log fail\n");
    UpdateLogA(kUpdateLogError, "dropped");
  }
  std::filesystem::create_directories(folder);
  OpenUpdateLog();
  UpdateLogA(kUpdateLogWarn, "cvtb setup is installing");
  UpdateLogClose();
  const std::string text = testsupport::ReadFile(folder / "update.log.txt");
  // The dropped line is absent: only the warning is there.
  EXPECT_EQ(Lines(text).size(), 1u);
  EXPECT_NE(text.find("Warn   "), std::string::npos);
}

// Workers keep logging while the main thread opens and closes: the count and the lock hold.
TEST(UpdateLog, WorkersLogWhileTheLogOpensAndCloses) {
  const auto path = testsupport::MakeTempDir() / "update.log.txt";
  const std::wstring wpath = win32::FromPath(path);
  ASSERT_TRUE(UpdateLogOpen(wpath, false));
  std::atomic<bool> done{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      while (!done) UpdateLogA(kUpdateLogInfo, "worker %d", t);
    });
  // 200 open and close pairs while four workers write.
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(UpdateLogOpen(wpath, false));
    UpdateLogClose();
  }
  done = true;
  for (auto& w : workers) w.join();
  // Opens are counted. The first open still holds after the 200 pairs, and this close ends it.
  UpdateLogClose();
  EXPECT_FALSE(UpdateLogWrite("x", 1));  // closed for good after the last close
  for (const auto& line : Lines(testsupport::ReadFile(path)))
    ASSERT_NE(line.find(" worker "), std::string::npos) << line;  // whole lines only
}

}  // namespace
