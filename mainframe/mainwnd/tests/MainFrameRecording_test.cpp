// Recording from the main window: file names, the free-space limits, the audio recorder's
// retry on the default input, the recording reaching "我的录音", and the start-up check of the
// download folders' disks.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BoboIni.h"
#include "CaptureDeviceList.h"
#include "MainFrameWnd.h"
#include "MainWindowSetup.h"
#include "PopupWindow.h"
#include "ShellFunctions.h"
#include "dsound/SoundDevices.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Windows.h"
#include "tools/Tools.h"
#include "utility/Files.h"
#include "win32/Path.h"
#include "win32/Process.h"
#include "win32/Strings.h"
#include "win32/Thread.h"

namespace fs = std::filesystem;

namespace {

TEST(RecordingPaths, NamesJoinFolderPrefixTimeAndExtension) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  // tm_mon counts from zero, so 11 is December: with these fields the stamp reads 20261214090507,
  // as year, month, day, hour, minute and second, each padded to two digits.
  t.tm_mon = 11;
  t.tm_mday = 14;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  struct Case {
    const wchar_t *folder, *prefix, *extension, *path;
  };
  // The first two cases give one separator whether or not the folder ends in one; the third shows
  // that an empty prefix leaves the bare time stamp between folder and extension.
  const Case cases[] = {
      {L"/m/Video/", L"video", L".mp4", L"/m/Video/video20261214090507.mp4"},
      {L"/m/Video", L"zhuomian", L".mp4", L"/m/Video/zhuomian20261214090507.mp4"},
      {L"/m/Audio", L"", L".mp3", L"/m/Audio/20261214090507.mp3"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.path, BuildRecordingPath(c.folder, c.prefix, c.extension, t));
}

// A main window created without a display, with its outside effects routed into the fixture.
// TearDown destroys any window still open before it clears the hooks, so a window that goes last
// still meets them.
class MainFrameRecordingTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    FreshProgramFolders();
    // Both report hosts point at a local port, so the window's reports stay on this machine.
    SetAppSetting(L"StatHost", L"http://127.0.0.1:9");
    SetAppSetting(L"LinkCounterHost", L"http://127.0.0.1:9");
    const fs::path zip = testsupport::ProgramDir() / "skin" / "skin.zip";
    DuiLib::CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
    log_ = testsupport::MakeTempDir("log") / "log.txt";
    // Logged() reads this file, so each check of a log line looks here.
    ASSERT_TRUE(OpenLog(win32::FromPath(log_).c_str(), "cvtb", false));
    // Each box's text is recorded and answered with 0, so no box waits for a user and messages_
    // counts the boxes shown.
    SetMessageBoxResponder(
        [this](HWND, const std::wstring& text, const std::wstring&, int, const std::wstring&) {
          messages_.push_back(text);
          return 0;
        });
    win32::SetShellOpener([](const std::string&) { return true; });
    // The scanner reports no sound device, so the capture list holds only the inputs a test adds.
    dsound::SetDeviceScanner([] { return std::vector<dsound::SoundDevice>{}; });
  }
  void TearDown() override {
    if (IsWindow(wnd_.GetHWND())) DestroyWindow(wnd_.GetHWND());
    NSFileHelper::SetDiskFreeSpaceReader(nullptr);
    dsound::RemoveTestInputs();
    dsound::SetDeviceScanner(nullptr);
    SetMessageBoxResponder(nullptr);
    win32::SetShellOpener(nullptr);
    CloseLog();
  }
  void Create() {
    ASSERT_NE(wnd_.Create(nullptr, L"Velnor Corvane Tembra", 0x10400000, 0x100), nullptr);
  }
  bool Logged(const std::string& text) const {
    // The whole log is read on each call, so a line written by any earlier step of the same test
    // also matches.
    return testsupport::ReadFile(log_).find(text) != std::string::npos;
  }
  // Every path reports the same free space until TearDown clears the reader.
  static void FreeBytes(ULONGLONG bytes) {
    NSFileHelper::SetDiskFreeSpaceReader([bytes](const std::wstring&) { return bytes; });
  }

  fs::path log_;
  std::vector<std::wstring> messages_;
  CMainFrameWnd wnd_;
};

TEST_F(MainFrameRecordingTest, VideoNeedsTenMebibytesFreeAndAFailedStartOnlyLogs) {
  Create();
  messages_.clear();
  // One byte short of 10 × 1024 × 1024 = 10485760: the start is refused with one box naming 视频录制,
  // and no start is logged.
  FreeBytes(10485759);
  EXPECT_FALSE(wnd_.StartVideoRecording());
  ASSERT_EQ(1u, messages_.size());
  EXPECT_NE(std::wstring::npos, messages_[0].find(L"视频录制"));
  EXPECT_FALSE(Logged("start record video to"));

  // At exactly 10485760 the check passes and the start is logged. With no camera it then fails,
  // and it adds no box.
  FreeBytes(10485760);
  EXPECT_FALSE(wnd_.StartVideoRecording());  // no virtual camera here
  EXPECT_EQ(1u, messages_.size());
  EXPECT_TRUE(Logged("start record video to"));
  EXPECT_TRUE(Logged("CMainFrameWnd::StartRecordVideo failed.ret:"));
}

