// The main program's start-up with real processes: codec packages, the updater hand-off, the
// single instance and its "LastExitTime" rule.
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <signal.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LastExitTime.h"
#include "MainframeApp.h"
#include "peers/CodecService.h"
#include "testsupport/DiskFull.h"
#include "testsupport/Fifo.h"
#include "testsupport/ProgramRun.h"
#include "win32/File.h"
#include "win32/Ini.h"
#include "win32/Path.h"
#include "win32/Strings.h"
#include "win32/Window.h"

namespace fs = std::filesystem;

namespace {

const char* const kRestoreLine = "main window restore requested";
// Generous: the program starts in well under a second, but a loaded machine may take longer.
constexpr int kStartBoundMs = kProgramLimitMs;

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    // Each run starts as a first start: an earlier test's run left its data and media folders.
    std::error_code ignored;
    fs::remove_all(DataFolder(), ignored);
    fs::remove_all(fs::path(std::getenv("XDG_DOCUMENTS_DIR")) / "CVtembra", ignored);
    // The effect service is asked at start; nothing listens here, so closing never waits on a
    // name lookup of the default host.
    fs::create_directories(DataFolder());
    WritePrivateProfileStringW(L"CorvaneBobo", L"EffectServiceHost", L"http://127.0.0.1:9",
                               win32::FromPath(DataFolder() / "CorvaneBobo.ini").c_str());
  }
  static fs::path Program() { return testsupport::ProgramDir() / "CorvaneTembra"; }
  static fs::path DataFolder() { return fs::path(std::getenv("XDG_CONFIG_HOME")) / "CVtembra"; }
  static std::string LogText() { return testsupport::ReadFile(DataFolder() / "log.txt"); }

  static void MakePackage(const fs::path& path, const std::string& payload) {
    zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    zip_fileinfo info{};
    zipOpenNewFileInZip(z, "codec.ax", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
    zipWriteInFileInZip(z, payload.data(), static_cast<unsigned>(payload.size()));
    zipCloseFileInZip(z);
    zipClose(z, nullptr);
  }
};

TEST_F(StartupTest, CodecPackagesInstallReportAndExit) {
  enum Signed { kSigned, kUnsigned, kWrongKey, kOtherBytes };
  struct Case {
    const char* fileName;
    bool valid;
    bool inUse;
    const char* message;  // null: nothing shown
    Signed sig = kSigned;
  };
  constexpr const char* kNotSigned = "安装失败，cvz文件没有有效的签名！";
  const Case cases[] = {
      {"CvtbVideoCodec_1.cvz", true, false, "您已成功安装Corvane Tembra视频解码器！"},
      {"other.cvz", true, false, nullptr},  // success of any other package is silent
      {"CvtbVideoCodec_2.cvz", false, false, "安装失败，错误的cvz文件！"},
      {"other2.cvz", false, false, "安装失败，错误的cvz文件！"},
      {"CvtbVideoCodec_3.cvz", true, true, "安装失败，视频解码器被占用！"},
      {"other3.cvz", true, true,
       "安装失败，视频解码器被占用！"},  // a failure never looks like success
      // Only what the maker signed is installed; the message says why nothing was.
      {"CvtbVideoCodec_4 解码器.cvz", true, false, kNotSigned, kUnsigned},
      {"CvtbVideoCodec_5.cvz", true, false, kNotSigned, kWrongKey},
      {"CvtbVideoCodec_6.cvz", true, false, kNotSigned, kOtherBytes},
      {"other4.cvz", true, false, kNotSigned, kUnsigned},
  };
  const fs::path dir = testsupport::MakeTempDir("pkg");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    const fs::path package = dir / c.fileName;
    if (c.valid)
      MakePackage(package, std::string("codec-") + c.fileName);
    else
      testsupport::WriteFile(package, "not an archive");
    const std::string bytes = testsupport::ReadFile(package);
    if (c.sig != kUnsigned)
      testsupport::WriteFile(
          dir / (std::string(c.fileName) + ".sig"),
          peers::SignCodecPackage(c.sig == kOtherBytes ? bytes + "x" : bytes, c.sig == kWrongKey));
    HANDLE holder = INVALID_HANDLE_VALUE;
    if (c.inUse) {
      holder = CreateFileW(win32::FromPath(DataFolder() / "codec.ax").c_str(), GENERIC_READ,
                           FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(holder, INVALID_HANDLE_VALUE) << "an earlier case installed it";
    }
    ProgramRun run(Program(), {package.string()});
    EXPECT_EQ(run.WaitExit(), 0);
    const std::string shown = run.ErrorOutput();
    if (c.message != nullptr) {
      EXPECT_NE(shown.find(std::string("[提示] ") + c.message), std::string::npos) << shown;
    } else {
      EXPECT_EQ(shown.find("MessageBox"), std::string::npos) << shown;
    }
    if (c.valid && !c.inUse) {
      EXPECT_EQ(
          testsupport::ReadFile(DataFolder() / "codec.ax") == std::string("codec-") + c.fileName,
          c.sig == kSigned);
    }
    if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
  }
  // Installing never gets as far as the media folder or the single-instance mutex.
  EXPECT_FALSE(fs::exists(fs::path(std::getenv("XDG_DOCUMENTS_DIR")) / "CVtembra"));
  EXPECT_EQ(FindWindowW(L"UIMainFrame", nullptr), nullptr);
}

