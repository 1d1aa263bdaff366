// The region windows on a real display: what the screenshot and the snap list see, the
// selector's choice, the broadcast frame and its bar, and the picker following the pointer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "MgrScreenBroadcast.h"
#include "MgrSkinSwitch.h"
#include "RegionMessages.h"
#include "ScreenSpyDlg2.h"
#include "ShellFunctions.h"
#include "WndScreenRangeSelector.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "testsupport/XClients.h"
#include "testsupport/XDisplay.h"

#include <X11/keysym.h>
#include "win32/Gdi.h"
#include "win32/Path.h"
#include "win32/Strings.h"

using namespace DuiLib;
namespace fs = std::filesystem;

namespace {

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

::testing::AssertionResult Is(const RECT& got, const RECT& want) {
  if (Same(got, want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.left << ", " << got.top << ", "
                                       << got.right << ", " << got.bottom << ")";
}

RECT WindowRect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

// Records the region messages it receives, unpacked.
struct Received {
  UINT message;
  RECT rect;
};
std::vector<Received> g_received;

LRESULT Record(HWND h, UINT m, WPARAM w, LPARAM l) {
  if ((m >= kMsgRegionStart && m <= kMsgRegionClose) || m == kMsgScreenSpyDone) {
    const auto wp = static_cast<DWORD>(w), lp = static_cast<DWORD>(l);
    g_received.push_back({m, RECT{static_cast<LONG>(LOWORD(wp)), static_cast<LONG>(HIWORD(wp)),
                                  static_cast<LONG>(LOWORD(lp)), static_cast<LONG>(HIWORD(lp))}});
  }
  return DefWindowProcW(h, m, w, l);
}

class ScreenRegionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(win32::IsHeadless());
    ASSERT_TRUE(MakeAppDataFolder());
    const fs::path zip = testsupport::ProgramDir() / "skin" / "skin.zip";
    CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = Record;
    wc.lpszClassName = L"RegionRecorder";
    RegisterClassExW(&wc);
    notify = CreateWindowExW(0, L"RegionRecorder", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
    g_received.clear();
  }
  void TearDown() override { DestroyWindow(notify); }

  static void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    duitest::PumpUntil([&] { return std::chrono::steady_clock::now() > end; }, ms + 1000);
  }
  static bool PumpFor(const std::function<bool()>& done) { return duitest::PumpUntil(done); }
  // Serves the messages until the pointer's moves and left presses posted to the window are
  // handled.
  static bool MouseHandled(HWND window) {
    return PumpFor([&] {
      MSG msg;
      return !PeekMessageW(&msg, window, WM_MOUSEMOVE, WM_LBUTTONUP, PM_NOREMOVE);
    });
  }

  HWND notify = nullptr;
};

struct ScreenWindowSeen {
  HWND window;
  RECT rect;
  bool visible;
};

BOOL CollectAll(HWND window, LPARAM lParam) {
  RECT r{};
  GetWindowRect(window, &r);
  reinterpret_cast<std::vector<ScreenWindowSeen>*>(lParam)->push_back(
      {window, r, IsWindowVisible(window) != FALSE});
  return TRUE;
}

// The RGB of a pixel of a 24-bit bottom-up BMP.
COLORREF BmpPixel(const std::string& bmp, int x, int y) {
  int32_t width = 0, height = 0;
  std::memcpy(&width, bmp.data() + 18, 4);
  std::memcpy(&height, bmp.data() + 22, 4);
  const size_t stride = static_cast<size_t>((width * 3 + 3) / 4 * 4);
  const size_t at = 54 + static_cast<size_t>(height - 1 - y) * stride + static_cast<size_t>(x) * 3;
  return RGB(static_cast<BYTE>(bmp[at + 2]), static_cast<BYTE>(bmp[at + 1]),
             static_cast<BYTE>(bmp[at]));
}

const wchar_t kGreen[] = LR"(<Window size="100,80"><VerticalLayout bkcolor="#FF00C000"/></Window>)";

}  // namespace

