// The video panel on a real display: both layouts over the skin's pictures, the panel moved
// into the backdrop's X window, the photo preview, and the real pointer over the picture.
#include <gtest/gtest.h>

#include <cairo.h>

#include <memory>
#include <vector>

#include "TakePhotoWnd.h"
#include "VideoPanelHost.h"
#include "VideoSource.h"
#include "VideoUiTestSupport.h"
#include "WndVideoPanel.h"

// Last: X11's macros must not reach our headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "testsupport/XOtherClients.h"

#include "testsupport/ScreenPixel.h"
#include "win32/Path.h"

namespace {

struct NoHost : IVideoPanelHost {
  VideoSource* GetVideoSource() override { return nullptr; }
  void ToggleTwoVideoMode() override {}
};

class PanelOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
    display = testsupport::ToleratingVanishedWindows(XOpenDisplay(nullptr));
    ASSERT_NE(display, nullptr);
    videouitest::UseProgramSkin();
    main = videouitest::OpenMainWindow();
    panel = videouitest::OpenPanel(main, &host);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(duitest::PumpUntil([&] { return X(*panel) != 0 && X(*panel->GetVideoWindow()); }));
  }
  void TearDown() override {
    delete main;
    panel.reset();
    duitest::Drain();
    if (display != nullptr) XCloseDisplay(display);
  }
  static unsigned long X(HWND hwnd) { return win32::GetX11Window(hwnd); }
  // The X window's parents up to the root.
  std::vector<unsigned long> Ancestors(unsigned long window) {
    std::vector<unsigned long> out;
    while (window != 0) {
      ::Window root = 0, parent = 0, *children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(display, window, &root, &parent, &children, &count)) break;
      if (children != nullptr) XFree(children);
      if (parent == root) break;
      out.push_back(parent);
      window = parent;
    }
    return out;
  }
  void WarpTo(int x, int y) {
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
    XFlush(display);
  }
  // The screen point of a window's client point.
  static POINT OnScreen(HWND hwnd, int x, int y) {
    POINT pt{x, y};
    ClientToScreen(hwnd, &pt);
    return pt;
  }

  Display* display = nullptr;
  NoHost host;
  duitest::LayoutWindow* main = nullptr;
  std::unique_ptr<CWndVideoPanel> panel;
};

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

// A pixel of a PNG of the program folder.
uint32_t PngPixel(const std::filesystem::path& file, int x, int y) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(file.string().c_str());
  uint32_t p = 0;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS)
    p = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                          y * cairo_image_surface_get_stride(s))[x] &
        0xFFFFFF;
  cairo_surface_destroy(s);
  return p;
}

TEST_F(PanelOnDisplay, BothLayoutsShowTheSkinsBackground) {
  const auto shots = testsupport::MakeTempDir("panel");
  const auto skin = testsupport::ProgramDir() / "replace_skin" / "0";
  // Normal: the main background's part behind the panel, from (1, 184).
  const uint32_t expected = PngPixel(skin / "bg.png", 1 + 3, 184 + 300);
  ASSERT_TRUE(duitest::PumpUntil(
      [&] { return Near(duitest::Rgb(duitest::Pixel(*panel, 3, 300)), expected, 3); }));
  EXPECT_TRUE(win32::SaveWindowPng(*panel, win32::FromPath(shots / "normal.png")));
  // What the panel painted is what the display shows, in the main window and in the backdrop.
  testsupport::ScreenPixels screen;
  ASSERT_TRUE(screen.Ok());
  const auto shown = [&] {
    const uint32_t p = duitest::Rgb(duitest::Pixel(*panel, 3, 300));
    const COLORREF painted = RGB(p >> 16, (p >> 8) & 0xFF, p & 0xFF);
    return screen.WaitFor(*panel, 3, 300, painted) == painted;
  };
  EXPECT_TRUE(shown());

  // Enlarged: the video-panel picture over the whole 660 x 647 panel.
  panel->EnlargeVideo();
  const uint32_t enlarged = PngPixel(skin / "bk_videopanel.png", 2, 366 * 300 / 647);
  EXPECT_TRUE(duitest::PumpUntil([&] {
    return Near(duitest::Rgb(duitest::Pixel(*panel, 3, 300)), enlarged, 6);
  })) << std::hex
      << duitest::Pixel(*panel, 3, 300) << " vs " << enlarged;
  EXPECT_TRUE(win32::SaveWindowPng(*panel, win32::FromPath(shots / "enlarged.png")));
  EXPECT_TRUE(shown());
}