TEST_F(StartupTest, UpperCasePackageNameIsNotAPackage) {
  const fs::path package = testsupport::MakeTempDir("pkg") / "x.CVZ";
  MakePackage(package, "from x.CVZ");
  ProgramRun run(Program(), {package.string(), "startup"});
  EXPECT_NE(WaitForMainWindow(run.pid()), nullptr) << "the program went on to a normal start";
  EXPECT_NE(testsupport::ReadFile(DataFolder() / "codec.ax"), "from x.CVZ");
}

TEST_F(StartupTest, TheWordStartupDecidesTheUpdaterHandOff) {
  struct Case {
    std::vector<std::string> args;
    bool handsOff;
  };
  const Case cases[] = {
      {{}, true},
      {{"STARTUP"}, true},  // the word is looked for with its case
      {{"startup"}, false},
      {{"/startup"}, false},
      {{"xstartupx"}, false},
      {{"a", "b startup c"}, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.back());
    const fs::path folder = testsupport::MakeTempDir("prog") / "bin";
    const fs::path exe = MakeProgramFolder(folder);
    const fs::path marker = folder.parent_path() / ("updater-" + std::to_string(++n));
    testsupport::WriteFile(folder / "CvtbUpdate", "#!/bin/sh\npwd > '" + marker.string() + "'\n");
    fs::permissions(folder / "CvtbUpdate", fs::perms::owner_all);
    ProgramRun run(exe, c.args);
    if (c.handsOff) {
      EXPECT_EQ(run.WaitExit(), 0);
      // The file shows before the shell has written into it: wait for the whole line.
      testsupport::WaitUntil([&] { return testsupport::ReadFile(marker).ends_with('\n'); });
      // Started from the program folder itself.
      EXPECT_EQ(testsupport::ReadFile(marker), folder.string() + "\n");
    } else {
      EXPECT_NE(WaitForMainWindow(run.pid()), nullptr);
      EXPECT_FALSE(fs::exists(marker));
    }
  }
}

TEST_F(StartupTest, MissingUpdaterMeansANormalStart) {
  const fs::path exe = MakeProgramFolder(testsupport::MakeTempDir("prog") / "bin");
  ProgramRun run(exe, {});
  EXPECT_NE(WaitForMainWindow(run.pid()), nullptr);
}

TEST_F(StartupTest, ADebugFolderInTheProgramPathTurnsOnDetailLines) {
  for (const char* folder : {"Release", "MyDeBuGs"}) {
    const fs::path exe = MakeProgramFolder(testsupport::MakeTempDir("prog") / folder);
    ProgramRun run(exe, {"none.cvz"});  // a quick way in and out
    EXPECT_EQ(run.WaitExit(), 0);
  }
  const std::string log = LogText();
  EXPECT_EQ(log.find("Release/CorvaneTembra"), std::string::npos) << "no detail lines without it";
  EXPECT_NE(log.find("MyDeBuGs/CorvaneTembra"), std::string::npos) << log;
}

