// The owner-drawn tray menu and the left tabs on a real display, read back from the screen.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "MainframeApp.h"
#include "MgrMenu.h"
#include "MgrMyVideo.h"
#include "VideoSource.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "tonwell/Tonwell.h"
#include "win32/Strings.h"
#include "win32/Window.h"

// Last: the X headers define short macro names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "testsupport/XDisplay.h"
#include "win32/Path.h"

using namespace DuiLib;

namespace {

constexpr UINT kAct = WM_APP + 1;

// The screen's pixels of an X window, as 0xRRGGBB; empty when it cannot be read.
std::vector<uint32_t> ScreenPixels(HWND hwnd, int& w, int& h) {
  std::vector<uint32_t> out;
  Display* d = XOpenDisplay(nullptr);
  const ::Window x = win32::GetX11Window(hwnd);
  XWindowAttributes a;
  if (d == nullptr || x == 0 || !XGetWindowAttributes(d, x, &a)) {
    if (d != nullptr) XCloseDisplay(d);
    return out;
  }
  w = a.width;
  h = a.height;
  XImage* image =
      XGetImage(d, x, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (image != nullptr) {
    for (int y = 0; y < h; ++y)
      for (int i = 0; i < w; ++i) out.push_back(XGetPixel(image, i, y) & 0xFFFFFF);
    XDestroyImage(image);
  }
  XCloseDisplay(d);
  return out;
}

// Pixels of the rectangle close to the colour (each channel within 40).
int CountNear(const std::vector<uint32_t>& px, int w, RECT r, uint32_t rgb) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const uint32_t p = px[static_cast<size_t>(y * w + x)];
      bool near = true;
      for (int shift : {0, 8, 16})
        near = near && std::abs(static_cast<int>((p >> shift) & 0xFF) -
                                static_cast<int>((rgb >> shift) & 0xFF)) < 40;
      n += near;
    }
  return n;
}

class TrayOwner : public CWindowWnd {
 public:
  CMgrMenu menu{&m_hWnd, nullptr};
  std::function<void()> act;
  std::function<void(const DRAWITEMSTRUCT&)> drawn;
  // The window goes with its object, also when an assertion ends the test early.
  ~TrayOwner() override {
    if (IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"TrayOwner"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_MEASUREITEM) menu.OnMeasureItem(wParam, lParam);
    if (msg == WM_DRAWITEM) {
      if (drawn) drawn(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      menu.OnDrawItem(wParam, lParam);
    }
    if (msg == kAct && act) {
      auto run = std::move(act);
      run();
    }
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
  }
};

TEST(MenusOnDisplayTest, TheTrayMenuShowsItsOwnDrawing) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  TrayOwner owner;
  owner.Create(nullptr, L"owner", WS_POPUP | WS_VISIBLE, 0, 400, 300, 200, 100);
  owner.menu.Init();
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  // The first item's text ("打开主窗口") in its grey; the lock item's locked icon in red.
  const auto text = [&] { return CountNear(px, w, RECT{30, 5, 90, 25}, 0x505050); };
  const auto icon = [&] { return CountNear(px, w, RECT{2, 30 + 7, 18, 30 + 23}, 0xE65A3A); };
  const auto whole = [&] {
    return !px.empty() && px.size() == static_cast<size_t>(w) * h && w >= 90 &&
           h >= 29 * 6 + 14 * 2;
  };
  owner.act = [&] {
    HWND popup = FindWindowW(L"#32768", nullptr);
    duitest::PumpUntil([&] { return popup != nullptr && win32::GetX11Window(popup) != 0; });
    // The display shows the menu once it is drawn, however long a busy machine takes.
    duitest::PumpUntil([&] {
      px = ScreenPixels(popup, w, h);
      return whole() && text() > 5 && icon() > 20;
    });
    win32::SaveWindowPng(popup, win32::FromPath(testsupport::TestsDir() / "tray_menu.png"));
    PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
  };
  PostMessageW(owner.GetHWND(), kAct, 0, 0);
  owner.menu.ShowTrayMenu(POINT{420, 320}, true);
  ASSERT_TRUE(whole()) << w << " x " << h;
  EXPECT_GT(text(), 5);
  EXPECT_GT(icon(), 20);
}

