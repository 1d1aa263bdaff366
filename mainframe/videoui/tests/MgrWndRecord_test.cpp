// The recording-finished windows: the snapshot folder, the folder button and listening to a
// recording that may have left the song list.
#include "MgrWndRecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "VideoUiTestSupport.h"
#include "com/ShellFolder.h"
#include "tools/Tools.h"
#include "win32/Path.h"
#include "win32/Process.h"

namespace {

namespace fs = std::filesystem;

class MgrWndRecordTest : public videouitest::SkinTest {
 protected:
  // The log goes to the test's temp folder. The shell opener and the file manager are replaced by
  // recorders, so clicks record their targets instead of launching anything.
  void SetUp() override {
    SkinTest::SetUp();
    folder_ = testsupport::MakeTempDir("rec");
    log_ = folder_ / "log.txt";
    ASSERT_TRUE(OpenLog(win32::FromPath(log_).c_str(), "t", false));
    win32::SetShellOpener([this](const std::string& target) {
      opened_.push_back(target);
      return true;
    });
    com::SetFileManagerForTest([this](const std::vector<std::string>& uris) {
      shown_.push_back(uris);
      return true;
    });
  }
  void TearDown() override {
    // Both hooks are reset before the log closes, so later tests see no recorder.
    win32::SetShellOpener(nullptr);
    com::SetFileManagerForTest(nullptr);
    CloseLog();
    SkinTest::TearDown();
  }
  template <class Window>
  static void Click(Window* window, const wchar_t* name) {
    // Builds the "click" notification the UI would send for the named control and hands it
    // straight to Notify. A failed ASSERT only leaves this helper, not the test.
    DuiLib::TNotifyUI msg{};
    msg.sType = L"click";
    msg.pSender = window->GetPaintManager().FindControl(name);
    ASSERT_NE(msg.pSender, nullptr) << name;
    window->Notify(msg);
  }

  HWND owner_ = nullptr;
  VideoSource* source_ = nullptr;
  fs::path folder_, log_;
  std::vector<std::string> opened_;
  std::vector<std::vector<std::string>> shown_;
};

TEST_F(MgrWndRecordTest, TheSnapshotGoesBesideTheVideoUnlessTheFolderIsTooLong) {
  CMgrWndRecord manager(&owner_, &source_, nullptr);
  // Without a picture source only the folder remains: the window shows no picture.
  manager.TakeSnapshot(win32::FromPath(folder_ / "video20260101120000.mp4").c_str());
  EXPECT_EQ(win32::FromPath(folder_), manager.GetSnapshotFile().GetString());
  // A folder of 262 characters plus its leading slash is too long, so no snapshot path is kept and
  // the result is empty.
  const std::wstring deep = L"/" + std::wstring(262, L'd') + L"/video1.mp4";
  manager.TakeSnapshot(deep.c_str());
  EXPECT_EQ(L"", std::wstring(manager.GetSnapshotFile().GetString()));
}

TEST_F(MgrWndRecordTest, OpenFolderButtonsShowTheRecordingSelectedInItsFolder) {
  // Where users keep recordings: a folder with spaces and Chinese in its name.
  const fs::path folder = folder_ / "My Videos \u6211\u7684\u5F55\u50CF";
  const fs::path video = folder / "video20260101120000.mp4";
  const fs::path audio = folder / "20260101120000.mp3";
  testsupport::WriteFile(video, "v");
  testsupport::WriteFile(audio, "a");
  CMgrWndRecord manager(&owner_, &source_, nullptr);
  manager.SetVideoFile(win32::FromPath(video).c_str());
  manager.SetAudioFile(win32::FromPath(audio).c_str());
  CWndRecVideo* videoWnd = manager.ShowRecVideoWnd();
  ASSERT_NE(nullptr, videoWnd->GetHWND());
  // While the file exists, each click asks the file manager to show exactly one file URI, the
  // recording itself, and the shell opener stays unused.
  Click(videoWnd, L"btnOpenWmvDir");
  CWndRecAudio* audioWnd = manager.ShowRecAudioWnd(L"key", 3);
  Click(audioWnd, L"btnOpenWmvDir");
  ASSERT_EQ(2u, shown_.size());
  for (size_t i = 0; i < shown_.size(); ++i) {
    ASSERT_EQ(1u, shown_[i].size());
    EXPECT_EQ(i == 0 ? video : audio, testsupport::PathOfFileUri(shown_[i][0])) << shown_[i][0];
  }
  EXPECT_TRUE(opened_.empty());

  // A recording moved away since: its folder still opens.
  fs::remove(video);
  Click(videoWnd, L"btnOpenWmvDir");
  EXPECT_EQ(2u, shown_.size());
  // With the video gone, the file manager is not asked again and the shell opens the folder's path
  // instead.
  EXPECT_EQ(std::vector<std::string>{folder.string()}, opened_);

  const HWND videoHwnd = videoWnd->GetHWND(), audioHwnd = audioWnd->GetHWND();
  Click(videoWnd, L"btnCancel");
  Click(audioWnd, L"btnCancelIntitle");
  // Drain runs the pending messages so the closes requested by the cancel clicks take effect.
  duitest::Drain();
  EXPECT_FALSE(IsWindow(videoHwnd));
  EXPECT_FALSE(IsWindow(audioHwnd));
}

TEST_F(MgrWndRecordTest, ListeningPlaysTheEntryOrLogsItsLossAndClosesEitherWay) {
  CMgrWndRecord manager(&owner_, &source_, nullptr);
  manager.SetAudioFile(L"/music/20260101120000.mp3");
  for (const bool inList : {true, false}) {
    std::vector<std::pair<std::wstring, int>> asked;
    // The handler answers whether the entry is still in the list. Both answers are tried, and only
    // false must produce the log line.
    manager.SetListenHandler([&](const std::wstring& key, int list) {
      asked.emplace_back(key, list);
      return inList;
    });
    CWndRecAudio* window = manager.ShowRecAudioWnd(L"data-key", 7);
    const HWND hwnd = window->GetHWND();
    Click(window, L"btnTryListen");
    duitest::Drain();
    EXPECT_FALSE(IsWindow(hwnd));
    // The key and list index given to ShowRecAudioWnd reach the handler unchanged.
    EXPECT_EQ((std::vector<std::pair<std::wstring, int>>{{L"data-key", 7}}), asked);
    const bool logged =
        testsupport::ReadFile(log_).find(
            "cannot find record audio file in songlist:/music/20260101120000.mp3") !=
        std::string::npos;
    EXPECT_EQ(!inList, logged);
  }
}

}  // namespace