TEST_F(StartupTest, SecondStartRestoresTheRunningInstance) {
  ProgramRun first(Program(), {"startup"});
  ASSERT_NE(WaitForMainWindow(first.pid()), nullptr);
  EXPECT_EQ(ReadLastExitTimeText(), L"") << "a running instance keeps the key absent";
  ProgramRun second(Program(), {"startup"});
  EXPECT_EQ(second.WaitExit(), 0);
  testsupport::WaitUntil([] { return LogText().find(kRestoreLine) != std::string::npos; });
  const std::string log = LogText();
  EXPECT_NE(log.find("[" + std::to_string(first.pid()) + "] " + kRestoreLine), std::string::npos)
      << log;
  EXPECT_EQ(first.WaitExit(50), -1) << "the first instance keeps running";
}

TEST_F(StartupTest, ClosingTheMainWindowEndsTheProgramAfterItsLoop) {
  ProgramRun run(Program(), {"startup"});
  HWND main = WaitForMainWindow(run.pid());
  ASSERT_NE(main, nullptr);
  const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
  PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(run.WaitExit(), 0);
  // The teardown after the loop ran, and the next start sees when this one ended.
  EXPECT_NE(LogText().find("[" + std::to_string(run.pid()) + "] exit main thread"),
            std::string::npos)
      << LogText();
  EXPECT_GE(ParseLastExitTime(ReadLastExitTimeText()), before);
}

// A start whose main window cannot be made gives back what it took and ends with a failure,
// instead of waiting for ever in a loop that nothing ends.
TEST_F(StartupTest, AFailedMainWindowEndsTheStartAndFreesTheInstance) {
  struct NoWindowApp : CMainframeApp {
    bool CreateMainWindow() override { return false; }
  };
  auto app = std::make_shared<NoWindowApp>();
  fs::create_directories(DataFolder());
  WriteLastExitTime(1700000000);
  ASSERT_EQ(ReadLastExitTimeText(), L"1700000000");
  auto result = std::make_shared<std::promise<int>>();
  std::future<int> ended = result->get_future();
  std::thread([app, result] {
    std::string name = "CorvaneTembra", word = "startup";
    char* argv[] = {name.data(), word.data(), nullptr};
    result->set_value(AfxWinMain(2, argv));
  }).detach();
  ASSERT_EQ(ended.wait_for(std::chrono::milliseconds(kProgramLimitMs)), std::future_status::ready);
  EXPECT_EQ(ended.get(), 1);
  EXPECT_NE(LogText().find("create main window fail"), std::string::npos) << LogText();
  EXPECT_EQ(ReadLastExitTimeText(), L"1700000000");
  // The next start is a first start, not a hand-over to an instance that is not there.
  ProgramRun next(Program(), {"startup"});
  EXPECT_NE(WaitForMainWindow(next.pid()), nullptr);
}