// Where another program's window shows.
RECT PlaceOf(const testsupport::ColourWindow& window) {
  const int* r = window.rect();
  return RECT{r[0], r[1], r[2], r[3]};
}

TEST_F(ScreenRegionTest, TheScreenshotAndTheSnapListSeeWindowsOfEveryClient) {
  testsupport::ColourWindow other(300, 200, 120, 90, 0xFF0000, true);
  ASSERT_TRUE(other.Shown());
  const RECT otherAt = PlaceOf(other);
  duitest::LayoutWindow own{kGreen};
  ASSERT_NE(own.Open(100, 80), nullptr);
  MoveWindow(own.GetHWND(), 600, 300, 100, 80, TRUE);

  // Both windows are listed once the desktop has placed them.
  bool foundOther = false, foundOwn = false;
  RECT ownAt{};
  PumpFor([&] {
    std::vector<ScreenWindowSeen> seen;
    EnumWindows(CollectAll, reinterpret_cast<LPARAM>(&seen));
    foundOther = foundOwn = false;
    for (const ScreenWindowSeen& s : seen) {
      if (Same(s.rect, otherAt) && s.visible) foundOther = true;
      if (s.window == own.GetHWND()) {
        foundOwn = true;
        ownAt = s.rect;
      }
    }
    return foundOther && foundOwn && Same(ownAt, RECT{600, 300, 700, 380});
  });
  EXPECT_TRUE(foundOther);
  ASSERT_TRUE(foundOwn);
  EXPECT_TRUE(Is(ownAt, RECT{600, 300, 700, 380}));

  // The window of this process shows once the desktop has drawn it; a capture is taken again
  // until then, with the window's messages served between two.
  CMgrCaptureScreen capture;
  std::string bmp;
  const auto giveUp =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kEventLimitMs);
  for (;;) {
    ASSERT_TRUE(capture.Capture());
    bmp = testsupport::ReadFile(win32::ToUtf8(capture.GetPath()));
    if (BmpPixel(bmp, 650, 340) == RGB(0, 192, 0) || std::chrono::steady_clock::now() > giveUp)
      break;
    Pump(100);
  }
  EXPECT_EQ(BmpPixel(bmp, otherAt.left + 50, otherAt.top + 40), RGB(255, 0, 0));
  EXPECT_EQ(BmpPixel(bmp, 650, 340), RGB(0, 192, 0));
  capture.DeleteFile();
  EXPECT_FALSE(fs::exists(win32::ToUtf8(capture.GetPath())));
}

