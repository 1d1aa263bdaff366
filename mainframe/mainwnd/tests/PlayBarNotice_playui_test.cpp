// The main window on a display playing real songs on the silent output: a song that cannot be
// played, double-clicked in its list, is passed over; why stays readable above the play bar while
// the next song plays, and its row keeps its own height.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "MainFrameWnd.h"
#include "MainWindowSetup.h"
#include "MessageBox.h"
#include "NoticeProbe.h"
#include "SongGroup.h"
#include "SongListControls.h"
#include "dsound/SoundDevices.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/MediaFixtures.h"
#include "testsupport/Sandbox.h"
#include "testsupport/ScopedEnv.h"
#include "win32/Path.h"
#include "win32/Strings.h"

// Last: the X headers define short macro names.
#include "FrameOnDisplay.h"
#include "testsupport/XDisplay.h"

namespace {

class PlayProbe : public NoticeProbe {
 public:
  using CMainFrameWnd::m_nPlayMode;
  using CMainFrameWnd::m_nPlayState;
};

class PlayBarNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display";
    dsound::SetDeviceScanner([] { return std::vector<dsound::SoundDevice>{}; });
    PrepareMainWindow();
    stubBrowser_ = std::make_unique<testsupport::ScopedEnv>("CVTB_STUB_BROWSER", "1");
    // A folder named as a user names it.
    dir_ = testsupport::MakeTempDir("notice") / "今晚 的 歌";
    std::filesystem::create_directories(dir_);
    frame_ = std::make_unique<PlayProbe>();
    ASSERT_TRUE(ShowFrameOnDisplay(*frame_));
    ASSERT_TRUE(pointer_.ok());
  }
  void TearDown() override {
    CloseFrame(frame_);
    SetMessageBoxResponder({});
    dsound::SetDeviceScanner(nullptr);
  }

  DuiLib::CControlUI* Find(const wchar_t* name) {
    return frame_->GetPaintManager().FindControl(name);
  }
  std::wstring Text(const wchar_t* name) {
    DuiLib::CControlUI* control = Find(name);
    return control != nullptr ? control->GetText().GetData() : L"<none>";
  }
  bool Shown(const wchar_t* name) {
    DuiLib::CControlUI* control = Find(name);
    return control != nullptr && control->IsVisible();
  }

  CSongListItem* AddFile(CSongGroup* group, const std::filesystem::path& file) {
    SongItemInfo song(win32::FromPath(file.filename()),
                      L"00112233445566778899aabbccddee" + std::to_wstring(++n_));
    song.GroupKey = group->GetKey();
    song.IsLocalMusic = true;
    song.LocalFilePath = win32::FromPath(file);
    song.Duration = 4000;
    song.SetDerivedNames(win32::FromPath(dir_));
    return frame_->GetSongListManager().AddSong(song);
  }
  // 200 kB of noise under a song's name: what a broken download leaves.
  std::filesystem::path DamagedFile(const std::string& name) {
    std::mt19937 noise(7);
    std::string bytes(200000, '\0');
    for (char& c : bytes) c = static_cast<char>(noise());
    const auto file = dir_ / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  // The pointer rests on the row (its float panel comes), then clicks it twice, again while the
  // window has not heard a double click: a window manager may take a press of clicks made far
  // faster than a hand makes them.
  void DoubleClick(DuiLib::CControlUI* row) {
    frame_->GetPaintManager().UpdateLayout();
    const RECT rc = row->GetPos();
    POINT at{rc.left + 120, (rc.top + rc.bottom) / 2};
    ClientToScreen(frame_->GetHWND(), &at);
    pointer_.MoveTo(at.x, at.y);
    duitest::PumpUntil([&] {
      DuiLib::CControlUI* panel = Find(L"hotSongFloatPanel");
      return panel != nullptr && panel->IsVisible();
    });
    for (int tries = 0; tries < 5 && !frame_->Saw(L"itemactivate:songListItem"); ++tries) {
      for (int i = 0; i < 2; ++i) {
        pointer_.Button(1, true);
        pointer_.Button(1, false);
      }
      duitest::PumpUntil([&] { return frame_->Saw(L"itemactivate:songListItem"); }, 2000);
    }
  }

  std::unique_ptr<testsupport::ScopedEnv> stubBrowser_;
  std::unique_ptr<PlayProbe> frame_;
  testsupport::Pointer pointer_;
  std::filesystem::path dir_;
  int n_ = 10;
};

TEST_F(PlayBarNoticeTest, ASongPassedOverIsSaidAboveThePlayBarWhileTheNextPlays) {
  struct Case {
    const char* what;
    bool damaged;  // else its file is gone
    std::wstring notice;
  } cases[] = {
      {"a damaged file", true, L"歌曲无法播放：我的 'love' song"},
      {"a file that is gone", false, L"歌曲文件不存在：我的 'love' song"},
  };
  CMgrSongList& lists = frame_->GetSongListManager();
  frame_->m_nPlayMode = 2;  // sequence
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < lists.GetGroupCount(); ++i) lists.ClearGroup(lists.GetGroupAt(i));
    CSongGroup* group = lists.GetOrCreateGroup(L"今晚 的 歌单");
    const std::string bad = "我的 'love' song.mp3";
    CSongListItem* failed = AddFile(group, c.damaged ? DamagedFile(bad) : dir_ / "不在了" / bad);
    CSongListItem* next = AddFile(group, testsupport::WriteMp3(dir_, "第二首 second.mp3", 4.0));
    ASSERT_TRUE(failed && next);
    frame_->SelectSongListTab();
    lists.ExpandGroup(group, true);
    duitest::Drain();
    DuiLib::CControlUI* row = failed->GetRow();
    const int ownHeight = row->GetFixedHeight();
    frame_->notices.clear();

    DoubleClick(row);
    EXPECT_TRUE(duitest::PumpUntil(
        [&] {
          return lists.GetPlayingSong() == next && frame_->m_nPlayState == 1 &&
                 Text(L"txtSongName") == L"第二首 second" && Shown(L"txtPlayNotice") &&
                 Text(L"txtPlayNotice") == c.notice;
        },
        30000))
        << "the next song is heard while the notice says why: "
        << win32::ToUtf8(Text(L"txtSongName")) << " / " << win32::ToUtf8(Text(L"txtPlayNotice"));
    EXPECT_TRUE(frame_->Saw(L"itemactivate:songListItem")) << "the row was double-clicked";
    EXPECT_EQ(row->GetFixedHeight(), ownHeight) << "the row passed over is not left enlarged";
    ASSERT_NE(Find(L"txtPlayNotice"), nullptr);
    EXPECT_EQ(Find(L"txtPlayNotice")->GetToolTip(), c.notice);

    frame_->m_nPlayMode = 0;  // the list does not come round to the song passed over again
    EXPECT_TRUE(duitest::PumpUntil([&] { return !Shown(L"txtPlayNotice"); }, 30000))
        << "the notice goes after a while";
    frame_->StopPlaying();
    frame_->m_nPlayMode = 2;
  }
}

}  // namespace