// The rule itself, free of process start-up times: more than 10 s after the stored exit time.
TEST(LastExitTimeRule, AnInstanceHangsOnlyMoreThanTenSecondsAfterItsExit) {
  constexpr std::int64_t kNow = 1700000000;
  const struct {
    std::wstring stored;
    bool hanging;
  } cases[] = {
      {L"1699999989", true},
      {L"1699999990", false},
      {L"1700000000", false},
      {L"1700000100", false},
      {L"soon", true},
      {L"", false},
      {L" 1699999000x", true},
      {L"-99999999999999999999", true},
      {L"99999999999999999999", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExitedLongAgo(c.stored, kNow), c.hanging) << win32::ToUtf8(c.stored);
}

// The other instance wrote its exit time but still holds the mutex: it is ended only when its
// window does not answer either (here it is stopped). Each start that takes over is the running
// instance of the next case, and the stored times lie far from the 10-second limit, so a slow
// start on a loaded machine changes nothing.
TEST_F(StartupTest, AnInstanceHangingLongAfterItsExitIsEnded) {
  struct Case {
    const char* what;
    std::function<std::wstring(std::int64_t)> stored;
    bool answers;
    bool takeover;
  };
  const auto hourAgo = [](std::int64_t now) { return std::to_wstring(now - 3600); };
  const Case cases[] = {
      {"an hour ago", hourAgo, false, true},
      {"not a number", [](std::int64_t) { return std::wstring(L"soon"); }, false, true},
      {"an hour ago, but its window answers", hourAgo, true, false},
      {"just now", [](std::int64_t now) { return std::to_wstring(now); }, true, false},
  };
  // Another program that happens to have the same name, started first: never a victim. It
  // sleeps past any run of the test, however slow (the test's end kills it).
  const fs::path decoy = testsupport::MakeTempDir("decoy") / "CorvaneTembra";
  fs::copy_file(testsupport::TestsDir() / "win32_test_helper", decoy);
  ProgramRun bystander(decoy, {"sleep", "3600000"});
  auto running = std::make_unique<ProgramRun>(Program(), std::vector<std::string>{"startup"});
  ASSERT_NE(WaitForMainWindow(running->pid(), kStartBoundMs), nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WritePrivateProfileStringW(L"info", L"LastExitTime",
                               c.stored(static_cast<std::int64_t>(std::time(nullptr))).c_str(),
                               OptionIniPath().c_str());
    if (!c.answers) {
      ASSERT_EQ(kill(running->pid(), SIGSTOP), 0);
    }
    auto next = std::make_unique<ProgramRun>(Program(), std::vector<std::string>{"startup"});
    if (c.takeover) {
      EXPECT_NE(running->WaitExit(kStartBoundMs), -1) << "the hanging instance was ended";
      ASSERT_NE(WaitForMainWindow(next->pid(), kStartBoundMs), nullptr) << "and the new one runs";
      EXPECT_EQ(ReadLastExitTimeText(), L"");
      running = std::move(next);
    } else {
      EXPECT_EQ(next->WaitExit(kStartBoundMs), 0);
      EXPECT_EQ(running->WaitExit(50), -1);
    }
  }
  EXPECT_EQ(bystander.WaitExit(10), -1) << "the same name alone ends nothing";
}

// A running instance that could not clear its old exit time (its disk is full) is no hanging
// one: a second start brings it forward, as any running instance, instead of ending it with
// whatever it was doing.
TEST_F(StartupTest, AnInstanceThatCouldNotClearItsExitTimeIsBroughtForward) {
  // The settings file is larger than the running instance may write: each clear fails.
  constexpr rlim_t kMostFileBytes = 256 * 1024;
  std::string settings = "[normal]\r\nplaymode=1\r\n";
  while (settings.size() < 2 * kMostFileBytes) settings += "; " + std::string(96, '-') + "\r\n";
  const std::string stored = std::to_string(std::time(nullptr) - 3600);
  testsupport::WriteFile(DataFolder() / "option.ini",
                         settings + "[info]\r\nLastExitTime=" + stored + "\r\n");
  std::optional<ProgramRun> first;
  {
    testsupport::DiskFull full(kMostFileBytes);
    first.emplace(Program(), std::vector<std::string>{"startup"});
  }
  ASSERT_NE(WaitForMainWindow(first->pid()), nullptr) << first->ErrorOutput();
  const std::string failed = "[" + std::to_string(first->pid()) + "] clear LastExitTime fail";
  EXPECT_TRUE(testsupport::WaitUntil([&] { return LogText().find(failed) != std::string::npos; }))
      << LogText();
  ASSERT_EQ(win32::ToUtf8(ReadLastExitTimeText()), stored);

  ProgramRun second(Program(), {"startup"});
  EXPECT_EQ(second.WaitExit(), 0);
  const std::string restored = "[" + std::to_string(first->pid()) + "] " + kRestoreLine;
  EXPECT_TRUE(testsupport::WaitUntil([&] { return LogText().find(restored) != std::string::npos; }))
      << LogText();
  EXPECT_EQ(first->WaitExit(50), -1) << "the first instance keeps running";
}

// A settings file swelled to 50 MB: its own section first, then junk lines (keys to a reader).
std::string Swelled(std::string head) {
  constexpr size_t kSize = 50u << 20;
  const std::string junk = "junk " + std::string(90, '#') + "\r\n";
  head.reserve(kSize + junk.size());
  while (head.size() < kSize) head += junk;
  return head;
}

// The most the process has held resident so far, in kB (0 when it cannot be read).
long PeakResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// Settings files a hand or a broken disk made into something else, or swelled: the program
// starts as it always does (the window comes, the memory stays far below what reading them
// would take), with the defaults of what it could not read, and the first write of option.ini
// (the exit time, at the latest) keeps the odd file beside the new one.
TEST_F(StartupTest, SettingsFilesThatAreNoSettingsFilesNeverStopTheStart) {
  // A start without a display holds some 60 MB; reading such a file would take gigabytes.
  constexpr long kFarAboveNormalKb = 400 * 1024;
  const fs::path option = DataFolder() / "option.ini";
  const fs::path bobo = DataFolder() / "CorvaneBobo.ini";
  const auto swelled = [](const fs::path& at) { return fs::file_size(at) >= (50u << 20); };
  const struct {
    const char* what;
    fs::path file;
    std::function<void()> make;
    std::function<bool(const fs::path&)> kept;  // null: nothing to look at afterwards
  } cases[] = {
      {"option.ini a FIFO", option, [&] { ASSERT_TRUE(testsupport::MakeFifo(option)); },
       [](const fs::path& at) { return fs::is_fifo(fs::symlink_status(at)); }},
      {"option.ini a link to a device", option, [&] { fs::create_symlink("/dev/zero", option); },
       [](const fs::path& at) {
         std::error_code ec;
         return fs::read_symlink(at, ec) == "/dev/zero";
       }},
      {"a 50 MB option.ini", option,
       [&] { testsupport::WriteFile(option, Swelled("[normal]\r\nplaymode=1\r\n")); }, swelled},
      {"one 50 MB value in option.ini", option,
       [&] {
         testsupport::WriteFile(
             option, "[normal]\r\nSearchHistory=" + std::string(50u << 20, 'x') + "\r\n");
       },
       swelled},
      // Its own services' hosts stay unread, so the program is ended, not closed: closing
      // would wait on the default hosts' names.
      {"a 50 MB CorvaneBobo.ini", bobo,
       [&] {
         testsupport::WriteFile(
             bobo, Swelled("[CorvaneBobo]\r\nEffectServiceHost=http://127.0.0.1:9\r\n"));
       },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(c.file);
    c.make();
    std::optional<testsupport::FifoReleaser> releaser;
    if (fs::is_fifo(c.file)) releaser.emplace(c.file);
    ProgramRun run(Program(), {"startup"});
    HWND main = WaitForMainWindow(run.pid());
    EXPECT_NE(main, nullptr) << run.ErrorOutput();
    EXPECT_LT(PeakResidentKb(run.pid()), kFarAboveNormalKb);
    if (releaser) {
      releaser->Done();
      EXPECT_FALSE(releaser->Released()) << "the start waited on it";
    }
    if (main == nullptr || !c.kept) continue;
    PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(run.WaitExit(), 0);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.file)));
    EXPECT_NE(ReadLastExitTimeText(), L"") << "the exit time went into a new file";
    EXPECT_TRUE(c.kept(c.file.string() + ".bad")) << "and the odd one stays beside it";
    fs::remove_all(c.file.string() + ".bad");
  }
}