// The pointer device's moves over the open tray menu light the item under the pointer (the owner
// draws it selected), also while the pointer keeps moving, each move coming before the program
// has had a quiet moment. From the first item to the next the pointer stays in the menu's
// window, so the moves alone tell the menu, without a crossing.
TEST(MenusOnDisplayTest, ThePointersMovesLightTheTrayMenuItemUnderIt) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  testsupport::Pointer pointer;
  ASSERT_TRUE(pointer.ok());
  TrayOwner owner;
  owner.Create(nullptr, L"owner", WS_POPUP | WS_VISIBLE, 0, 400, 300, 200, 100);
  owner.menu.Init();
  std::vector<RECT> lit;  // the items drawn selected, in the menu's client coordinates
  owner.drawn = [&](const DRAWITEMSTRUCT& item) {
    if (item.itemState & ODS_SELECTED) lit.push_back(item.rcItem);
  };
  std::vector<bool> lights;
  owner.act = [&] {
    HWND popup = FindWindowW(L"#32768", nullptr);
    duitest::PumpUntil([&] { return popup != nullptr && win32::GetX11Window(popup) != 0; });
    POINT origin{0, 0};
    ClientToScreen(popup, &origin);
    int step = 0;
    for (int y : {15, 45}) {
      lit.clear();
      lights.push_back(duitest::PumpUntil([&] {
        pointer.MoveTo(origin.x + 50 + (++step % 2), origin.y + y);
        for (const RECT& item : lit)
          if (item.top <= y && y < item.bottom) return true;
        return false;
      }));
    }
    PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
  };
  PostMessageW(owner.GetHWND(), kAct, 0, 0);
  owner.menu.ShowTrayMenu(POINT{420, 320}, true);
  EXPECT_EQ(lights, (std::vector<bool>{true, true}));
}

TEST(MenusOnDisplayTest, TheLeftTabsShowWithTheLiveBadge) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  const auto zip = testsupport::ProgramDir() / "skin" / "skin.zip";
  CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
  FlashIntfServerManager fis;
  g_fis = &fis;
  {
    duitest::LayoutWindow main(
        L"<Window size=\"400,600\"><VerticalLayout>"
        L"<HorizontalLayout name=\"leftTab\" float=\"true\" pos=\"0,0,350,50\"/>"
        L"<TabLayout name=\"tabs\" float=\"true\" pos=\"0,50,350,550\"><Control/><Control/>"
        L"</TabLayout></VerticalLayout></Window>");
    HWND hwnd = main.Open(400, 600);
    VideoSource* source = nullptr;
    CMgrMyVideo mgr(&hwnd, &main.pm, &source);
    ASSERT_TRUE(mgr.InitData(&main, 0));
    mgr.ShowLiveBadge(true);
    duitest::PumpUntil([&] { return win32::GetX11Window(hwnd) != 0; });
    // The video tab selected (the accent picture's darkest state), the song-list tab normal (the
    // accent), the badge's first selected frame (white) on the video tab; read until the first
    // paints reached the screen.
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    int video = 0, songs = 0, badge = 0;
    duitest::PumpUntil([&] {
      px = ScreenPixels(hwnd, w, h);
      if (px.empty()) return false;
      video = CountNear(px, w, RECT{20, 12, 120, 40}, 0x407712);
      songs = CountNear(px, w, RECT{185, 12, 330, 40}, 0x5CAB1A);
      badge = CountNear(px, w, RECT{135, 21, 149, 33}, 0xFFFFFF);
      return video > 500 && songs > 500 && badge > 20;
    });
    win32::SaveWindowPng(hwnd, win32::FromPath(testsupport::TestsDir() / "left_tabs.png"));
    EXPECT_FALSE(px.empty());
    EXPECT_GT(video, 500);
    EXPECT_GT(songs, 500);
    EXPECT_GT(badge, 20);
  }
  g_fis = nullptr;
}

}  // namespace
