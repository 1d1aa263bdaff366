// The desktop lyric on a real display: the pointer coming over its text shows the toolbar and
// the backdrop, and leaving takes both away again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "DesktopLyricWnd.h"
#include "LyricToolbar.h"
#include "ShellFunctions.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Strings.h"

// Last: the X headers define short macro names.
#include "testsupport/XDisplay.h"
#include "win32/Path.h"

namespace {

struct QuietHost : IDesktopLyricHost {
  HWND GetMainWindow() const override { return nullptr; }
  int GetPlayState() const override { return 0; }
  void TogglePlayPause() override {}
  void PlayPreviousSong() override {}
  void PlayNextSong() override {}
  void AdjustLyricOffset(int) override {}
  void ShowDesktopLyric(bool) override {}
  void ActivateLyricSearch() override {}
  void OpenLyricSearch() override {}
  void ShowLyricBalloon(const wchar_t*, const wchar_t*, UINT) override {}
};

TEST(DesktopLyricOnDisplay, HoverOverTheTextShowsTheToolbarAndLeavingHidesIt) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display";
  MakeAppDataFolder();
  const auto zip = testsupport::ProgramDir() / "skin" / "skin.zip";
  DuiLib::CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
  testsupport::Pointer pointer;
  ASSERT_TRUE(pointer.ok());
  QuietHost host;
  auto lyric = std::make_unique<CDesktopLyricWnd>(&host);
  ASSERT_TRUE(lyric->CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, AfxRegisterWndClass(CS_DBLCLKS),
                              L"", WS_POPUP | WS_BORDER, 0, 0, 0, 0, nullptr, nullptr));
  SetWindowPos(*lyric, HWND_TOP, 200, 600, 700, 120, SWP_NOACTIVATE);
  ShowWindow(*lyric, SW_SHOWNA);
  lyric->Redraw();
  ASSERT_TRUE(duitest::PumpUntil([&] { return win32::GetX11Window(*lyric) != 0; }));
  duitest::PumpUntil([] { return false; }, 200);

  // A pixel of the tip's text: clear pixels let the pointer through.
  std::vector<uint32_t> pixels;
  SIZE size{};
  ASSERT_TRUE(win32::GetLayeredPicture(*lyric, pixels, size));
  POINT text{-1, -1};
  for (int y = 0; y < size.cy && text.x < 0; ++y)
    for (int x = 0; x < size.cx; ++x)
      if ((pixels[static_cast<size_t>(y) * size.cx + x] >> 24) >= 200) {
        text = POINT{x, y};
        break;
      }
  ASSERT_GE(text.x, 0) << "the tip shows";
  RECT r;
  GetWindowRect(*lyric, &r);
  const HWND bar = lyric->GetToolbar()->GetHWND();
  // One move, then pumping without moving: GDK holds the latest motion back until the window's
  // frame clock runs, and that runs only once no new pointer event is waiting.
  int step = 0;
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    pointer.MoveTo(r.left + text.x + ++step % 2, r.top + text.y);
    return duitest::PumpUntil([&] { return IsWindowVisible(bar) != FALSE; }, 300);
  }));
  EXPECT_TRUE(duitest::PumpUntil([&] {
    return win32::GetLayeredPicture(*lyric, pixels, size) &&
           (pixels[static_cast<size_t>(size.cx) + 1] >> 24) != 0u;
  })) << "the backdrop";

  pointer.MoveTo(r.right + 150, r.bottom + 150);
  EXPECT_TRUE(duitest::PumpUntil([&] { return !IsWindowVisible(bar); }));
  ASSERT_TRUE(win32::GetLayeredPicture(*lyric, pixels, size));
  EXPECT_EQ(pixels[static_cast<size_t>(size.cx) + 1] >> 24, 0u) << "no backdrop once left";
  lyric.reset();
  duitest::Drain();
}

}  // namespace