// The singer's files beside the settings, named like the program's temporaries but not of
// their form, outlive a start, its settings writes and its close; the temporary of a write that
// was killed does not. A settings file kept elsewhere through a link stays a link, and the file
// it leads to takes the new settings.
TEST_F(StartupTest, SettingsWritesKeepTheSingersFilesAndTheLinkToTheSettings) {
  const fs::path kept = testsupport::MakeTempDir("我的 设置") / "option.ini";
  testsupport::WriteFile(kept, "[normal]\r\nplaymode=1\r\n");
  const fs::path option = DataFolder() / "option.ini";
  fs::create_symlink(kept, option);
  const std::vector<std::string> singers = {".option.ini.backup", ".search_history.txt.orig~1",
                                            ".option.ini.cvtbcopyrights", ".option.ini.Ab12Cd"};
  for (const auto& name : singers) testsupport::WriteFile(DataFolder() / name, "the singer's own");
  const fs::path killed = DataFolder() / ".option.ini.cvtb~Ab12Cd";
  testsupport::WriteFile(killed, "[normal]\r\nplay");

  ProgramRun run(Program(), {"startup"});
  HWND main = WaitForMainWindow(run.pid());
  ASSERT_NE(main, nullptr) << run.ErrorOutput();
  PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(run.WaitExit(), 0) << run.ErrorOutput();

  EXPECT_FALSE(fs::exists(killed));
  for (const auto& name : singers) EXPECT_TRUE(fs::exists(DataFolder() / name)) << name;
  ASSERT_TRUE(fs::is_symlink(option));
  EXPECT_EQ(fs::read_symlink(option), kept);
  const std::string settings = testsupport::ReadFile(kept);
  EXPECT_NE(settings.find("playmode=1"), std::string::npos) << settings;
  EXPECT_NE(settings.find("LastExitTime="), std::string::npos) << settings;
}

}  // namespace