TEST_F(ScreenRegionTest, TheSelectorSnapsToAWindowAndPostsTheChosenRegion) {
  // Another program's window, which the window manager lists as it lists the selector.
  testsupport::ColourWindow other(300, 200, 120, 90, 0xFF0000, true);
  ASSERT_TRUE(other.Shown());  // the screenshot is taken at the opening
  const RECT otherAt = PlaceOf(other);
  CMgrScreenBroadcast broadcast;
  broadcast.OpenSelector(&notify, true);
  EXPECT_EQ(broadcast.GetSelector(), nullptr);  // not armed: nothing
  broadcast.Arm();
  broadcast.OpenSelector(&notify, true);
  EXPECT_FALSE(broadcast.IsArmed());
  CWndScreenRangeSelector* selector = broadcast.GetSelector();
  ASSERT_NE(selector, nullptr);
  HWND window = selector->GetHWND();
  Pump(200);
  const std::string shot = win32::ToUtf8(selector->GetScreenshotPath());
  EXPECT_TRUE(fs::exists(shot));

  // Hovering snaps to the window under the pointer; a click without a drag fixes it.
  const int inX = otherAt.left + 50, inY = otherAt.top + 40;
  PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(inX, inY));
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(inX, inY));
  PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(inX, inY));
  ASSERT_TRUE(MouseHandled(window));
  EXPECT_FALSE(selector->IsCreating());
  EXPECT_TRUE(Is(selector->GetCurrentRect(), otherAt));
  // The chosen part shows the screenshot undimmed, the rest dimmed.
  ASSERT_TRUE(PumpFor([&] { return duitest::Rgb(duitest::Pixel(window, inX, inY)) == 0xFF0000; }));
  EXPECT_EQ(duitest::Rgb(duitest::Pixel(window, otherAt.left - 5, inY)), 0u);
  CControlUI* bar = selector->GetPaintManager().FindControl(L"horCtrlBar");
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->IsVisible());
  EXPECT_TRUE(
      Is(bar->GetPos(), RECT{otherAt.left, otherAt.top - 28, otherAt.left + 154, otherAt.top}));

  // The left edge shows the sizing cursor and drags no closer than 50 pixels to the right.
  PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(otherAt.left + 1, inY));
  ASSERT_TRUE(MouseHandled(window));
  EXPECT_EQ(selector->GetHandle(), 1);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_SIZEWE));
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(otherAt.left + 1, inY));
  PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(otherAt.left + 100, inY));
  PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(otherAt.left + 100, inY));
  ASSERT_TRUE(MouseHandled(window));
  const RECT narrowed{otherAt.right - 50, otherAt.top, otherAt.right, otherAt.bottom};
  EXPECT_TRUE(Is(selector->GetCurrentRect(), narrowed));
  EXPECT_TRUE(
      Is(bar->GetPos(), RECT{narrowed.left, otherAt.top - 28, narrowed.left + 154, otherAt.top}));

  // The start button posts the rectangle and closes the selector, deleting the screenshot.
  CControlUI* start = selector->GetPaintManager().FindControl(L"btn_start");
  const RECT at = start->GetPos();
  duitest::PostClick(window, (at.left + at.right) / 2, (at.top + at.bottom) / 2);
  ASSERT_TRUE(PumpFor([] { return !g_received.empty(); }));
  EXPECT_EQ(g_received[0].message, kMsgRegionStart);
  EXPECT_TRUE(Is(g_received[0].rect, narrowed));
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_FALSE(fs::exists(shot));

  // Escape while creating closes without posting; the next opening reuses the window.
  g_received.clear();
  broadcast.Arm();
  broadcast.OpenSelector(&notify, false);
  EXPECT_EQ(broadcast.GetSelector()->GetHWND(), window);
  EXPECT_FALSE(selector->GetPaintManager().FindControl(L"btn_recvideo")->IsEnabled());
  PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
  // Gone from the display too, where it would cover the next test's windows.
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  int x = 0, y = 0;
  EXPECT_TRUE(
      PumpFor([&] { return !testsupport::ShownAt(display, win32::GetX11Window(window), x, y); }));
  XCloseDisplay(display);
  duitest::Drain();  // anything it posted has arrived
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_TRUE(g_received.empty());
  EXPECT_FALSE(fs::exists(win32::ToUtf8(selector->GetScreenshotPath())));
}

TEST_F(ScreenRegionTest, AMinimisedWindowIsNoSnapTarget) {
  // The main window is minimised whenever the selector opens; under it lies a visible one.
  testsupport::ColourWindow below(300, 200, 120, 90, 0xFF0000, true);
  ASSERT_TRUE(below.ok());
  const RECT belowAt = PlaceOf(below);
  duitest::LayoutWindow minimised{kGreen};
  ASSERT_NE(minimised.Open(100, 80), nullptr);
  MoveWindow(minimised.GetHWND(), belowAt.left + 20, belowAt.top + 20, 60, 40, TRUE);
  ShowWindow(minimised.GetHWND(), SW_MINIMIZE);
  ASSERT_TRUE(PumpFor([&] { return IsIconic(minimised.GetHWND()) != FALSE; }));
  CMgrScreenBroadcast broadcast;
  broadcast.Arm();
  broadcast.OpenSelector(&notify, true);
  CWndScreenRangeSelector* selector = broadcast.GetSelector();
  ASSERT_NE(selector, nullptr);
  PostMessageW(selector->GetHWND(), WM_MOUSEMOVE, 0,
               MAKELPARAM(belowAt.left + 50, belowAt.top + 40));
  EXPECT_TRUE(PumpFor([&] { return Is(selector->GetCurrentRect(), belowAt); }))
      << "the visible window under the pointer, not the minimised one over it";
  PostMessageW(selector->GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0);
  PumpFor([&] { return !IsWindowVisible(selector->GetHWND()); });
}