TEST_F(PanelOnDisplay, EnlargingMovesThePanelAndItsWindowsIntoTheBackdrop) {
  panel->EnlargeVideo();
  const HWND backdrop = panel->GetBackdrop()->GetHWND();
  ASSERT_TRUE(duitest::PumpUntil([&] { return X(backdrop) != 0; }));
  const HWND video = *panel->GetVideoWindow();
  const HWND badge = panel->GetChildren().m_pLiveBadge->GetHWND();
  const auto inBackdrop = [&](HWND window) {
    const auto up = Ancestors(X(window));
    return std::find(up.begin(), up.end(), X(backdrop)) != up.end();
  };
  for (HWND window : {static_cast<HWND>(*panel), video, badge})
    EXPECT_TRUE(duitest::PumpUntil([&] { return inBackdrop(window); })) << window;
  // On screen the picture's window lies at (10, 35) of the backdrop.
  RECT b{}, v{};
  GetWindowRect(backdrop, &b);
  GetWindowRect(video, &v);
  EXPECT_EQ(v.left - b.left, 10);
  EXPECT_EQ(v.top - b.top, 35);

  panel->RestoreVideo();
  EXPECT_TRUE(duitest::PumpUntil([&] { return X(video) != 0 && !inBackdrop(video); }))
      << "back in the main window";
}

TEST_F(PanelOnDisplay, ThePhotoPreviewShowsTheFrameUprightInItsWindow) {
  std::vector<unsigned char> frame(CTakePhotoWnd::kFrameBytes);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      unsigned char* p = &frame[(static_cast<size_t>(y) * 640 + x) * 3];
      p[2] = y < 240 ? 0xFF : 0;  // red above, blue below
      p[0] = y < 240 ? 0 : 0xFF;
    }
  auto* photo = new CTakePhotoWnd(L"/tmp/none.jpg");
  ASSERT_NE(photo->Create(*panel, L"拍照", 0x96C80000, WS_EX_WINDOWEDGE), nullptr);
  photo->CenterWindow();
  photo->ShowWindow(true, true);
  const HWND preview = photo->SetFrame(frame.data());
  ASSERT_TRUE(duitest::PumpUntil([&] { return X(preview) != 0; }));
  RECT rc{};
  GetClientRect(preview, &rc);
  EXPECT_EQ(rc.right, 320);
  EXPECT_EQ(rc.bottom, 240);
  EXPECT_TRUE(duitest::PumpUntil([&] {
    return duitest::Rgb(duitest::Pixel(preview, 160, 60)) == 0xFF0000 &&
           duitest::Rgb(duitest::Pixel(preview, 160, 180)) == 0x0000FF;
  }));
  const auto shots = testsupport::MakeTempDir("photo");
  EXPECT_TRUE(win32::SaveWindowPng(preview, win32::FromPath(shots / "preview.png")));
  DestroyWindow(photo->GetHWND());
}

TEST_F(PanelOnDisplay, ThePointerMovingOntoTheEnlargeButtonKeepsTheOverlayButtons) {
  panel->SetVideoDisplayMode(1);
  auto& c = panel->GetChildren();
  const HWND video = *panel->GetVideoWindow();
  const HWND enlarge = c.m_pEnlarge->GetHWND();
  const auto allShown = [&] {
    return IsWindowVisible(enlarge) && IsWindowVisible(c.m_pTwoVideo->GetHWND()) &&
           IsWindowVisible(c.m_pModeSwitch->GetHWND());
  };
  int step = 0;
  const POINT picture = OnScreen(video, 160, 120);
  ASSERT_TRUE(duitest::PumpUntil([&] {
    WarpTo(picture.x + (++step % 2), picture.y);
    return allShown();
  }));
  // A pointer that moves on the button, as a hand does: a warp alone only enters it.
  const POINT button = OnScreen(enlarge, 10, 10);
  for (int i = 0; i < 6; ++i) {
    WarpTo(button.x + i % 2, button.y);
    duitest::PumpUntil([] { return false; }, 50);
  }
  EXPECT_TRUE(allShown()) << "the pointer is still over the video window";

  const POINT away = OnScreen(video, 400, 300);  // outside the 320 x 240 picture
  WarpTo(away.x, away.y);
  EXPECT_TRUE(duitest::PumpUntil([&] { return !IsWindowVisible(enlarge); }));
  EXPECT_FALSE(IsWindowVisible(c.m_pModeSwitch->GetHWND()));
}

}  // namespace
