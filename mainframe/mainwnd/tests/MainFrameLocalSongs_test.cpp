// Songs added from a folder on the headless main window, in a process of its own that is
// killed while they come in: every row the list showed is in songlist.db afterwards.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CppSQLite3.h"
#include "FrameTestFixture.h"
#include "SongGroup.h"
#include "SongListControls.h"
#include "SongListMenus.h"
#include "win32/Folders.h"
#include "win32/Format.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Set for the process that adds the folder and is killed: the rows it waits for, the folder,
// and the file it reports to.
constexpr char kKillAtRows[] = "CVTB_TEST_KILL_AT_ROWS";
constexpr char kMusicFolder[] = "CVTB_TEST_MUSIC_FOLDER";
constexpr char kReportFile[] = "CVTB_TEST_REPORT_FILE";
constexpr int kFiles = 200;

class LocalSongsTest : public FrameTest {
 protected:
  // The names of the song rows "listSongList" holds.
  std::vector<std::string> ShownRows() {
    std::vector<std::string> names;
    auto* list =
        static_cast<DuiLib::CContainerUI*>(Find(L"listSongList")->GetInterface(L"Container"));
    for (int i = 0; i < list->GetCount(); ++i) {
      auto* row =
          static_cast<DuiLib::CSongItemDataUI*>(list->GetItemAt(i)->GetInterface(L"SongItemData"));
      if (row != nullptr) names.push_back(win32::ToUtf8(row->GetItem()->GetInfo().NameInList));
    }
    return names;
  }

  // The killed process: adds the folder through the list menu, and the moment the list shows
  // `rows` rows, writes where its songlist.db is and what the list showed, and is killed.
  void AddFolderAndDie(int rows, const std::string& folder, const std::string& report) {
    CreateFrame();
    win32::SetFolderChooser([&](HWND, const std::wstring&) -> std::optional<std::wstring> {
      return win32::FromUtf8(folder);
    });
    SendMessageW(frame->GetHWND(), WM_COMMAND, kCmdAddFolderToCurrent, 0);
    std::vector<std::string> shown;
    ASSERT_TRUE(duitest::PumpUntil([&] {
      shown = ShownRows();
      return static_cast<int>(shown.size()) >= rows;
    }));
    std::string text = win32::ToUtf8(frame->GetSongListManager().GetModel().GetDBPath()) + "\n";
    for (const std::string& name : shown) text += name + "\n";
    const int fd = open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    kill(getpid(), SIGKILL);
  }

  // This test again, in a process of its own that adds the folder and is killed.
  static int RunKilled(int rows, const fs::path& folder, const fs::path& report) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    char* argv[] = {exe.data(), filter.data(), nullptr};
    std::vector<std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) vars.emplace_back(*e);
    vars.push_back(std::string(kKillAtRows) + "=" + std::to_string(rows));
    vars.push_back(std::string(kMusicFolder) + "=" + folder.string());
    vars.push_back(std::string(kReportFile) + "=" + report.string());
    std::vector<char*> env;
    for (std::string& v : vars) env.push_back(v.data());
    env.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, env.data()) != 0) return -1;
    int status = 0;
    const bool ended = testsupport::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                                              4 * testsupport::kEventLimitMs);
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
  }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(LocalSongsTest, AKillWhileAFolderIsAddedLosesNoRowTheListShowed) {
  if (const char* rows = std::getenv(kKillAtRows)) {
    AddFolderAndDie(std::atoi(rows), std::getenv(kMusicFolder), std::getenv(kReportFile));
    return;
  }
  const fs::path folder = testsupport::MakeTempDir("本地 歌曲");
  for (int i = 0; i < kFiles; ++i)
    testsupport::WriteFile(folder / win32::ToUtf8(win32::FormatWide(L"歌 %03d.mp3", i)),
                           "song " + std::to_string(i));
  // Killed as the first row shows, half way, and right after the last.
  for (const int rows : {1, kFiles / 2, kFiles}) {
    SCOPED_TRACE(rows);
    const fs::path report = testsupport::MakeTempDir("killed") / "report.txt";
    ASSERT_EQ(RunKilled(rows, folder, report), SIGKILL);
    const std::vector<std::string> lines = Lines(testsupport::ReadFile(report));
    ASSERT_GE(lines.size(), static_cast<size_t>(rows) + 1) << "the report of the killed process";

    CppSQLite3DB db;
    db.Open(lines[0].c_str());
    std::set<std::string> stored;
    for (CppSQLite3Query q = db.ExecQuery("select NameInList from SongList_1"); !q.Eof();
         q.NextRow())
      stored.insert(q.GetStringField(0));
    std::vector<std::string> lost;
    for (size_t i = 1; i < lines.size(); ++i)
      if (stored.count(lines[i]) == 0) lost.push_back(lines[i]);
    EXPECT_TRUE(lost.empty()) << lost.size() << " rows were shown but are not in the file, "
                              << "the first " << (lost.empty() ? "" : lost.front());
    CppSQLite3Query check = db.ExecQuery("pragma integrity_check");
    EXPECT_STREQ(check.GetStringField(0), "ok");
  }
}

}  // namespace