TEST_F(ScreenRegionTest, AWindowDrawingItsOwnFrameIsChosenWithoutItsShadow) {
  // Such a program keeps room for the shadow inside its window, which a compositing desktop
  // shows as shadow: the window the user sees is 300 x 247.
  testsupport::ColourWindow framed(300, 200, 352, 299, 0xFF0000, true, {26, 26, 23, 29});
  ASSERT_TRUE(framed.Shown());
  const RECT at = PlaceOf(framed);
  const RECT seen{at.left + 26, at.top + 23, at.right - 26, at.bottom - 29};
  CMgrScreenBroadcast broadcast;
  broadcast.Arm();
  broadcast.OpenSelector(&notify, true);
  CWndScreenRangeSelector* selector = broadcast.GetSelector();
  ASSERT_NE(selector, nullptr);
  HWND window = selector->GetHWND();

  // On the shadow the pointer is not over the window.
  PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(at.left + 10, at.top + 10));
  ASSERT_TRUE(MouseHandled(window));
  EXPECT_FALSE(Same(selector->GetCurrentRect(), at));
  EXPECT_FALSE(Same(selector->GetCurrentRect(), seen));

  // On the window, a click chooses what shows of it, and that is the region posted.
  const int x = (seen.left + seen.right) / 2, y = (seen.top + seen.bottom) / 2;
  PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  ASSERT_TRUE(MouseHandled(window));
  EXPECT_TRUE(Is(selector->GetCurrentRect(), seen));
  const RECT start = selector->GetPaintManager().FindControl(L"btn_start")->GetPos();
  duitest::PostClick(window, (start.left + start.right) / 2, (start.top + start.bottom) / 2);
  ASSERT_TRUE(PumpFor([] { return !g_received.empty(); }));
  EXPECT_EQ(g_received[0].message, kMsgRegionStart);
  EXPECT_TRUE(Is(g_received[0].rect, seen));
  PumpFor([&] { return !IsWindowVisible(window); });
}