TEST_F(MainFrameRecordingTest, AudioRetriesOnTheDefaultInputAndTheRecordingJoinsTheList) {
  dsound::TestTone mono;
  mono.onlyChannels = 1;
  // An input with only one channel, which the recorder fails to open.
  dsound::AddTestInput(L"Mono only", mono);
  Create();
  CaptureDeviceList::Instance().Refresh();
  // Input 2 is the one-channel input; its failure is logged and the recording retries on the
  // default input, still writing one file.
  SetAppSetting(L"AUDIOINID_REC", L"2");  // after the primary driver and the silent input
  const fs::path folder = testsupport::MakeTempDir("audio");
  // The file still lands inside the folder, with BuildRecordingPath adding the separator.
  SetAppSetting(L"AUDIODIR", win32::FromPath(folder));  // no trailing separator
  wnd_.StartAudioRecording();
  EXPECT_TRUE(Logged("record audio fail.dev:Mono only"));
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
  ASSERT_EQ(1u, files.size());
  EXPECT_EQ(".mp3", files[0].extension());
  // The wait lets the recorder write data, so the stopped file holds more than 1000 bytes.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  wnd_.OnRecordButton(nullptr);  // stops the audio recording
  EXPECT_TRUE(Logged("Stop Record Audio Finish"));
  EXPECT_GT(fs::file_size(files[0]), 1000u);
  // A stopped recording is added to the group 我的录音 as one song.
  CSongGroup* group = wnd_.GetSongListManager().FindGroupByName(L"我的录音");
  ASSERT_NE(nullptr, group);
  EXPECT_EQ(1, group->GetSongCount());
}

TEST_F(MainFrameRecordingTest, ClosingWhileRecordingKeepsTheFileAndOpensNoWindow) {
  dsound::AddTestInput(L"麦克风 1", dsound::TestTone{});
  Create();
  CaptureDeviceList::Instance().Refresh();
  SetAppSetting(L"AUDIOINID_REC", L"2");  // after the primary driver and the silent input
  // The folder's name has a space and non-ASCII text, and it goes through UTF-8 into the setting.
  const fs::path folder = testsupport::MakeTempDir("audio 录音");
  SetAppSetting(L"AUDIODIR", win32::FromUtf8(folder.string()));
  wnd_.StartAudioRecording();
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
  ASSERT_EQ(1u, files.size());
  // A window opened while the main one goes would outlive it.
  const auto captured = [&] {
    std::vector<HWND> found;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM list) {
          // Titles are cut at 32 characters, which is enough for 录音.
          wchar_t title[32] = {};
          GetWindowTextW(hwnd, title, 32);
          if (std::wstring(title) == L"录音")
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
  };
  ASSERT_TRUE(captured().empty());
  DestroyWindow(wnd_.GetHWND());
  EXPECT_TRUE(captured().empty());
  // Destroying the window stops the recorder on its own path, not the normal stop, and keeps the
  // file.
  EXPECT_TRUE(Logged("mainwnd destroy stop audio recorder"));
  EXPECT_FALSE(Logged("Stop Record Audio Now"));
  EXPECT_TRUE(fs::exists(files[0])) << "the recording is kept";
}

TEST_F(MainFrameRecordingTest, StartUpShowsOneDiskMessageHoweverManyFileSystemsAreShort) {
  SetAppSetting(L"DOWNLOADDIR", win32::FromPath(testsupport::MakeTempDir("dl")));
  // Every folder reads 1024 bytes free, yet all the short disks together show only one box.
  SetAppSetting(L"LYRICSDIR", L"/dev/shm");
  FreeBytes(1024);
  Create();
  int shown = 0;
  // Each text that contains 下载路径 adds one to the count, as true is 1.
  for (const auto& text : messages_) shown += text.find(L"下载路径") != std::wstring::npos;
  EXPECT_EQ(1, shown);
  messages_.clear();
  // With 10 MiB free, a second check of the folders shows nothing.
  FreeBytes(10485760);
  wnd_.CreateMediaFolders();
  EXPECT_TRUE(messages_.empty());
}

// A download folder that cannot be made (a setting naming a file's inside, or a drive that is
// not there) is judged by the disk it would be made on, not as a disk without room.
TEST_F(MainFrameRecordingTest, AFolderThatCannotBeMadeIsJudgedByTheDiskItWouldBeMadeOn) {
  const fs::path full = testsupport::MakeTempDir("满 的 盘");
  testsupport::WriteFile(full / "不是 文件夹", "x");
  // As the file system answers: nothing for a path that is not there.
  NSFileHelper::SetDiskFreeSpaceReader([full](const std::wstring& path) -> ULONGLONG {
    std::error_code error;
    // A missing path reads 0. A path under `full` reads 1024, found by the prefix test rfind(...,
    // 0) == 0. Any other path reads 80 << 30, which is 80 GiB.
    if (!fs::exists(win32::ToPath(path), error)) return 0;
    const std::string text = win32::ToUtf8(path);
    return text.rfind(full.string(), 0) == 0 ? 1024 : 80ULL << 30;
  });
  Create();
  // The lyrics on a disk of their own: the download and cache folders alone decide.
  SetAppSetting(L"LYRICSDIR", L"/dev/shm");
  struct Case {
    std::wstring folder;
    bool box;
  } cases[] = {
      {L"/dev/null/下载 歌曲", false},
      {win32::FromPath(full / "不是 文件夹" / "下载"), true},
      {win32::FromPath(full / "下载 歌曲"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(win32::ToUtf8(c.folder));
    SetAppSetting(L"DOWNLOADDIR", c.folder);
    // The cache folder sits inside the download folder, so both are judged by the same disk.
    SetAppSetting(L"BUFFERDIR", c.folder + L"/缓冲");
    messages_.clear();
    wnd_.CreateMediaFolders();
    int shown = 0;
    for (const auto& text : messages_) shown += text.find(L"下载路径") != std::wstring::npos;
    EXPECT_EQ(shown, c.box ? 1 : 0);
  }
}

}  // namespace
