#pragma once
// The real main window on a display, for tests that read what the screen shows or drive the
// window with the display's pointer. Include it last: it brings the X headers, whose short
// macro names must not reach the project's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MainFrameWnd.h"
#include "MainWindowSetup.h"
#include "MgrSkinSwitch.h"
#include "SongGroup.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/ScopedEnv.h"

#include "FrameOnDisplay.h"
#include "testsupport/XDisplay.h"

template <class Frame = CMainFrameWnd>
class MainWindowOnDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display";
    PrepareMainWindow();
    stubBrowser_ = std::make_unique<testsupport::ScopedEnv>("CVTB_STUB_BROWSER", "1");
    ASSERT_TRUE(pointer_.ok());
  }
  void TearDown() override {
    Close();
    SetMessageBoxResponder({});
    // What a test stored (lists, the skin, lyrics, downloads) stays out of the next test's.
    FreshProgramFolders();
    UseColourSkin(0);
  }

  // The window built and shown where the pointer can reach it.
  void Open() {
    frame_ = std::make_unique<Frame>();
    ASSERT_TRUE(ShowFrameOnDisplay(*frame_));
  }
  void Close() { CloseFrame(frame_); }
  DuiLib::CControlUI* Find(const wchar_t* name) {
    return frame_->GetPaintManager().FindControl(name);
  }

  // A list named as a user names it, holding these files, open on the song-list tab.
  CSongGroup* MakeList(const std::vector<std::wstring>& files) {
    CMgrSongList& lists = frame_->GetSongListManager();
    CSongGroup* group = lists.GetOrCreateGroup(L"我的 最爱 歌单 (Live)");
    for (const std::wstring& name : files) {
      SongItemInfo song(name, L"AB" + std::to_wstring(std::hash<std::wstring>{}(name)));
      song.GroupKey = group->GetKey();
      song.SetDerivedNames(L"/tmp");
      lists.AddSong(song);
    }
    frame_->SelectSongListTab();
    lists.ExpandGroup(group, true);
    frame_->GetPaintManager().UpdateLayout();
    duitest::Drain();
    return group;
  }

  std::unique_ptr<testsupport::ScopedEnv> stubBrowser_;
  std::unique_ptr<Frame> frame_;
  testsupport::Pointer pointer_;
};