TEST_F(ScreenRegionTest, TheFrameAndItsBarFollowTheRegionAndReportMovesClipped) {
  testsupport::ColourWindow under(120, 120, 80, 40, 0xFF0000);
  ASSERT_TRUE(under.Shown());
  CMgrScreenBroadcast broadcast;
  broadcast.ShowFrame(notify, RECT{100, 100, 400, 300});
  HWND frame = broadcast.GetFrame()->GetHWND();
  HWND bar = broadcast.GetControlBar()->GetHWND();
  EXPECT_TRUE(PumpFor([&] {
    return Is(WindowRect(frame), RECT{97, 97, 403, 303}) &&
           Is(WindowRect(bar), RECT{97, 69, 403, 97});
  }));
  // Black is keyed out: the screen shows the border and, inside it, what lies beneath.
  COLORREF key = 1;
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(frame, &key, &alpha, &flags));
  EXPECT_EQ(flags, LWA_COLORKEY);
  EXPECT_EQ(key, 0u);
  CMgrCaptureScreen capture;
  std::string bmp;
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(capture.Capture());
    bmp = testsupport::ReadFile(win32::ToUtf8(capture.GetPath()));
    if (BmpPixel(bmp, 98, 150) == RGB(0xE6, 0x45, 0x3A)) break;
    Pump(100);
  }
  capture.DeleteFile();
  EXPECT_EQ(BmpPixel(bmp, 98, 150), RGB(0xE6, 0x45, 0x3A));
  EXPECT_EQ(BmpPixel(bmp, 150, 130), RGB(255, 0, 0));

  // Dragging the bar by (+50, 0) drags the frame; the frame reports its new place.
  testsupport::Pointer pointer;
  ASSERT_TRUE(pointer.ok());
  pointer.MoveTo(150, 80);
  g_received.clear();
  PostMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(53, 11));
  Pump(50);
  pointer.MoveTo(200, 80);
  PostMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(103, 11));
  PostMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(103, 11));
  ASSERT_TRUE(PumpFor([] { return !g_received.empty(); }));
  EXPECT_TRUE(Is(WindowRect(frame), RECT{147, 97, 453, 303}));
  EXPECT_TRUE(Is(WindowRect(bar), RECT{147, 69, 453, 97}));
  EXPECT_EQ(g_received.back().message, kMsgRegionMove);
  EXPECT_TRUE(Is(g_received.back().rect, RECT{147, 97, 453, 303}));

  // "btn_close" asks the main window to end the broadcast.
  g_received.clear();
  CControlUI* close = broadcast.GetControlBar()->GetPaintManager().FindControl(L"btn_close");
  ASSERT_NE(close, nullptr);
  const RECT at = close->GetPos();
  duitest::PostClick(bar, (at.left + at.right) / 2, (at.top + at.bottom) / 2);
  ASSERT_TRUE(PumpFor([] { return !g_received.empty(); }));
  EXPECT_EQ(g_received.back().message, kMsgRegionClose);

  // Hidden: the frame waits zero-sized, and reports an empty region.
  g_received.clear();
  broadcast.HideFrame();
  Pump(50);
  EXPECT_FALSE(IsWindowVisible(frame));
  EXPECT_FALSE(IsWindowVisible(bar));
  ASSERT_FALSE(g_received.empty());
  EXPECT_TRUE(Is(g_received.back().rect, RECT{0, 0, 0, 0}));

  // A second broadcast at the screen's corner reuses the windows and clips what it reports.
  g_received.clear();
  broadcast.ShowFrame(notify, RECT{0, 0, 200, 100});
  EXPECT_EQ(broadcast.GetFrame()->GetHWND(), frame);
  EXPECT_EQ(broadcast.GetControlBar()->GetHWND(), bar);
  ASSERT_TRUE(PumpFor([] { return !g_received.empty(); }));
  EXPECT_TRUE(Is(g_received.back().rect, RECT{0, 0, 203, 103}));
  EXPECT_TRUE(Is(WindowRect(bar), RECT{-3, 103, 203, 131}));
  broadcast.CloseAll();
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_FALSE(IsWindow(bar));
}

TEST_F(ScreenRegionTest, ThePickerFollowsTheRealPointerOutOfItsDeadZone) {
  testsupport::Pointer pointer;
  ASSERT_TRUE(pointer.ok());
  pointer.MoveTo(500, 400);
  VideoSource* noSource = nullptr;
  auto* picker = new CScreenSpyDlg2(notify, &noSource);
  ASSERT_TRUE(picker->CreatePicker());
  EXPECT_TRUE(Is(picker->GetRegion(), RECT{340, 280, 660, 520}));
  EXPECT_TRUE(Is(WindowRect(picker->GetSafeHwnd()), RECT{332, 272, 668, 528}));
  // Translucent, the picker at 200 and its tip at 127.
  for (auto [window, want] : {std::pair{picker->GetSafeHwnd(), BYTE{200}},
                              std::pair{picker->GetTip()->GetSafeHwnd(), BYTE{127}}}) {
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(window, nullptr, &alpha, &flags));
    EXPECT_EQ(flags, LWA_ALPHA);
    EXPECT_EQ(alpha, want);
  }

  // Inside the dead zone nothing moves.
  pointer.MoveTo(505, 405);
  Pump(100);
  EXPECT_TRUE(Is(picker->GetRegion(), RECT{340, 280, 660, 520}));
  EXPECT_TRUE(Is(WindowRect(picker->GetSafeHwnd()), RECT{332, 272, 668, 528}));

  struct Case {
    POINT p;
    RECT region;
  } cases[] = {
      {{370, 400}, {322, 280, 642, 520}},  // left column: 18 pixels left
      {{700, 400}, {428, 280, 748, 520}},  // right column: the right edge 48 past it
      {{500, 250}, {428, 202, 748, 442}},  // top row
      {{5, 5}, {8, 8, 328, 248}},          // top-left corner, clamped
  };
  for (const Case& c : cases) {
    pointer.MoveTo(c.p.x, c.p.y);
    const RECT want{c.region.left - 8, c.region.top - 8, c.region.right + 8, c.region.bottom + 8};
    EXPECT_TRUE(PumpFor([&] { return Same(WindowRect(picker->GetSafeHwnd()), want); }))
        << c.p.x << "," << c.p.y;
    EXPECT_TRUE(Is(picker->GetRegion(), c.region));
  }
  // Near the top the tip sits inside the frame.
  ASSERT_NE(picker->GetTip(), nullptr);
  EXPECT_TRUE(PumpFor([&] { return Same(picker->GetTip()->GetRect(), RECT{10, 10, 108, 32}); }));

  // Destroyed while the pointer keeps moving: the poller ends within its bound.
  pointer.MoveTo(900, 700);
  const auto start = std::chrono::steady_clock::now();
  delete picker;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
  Pump(50);  // a move posted before the end finds no window
  EXPECT_TRUE(g_received.empty());
}

