#pragma once
// The real main window on a display, playing songs on the silent output, driven by the display's
// pointer. Include it last: it brings the X headers, whose short macro names must not reach the
// project's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MainFrameWnd.h"
#include "MainWindowSetup.h"
#include "MessageBox.h"
#include "NoticeProbe.h"
#include "dsound/SoundDevices.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "testsupport/ScopedEnv.h"

#include "FrameOnDisplay.h"
#include "testsupport/XDisplay.h"

class PlayOnDisplayProbe : public NoticeProbe {
 public:
  using CMainFrameWnd::m_nPlayMode;
  using CMainFrameWnd::m_nPlayState;
};

class PlayOnDisplayTest : public ::testing::Test {
 protected:
  // The songs' folder, named as a user names one.
  explicit PlayOnDisplayTest(const char* folder) : folder_(folder) {}

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display";
    dsound::SetDeviceScanner([] { return std::vector<dsound::SoundDevice>{}; });
    PrepareMainWindow();
    stubBrowser_ = std::make_unique<testsupport::ScopedEnv>("CVTB_STUB_BROWSER", "1");
    dir_ = testsupport::MakeTempDir("play on display") / folder_;
    std::filesystem::create_directories(dir_);
    frame_ = std::make_unique<PlayOnDisplayProbe>();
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
  POINT MiddleOf(DuiLib::CControlUI* control) { return ScreenPointOf(*frame_, control); }
  // The pointer comes to rest there, as a hand brings it: the window has heard where it is.
  void RestAt(POINT at) {
    pointer_.MoveTo(at.x - 3, at.y);
    pointer_.MoveTo(at.x, at.y);
    POINT client = at;
    ScreenToClient(frame_->GetHWND(), &client);
    duitest::PumpUntil([&] {
      const POINT heard = frame_->GetPaintManager().GetMousePos();
      return heard.x == client.x && heard.y == client.y;
    });
    duitest::Drain();
  }
  void Click(unsigned button) {
    pointer_.Button(button, true);
    pointer_.Button(button, false);
  }
  // A double click on a song row at a screen point, again while the window has not heard one: a
  // window manager may take a press of clicks made far faster than a hand makes them.
  void DoubleClickAt(POINT at) {
    RestAt(at);
    frame_->notices.clear();
    const auto heard = [&] {
      for (const std::wstring& notice : frame_->notices)
        if (notice.rfind(L"song_dbclick:", 0) == 0) return true;
      return false;
    };
    for (int tries = 0; tries < 5 && !heard(); ++tries) {
      Click(1);
      Click(1);
      duitest::PumpUntil(heard, 2000);
    }
  }

  std::unique_ptr<testsupport::ScopedEnv> stubBrowser_;
  std::unique_ptr<PlayOnDisplayProbe> frame_;
  testsupport::Pointer pointer_;
  std::filesystem::path dir_;

 private:
  const char* folder_;
};
