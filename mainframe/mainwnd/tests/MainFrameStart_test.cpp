// The main window inside the running program: a layout that cannot be built ends the program,
// and other processes reach the window only with system commands.
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "BoboIni.h"
#include "MainFrameWnd.h"
#include "ShellFunctions.h"
#include "peers/FixturePlayer.h"
#include "testsupport/ProgramRun.h"
#include "testsupport/Sandbox.h"
#include "win32/File.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;

namespace {

class MainFrameStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    MakeAppDataFolder();
    // Reports go nowhere: no service listens there.
    SetAppSetting(L"StatHost", L"http://127.0.0.1:9");
    SetAppSetting(L"LinkCounterHost", L"http://127.0.0.1:9");
  }
  static std::string LogText() {
    return testsupport::ReadFile(fs::path(std::getenv("XDG_CONFIG_HOME")) / "CVtembra" / "log.txt");
  }
};

// A program folder whose skin archive holds only the given main layout.
fs::path ProgramWithLayout(const std::string& layout, const char* configIni) {
  const fs::path folder = testsupport::MakeTempDir("prog");
  MakeProgramFolder(folder, {"CorvaneTembra"}, {"CvtbUpdate", "skin"});
  fs::create_directories(folder / "skin");
  const fs::path zip = folder / "skin" / "skin.zip";
  zipFile z = zipOpen64(zip.c_str(), APPEND_STATUS_CREATE);
  zip_fileinfo info{};
  zipOpenNewFileInZip(z, "MainFrameWnd.xml", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
  zipWriteInFileInZip(z, layout.data(), static_cast<unsigned>(layout.size()));
  zipCloseFileInZip(z);
  zipClose(z, nullptr);
  std::string config = configIni;
  const auto at = config.find("%MD5%");
  if (at != std::string::npos) config.replace(at, 5, GetFileMd5(win32::FromPath(zip)));
  testsupport::WriteFile(folder / "skin" / "config.ini", config);
  return folder / "CorvaneTembra";
}

// A main layout nested 100 000 deep: every walk over its controls would go as deep.
std::string DeepLayout() {
  std::string layout = "<Window size=\"10,10\">";
  for (int i = 0; i < 100000; ++i) layout += "<VerticalLayout>";
  for (int i = 0; i < 100000; ++i) layout += "</VerticalLayout>";
  return layout + "</Window>";
}

TEST_F(MainFrameStartTest, AnUnbuildableLayoutEndsTheProgramAndBlamesOnlyABrokenArchive) {
  struct {
    bool deep;  // else a layout that does not parse
    const char* config;
    bool box;
  } cases[] = {
      {false, "[info]\nmd5=%MD5%\n", false},  // the archive is whole: the layout alone is at fault
      {false, "[info]\nother=1\n", true},     // nothing to compare with
      {false, "[info]\nmd5=0123\n", true},    // the archive is damaged
      {true, "[info]\nmd5=%MD5%\n", false},   // refused as a broken one is
      {true, "[info]\nmd5=0123\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.deep ? "deep layout, " : "broken layout, ") + c.config);
    const std::string layout =
        c.deep ? DeepLayout() : "<Window size=\"10,10\"><VerticalLayout></Window";
    ProgramRun run(ProgramWithLayout(layout, c.config), {"startup"});
    EXPECT_EQ(run.WaitExit(), 0);
    const std::string log = LogText();
    const std::string pid = "[" + std::to_string(run.pid()) + "] ";
    const auto failure = log.find("cvtb 4 " + pid + "Failed to parse mainframewnd xml.mes:");
    ASSERT_NE(failure, std::string::npos) << log;
    if (c.deep) {
      EXPECT_NE(log.find("nested deeper than", failure), std::string::npos) << log.substr(failure);
    }
    EXPECT_NE(log.find("cvtb 2 " + pid + "md5 of skin.zip: "), std::string::npos);
    EXPECT_EQ(run.ErrorOutput().find("数据文件被破坏，请重新安装！") != std::string::npos, c.box);
    EXPECT_EQ(log.find(pid + "create main wnd.start"), std::string::npos)
        << "creation stops at the layout";
  }
}

TEST_F(MainFrameStartTest, OnlySystemCommandsReachTheWindowFromAnotherProcess) {
  ProgramRun run(testsupport::ProgramDir() / "CorvaneTembra", {"startup"});
  HWND main = WaitForMainWindow(run.pid());
  ASSERT_NE(main, nullptr) << run.ErrorOutput();
  for (UINT message : {kMsgLiveLossTip, kMsgDjCommand, kMsgHttpDone, kMsgMainCommand,
                       kMsgResDownload, kMsgLiveState})
    EXPECT_FALSE(PostMessageW(main, message, kCmdCodecDownloaded, 0x1234)) << message;
  EXPECT_TRUE(PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0));
  EXPECT_EQ(run.WaitExit(), 0);
}

// A copy of the desktop player's database that an import killed on its way left in the data
// folder is gone after the next start; the player's own database stays as it was, and so do
// files of the singer's that bear the player's names.
TEST_F(MainFrameStartTest, TheNextStartRemovesTheCopyOfThePlayersListsAKilledImportLeft) {
  const fs::path data = fs::path(std::getenv("XDG_CONFIG_HOME")) / "CVtembra";
  const fs::path player =
      fixture::MakeFixturePlayer(testsupport::MakeTempDir("播放器 目录"), 7, 6, 80);
  const std::string own = testsupport::ReadFile(player);
  const std::vector<fs::path> singers = {data / "playlist.db", data / "playlistV3.db"};
  for (const fs::path& copy : singers)
    fs::copy_file(player, copy, fs::copy_options::overwrite_existing);
  std::vector<fs::path> before;
  for (const auto& entry : fs::directory_iterator(data)) before.push_back(entry.path());
  const pid_t import = fork();
  if (import == 0) {
    // Killed while it reads its whole copy.
    const win32::TemporaryCopy copy(win32::FromPath(player),
                                    win32::FromPath(data / "playlistV3.db"));
    kill(getpid(), SIGKILL);
  }
  ASSERT_EQ(waitpid(import, nullptr, 0), import);
  fs::path left;
  for (const auto& entry : fs::directory_iterator(data))
    if (std::find(before.begin(), before.end(), entry.path()) == before.end()) left = entry.path();
  ASSERT_FALSE(left.empty()) << "the killed import left its copy";
  ProgramRun run(testsupport::ProgramDir() / "CorvaneTembra", {"startup"});
  HWND main = WaitForMainWindow(run.pid());
  ASSERT_NE(main, nullptr) << run.ErrorOutput();
  EXPECT_FALSE(fs::exists(left));
  for (const fs::path& copy : singers) EXPECT_TRUE(testsupport::ReadFile(copy) == own) << copy;
  EXPECT_EQ(testsupport::ReadFile(player), own) << "the player's own database";
  EXPECT_TRUE(PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0));
  EXPECT_EQ(run.WaitExit(), 0);
  fixture::RemoveFixturePlayer();
}

}  // namespace