TEST_F(ScreenRegionTest, PickersOpenedOneAfterAnotherLeaveNoDrawingObjectsBehind) {
  VideoSource* noSource = nullptr;
  const auto openAndClose = [&] {
    CScreenSpyDlg2 picker(notify, &noSource);
    ASSERT_TRUE(picker.CreatePicker());
    picker.DestroyWindow();
  };
  openAndClose();
  const size_t before = win32::LiveGdiObjectCount();
  for (int i = 0; i < 3; ++i) openAndClose();
  EXPECT_EQ(win32::LiveGdiObjectCount(), before);
}

// The picker's frame is drawn in the shipped skin's light green, and in the chosen colour skin's
// own shade while another skin shows.
TEST_F(ScreenRegionTest, ThePickersFrameFollowsTheColourSkin) {
  VideoSource* noSource = nullptr;
  // Skin 3's accent is a steel blue; this is its light shade.
  for (const auto& [skin, rgb] : {std::pair{0, 0xA9DB81u}, std::pair{3, 0x8DA1B6u}}) {
    UseColourSkin(skin);
    CScreenSpyDlg2 picker(notify, &noSource);
    ASSERT_TRUE(picker.CreatePicker());
    ShowWindow(picker.GetSafeHwnd(), SW_SHOWNOACTIVATE);
    UpdateWindow(picker.GetSafeHwnd());
    EXPECT_TRUE(PumpFor([&] {
      return duitest::Rgb(duitest::Pixel(picker.GetSafeHwnd(), 2, 2)) == rgb;
    })) << "skin "
        << skin << ": " << std::hex << duitest::Pixel(picker.GetSafeHwnd(), 2, 2);
    picker.DestroyWindow();
  }
  UseColourSkin(0);
}

TEST_F(ScreenRegionTest, EscapeOnTheRealKeyboardEndsThePickerOnce) {
  testsupport::Pointer pointer;
  ASSERT_TRUE(pointer.ok());
  pointer.MoveTo(500, 400);
  VideoSource* noSource = nullptr;
  CScreenSpyDlg2 picker(notify, &noSource);
  ASSERT_TRUE(picker.CreatePicker());
  // Held until the picker has seen it, then for many polls more: still one notice.
  pointer.Key(XK_Escape, true);
  ASSERT_TRUE(PumpFor([] { return !g_received.empty(); }));
  Pump(100);
  pointer.Key(XK_Escape, false);
  Pump(50);
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0].message, kMsgScreenSpyDone);
  // The mode is over: the pointer no longer moves the region.
  pointer.MoveTo(100, 100);
  Pump(100);
  EXPECT_TRUE(Is(picker.GetRegion(), RECT{340, 280, 660, 520}));
}
