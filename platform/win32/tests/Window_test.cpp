/*
 * Exercises windows of the recording class off screen: the order of creation and destruction
 * messages, geometry and lookup, the picture kept across resizes and its memory cost, the
 * owning-thread check, the desktop-frame decision, mouse tracking, message boxes and the monitor.
 * Tests steer answers through Recorder::Instance().hook and clear it when done. They call Take to
 * empty the shared record before the step whose messages they check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "WindowTestSupport.h"
#include "testsupport/PageFaults.h"
#include "win32/Error.h"
#include "win32/Gdi.h"
#include "win32/ThreadCheck.h"

using wintest::Recorder;
using wintest::RecorderClass;

namespace {

class WindowTest : public wintest::HeadlessTest {};

// The default rectangle makes a 200 x 100 window at (10, 20); the restore test expects left 10 and
// bottom 120 back from it.
HWND MakeWindow(DWORD style = WS_POPUP, HWND parent = nullptr, RECT r = {10, 20, 210, 120}) {
  return CreateWindowExW(0, RecorderClass(), L"Velnor Test", style, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, parent, nullptr, nullptr, nullptr);
}

TEST_F(WindowTest, CreationAndDestructionSendTheirMessagesInWindowsOrder) {
  int param = 42;
  LPVOID seenParam = nullptr;
  // The hook takes lpCreateParams from WM_CREATE's CREATESTRUCTW and returns false, so the default
  // procedure still answers every message.
  Recorder::Instance().hook = [&](HWND, UINT msg, WPARAM, LPARAM lp, LRESULT&) {
    if (msg == WM_CREATE) seenParam = reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams;
    return false;
  };
  HWND top = CreateWindowExW(0, RecorderClass(), L"t", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, &param);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(seenParam, &param);
  HWND child = MakeWindow(WS_CHILD, top);
  ASSERT_NE(child, nullptr);
  // Only the top window's messages are kept, so the child's creation messages do not mix into the
  // expected sequence.
  auto created =
      Recorder::Instance().Messages(top, {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE});
  EXPECT_EQ(created, (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE}));
  // Empties the record so the destruction check below sees only what DestroyWindow sends.
  Recorder::Instance().Take();

  // Destroying again from inside WM_DESTROY must be harmless.
  Recorder::Instance().hook = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT&) {
    // The nested DestroyWindow must return TRUE, and it must not add a second WM_DESTROY for top,
    // or the order below would have an extra entry.
    if (msg == WM_DESTROY && hwnd == top) {
      EXPECT_TRUE(DestroyWindow(top));
    }
    return false;
  };
  ASSERT_TRUE(DestroyWindow(top));
  std::vector<std::pair<HWND, UINT>> order;
  for (const auto& s : Recorder::Instance().Take())
    if (s.msg == WM_DESTROY || s.msg == WM_NCDESTROY) order.emplace_back(s.hwnd, s.msg);
  // The parent hears WM_DESTROY before its child but WM_NCDESTROY after it: destruction goes down
  // the tree, then back up.
  const std::vector<std::pair<HWND, UINT>> expected{
      {top, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
  // Cleared so that windows of later tests do not call into captures of this test's locals.
  Recorder::Instance().hook = nullptr;
}

TEST_F(WindowTest, RefusingCreationDestroysTheWindowAndReturnsNull) {
  Recorder::Instance().hook = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT& r) {
    if (msg != WM_CREATE) return false;
    // Answering -1 to WM_CREATE refuses the window. CreateWindowExW then returns null, yet the
    // window still hears WM_DESTROY and then WM_NCDESTROY.
    r = -1;
    return true;
  };
  EXPECT_EQ(MakeWindow(), nullptr);
  // A null hwnd gathers from every window, since the refused window's handle was never returned to
  // look it up by.
  EXPECT_EQ(Recorder::Instance().Messages(nullptr, {WM_DESTROY, WM_NCDESTROY}),
            (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
  Recorder::Instance().hook = nullptr;
  EXPECT_EQ(
      CreateWindowExW(0, L"NoSuchClass", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
      nullptr);
}

TEST_F(WindowTest, MinimiseReportsSizeMinimisedAndRestoreBringsTheRectangleBack) {
  HWND w = MakeWindow(WS_POPUP | WS_VISIBLE);
  ASSERT_NE(w, nullptr);
  Recorder::Instance().Take();
  ShowWindow(w, SW_SHOWMINIMIZED);
  EXPECT_TRUE(IsIconic(w));
  bool minimisedSize = false;
  for (const auto& s : Recorder::Instance().Take())
    if (s.msg == WM_SIZE && s.wParam == SIZE_MINIMIZED) minimisedSize = true;
  EXPECT_TRUE(minimisedSize);

  // A restore request as another process sends it: through the default procedure.
  SendMessageW(w, WM_SYSCOMMAND, SC_RESTORE, 0);
  // The restore goes through DefWindowProcW's WM_SYSCOMMAND handling. It must bring back the
  // rectangle from before minimising and make the window the foreground one.
  EXPECT_FALSE(IsIconic(w));
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.bottom, 120);
  EXPECT_EQ(GetForegroundWindow(), w);
  DestroyWindow(w);
}

TEST_F(WindowTest, ChildGeometryStackingAndLookup) {
  HWND top = MakeWindow(WS_POPUP, nullptr, {100, 50, 500, 350});
  HWND a = MakeWindow(WS_CHILD, top, {10, 10, 60, 40});
  HWND b = MakeWindow(WS_CHILD, top, {70, 10, 120, 40});
  ASSERT_TRUE(top && a && b);
  // The newest child is on top.
  EXPECT_EQ(GetWindow(top, GW_CHILD), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetParent(a), top);
  POINT p{5, 5};
  // Screen point = parent origin + child offset + point: 100 + 10 + 5 = 115 and 50 + 10 + 5 = 65.
  ClientToScreen(a, &p);
  EXPECT_EQ(p.x, 115);
  EXPECT_EQ(p.y, 65);
  MoveWindow(top, 0, 0, 300, 200, TRUE);
  RECT rc;
  GetClientRect(top, &rc);
  EXPECT_EQ(rc.right, 300);
  EXPECT_EQ(rc.bottom, 200);
  GetWindowRect(a, &rc);
  // With the parent moved to (0, 0), child a lies at 0 + 10 on screen, so its window rectangle's
  // left is 10.
  EXPECT_EQ(rc.left, 10);

  // Class and title match without regard to case: a lower-case class name and an upper-case title
  // still find the window created as TestRecorder with the title Velnor Test.
  EXPECT_EQ(FindWindowW(L"testrecorder", L"VELNOR TEST"), top);
  EXPECT_EQ(FindWindowW(nullptr, L"No such title"), nullptr);
  SetWindowTextW(top, L"Renamed");
  EXPECT_EQ(FindWindowW(RecorderClass(), L"Renamed"), top);
  DestroyWindow(top);
  // Once the window is destroyed, the renamed title finds nothing.
  EXPECT_EQ(FindWindowW(RecorderClass(), L"Renamed"), nullptr);
}

// A window's picture survives a change of size: what was painted stays where it was, and what
// is new or was never painted is black.
TEST_F(WindowTest, AResizedWindowKeepsWhatWasPaintedAndIsBlackElsewhere) {
  HWND top = MakeWindow(WS_POPUP, nullptr, {0, 0, 200, 100});
  ASSERT_NE(top, nullptr);
  HDC dc = GetDC(top);
  HBRUSH red = CreateSolidBrush(RGB(250, 0, 0));
  RECT block{20, 30, 70, 40};
  FillRect(dc, &block, red);
  DeleteObject(red);
  ReleaseDC(top, dc);
  // The window's own picture, read as the display would show it.
  std::vector<BYTE> px;
  int width = 0, height = 0;
  // Reads pixel (x, y) from rows of 4 bytes per pixel stored blue, green, red; width must be the
  // row length that ReadWindowPixels last reported.
  const auto pixel = [&](int x, int y) {
    const BYTE* p = px.data() + (static_cast<size_t>(y) * width + x) * 4;
    return RGB(p[2], p[1], p[0]);
  };
  // Sized twice before anything reads or paints it again: the second size still has the block.
  MoveWindow(top, 0, 0, 300, 150, TRUE);
  // A smaller size cuts the block for good; a larger one after it shows black where it was cut.
  const struct {
    int w, h;
    RECT kept;
  } sizes[] = {
      {400, 300, {20, 30, 70, 40}}, {60, 35, {20, 30, 60, 35}}, {1000, 700, {20, 30, 60, 35}}};
  // Each size builds on the picture the previous one left. 400 x 300 keeps the whole block 20..70
  // by 30..40, and 60 x 35 cuts it to 20..60 by 30..35. 1000 x 700 afterwards still shows only the
  // cut part, with black where the rest was.
  for (const auto& size : sizes) {
    MoveWindow(top, 0, 0, size.w, size.h, TRUE);
    ASSERT_TRUE(win32::ReadWindowPixels(top, px, width, height));
    ASSERT_EQ(width, size.w);
    const std::string label = std::to_string(size.w) + " x " + std::to_string(size.h);
    const RECT& k = size.kept;
    EXPECT_EQ(pixel(k.left, k.top), RGB(250, 0, 0)) << label;
    EXPECT_EQ(pixel(k.right - 1, k.bottom - 1), RGB(250, 0, 0)) << label;
    EXPECT_EQ(pixel(k.left - 1, k.top), RGB(0, 0, 0)) << label;
    EXPECT_EQ(pixel(k.left, k.top - 1), RGB(0, 0, 0)) << label;
    if (k.right < size.w) {
      EXPECT_EQ(pixel(k.right, k.top), RGB(0, 0, 0)) << label;
    }
    if (k.bottom < size.h) {
      EXPECT_EQ(pixel(k.left, k.bottom), RGB(0, 0, 0)) << label;
    }
    // The bottom-right pixel is red only when the kept block reaches the right edge, as at 60 x
    // 35, where the block ends at 60 and 35 and (59, 34) is red. At the other sizes it is black.
    EXPECT_EQ(pixel(size.w - 1, size.h - 1), k.right == size.w ? RGB(250, 0, 0) : 0) << label;
  }
  DestroyWindow(top);
}

// A window is sized again before anything draws on it (the main window's default size, then
// its layout's): its picture is black and costs no memory until painted.
TEST_F(WindowTest, AWindowNothingDrewOnBringsInNoneOfItsPixelsWhenResized) {
  HWND top = MakeWindow(WS_POPUP, nullptr, {0, 0, 800, 600});
  ASSERT_NE(top, nullptr);
  // Counts the pages this thread brings in across the four resizes. 1000 x 700 x 4 bytes in
  // 4096-byte pages gives the 684, so staying under 100 means no whole picture was touched.
  const long before = testsupport::ThreadPagesBroughtIn();
  // FALSE asks for no repaint, so nothing draws between the sizes.
  for (const SIZE size : {SIZE{1000, 700}, SIZE{1920, 1080}, SIZE{640, 480}, SIZE{1000, 700}})
    MoveWindow(top, 0, 0, size.cx, size.cy, FALSE);
  // One 1000 x 700 picture alone is 684 pages.
  if (testsupport::kPagesTellWhatWasTouched) {
    EXPECT_LT(testsupport::ThreadPagesBroughtIn() - before, 100);
  }
  std::vector<BYTE> px;
  int width = 0, height = 0;
  ASSERT_TRUE(win32::ReadWindowPixels(top, px, width, height));
  EXPECT_EQ(width, 1000);
  // Every byte is zero: black, with the fourth byte zero as well.
  EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](BYTE b) { return b == 0; }));
  DestroyWindow(top);
}

TEST_F(WindowTest, OnlyTheOwningThreadMayDestroyAWindow) {
  HWND w = MakeWindow();
  BOOL fromOther = TRUE;
  std::string reported;
  // The handler receives the name of the call made from the wrong thread. It is reset right after
  // the join, so later tests run without it.
  win32::SetWrongThreadHandler([&](const char* call) { reported = call; });
  // DestroyWindow from another thread returns FALSE and leaves the window alive, so the owning
  // thread can still destroy it afterwards.
  std::thread([&] { fromOther = DestroyWindow(w); }).join();
  win32::SetWrongThreadHandler(nullptr);
  EXPECT_FALSE(fromOther);
  EXPECT_EQ(reported, "DestroyWindow");
  EXPECT_TRUE(IsWindow(w));
  EXPECT_TRUE(DestroyWindow(w));
}

// For the window {100, 100, 400, 300}, these cases frame only a top-level window with the full
// WS_CAPTION whose client top lies below the window's top. A top of 101 is enough, while a client
// whose top equals the window's, even when inset on the other sides, gets no frame.
TEST(DesktopFrameTest, OnlyACaptionWithRoomLeftForItGetsTheDesktopsFrame) {
  const RECT window{100, 100, 400, 300};
  struct Case {
    const char* what;
    DWORD style;
    RECT client;  // the procedure's answer to WM_NCCALCSIZE
    bool framed;
  };
  const Case cases[] = {
      {"caption, default answer", WS_OVERLAPPEDWINDOW, {104, 126, 396, 296}, true},
      {"caption, room for a caption only", WS_POPUP | WS_CAPTION, {100, 101, 400, 300}, true},
      {"caption, whole window as client", WS_POPUP | WS_CAPTION, window, false},
      {"caption, own thin border", WS_POPUP | WS_CAPTION, {101, 100, 399, 299}, false},
      {"dialog frame without border", WS_POPUP | WS_DLGFRAME, {103, 103, 397, 297}, false},
      {"plain popup", WS_POPUP, window, false},
      {"child with a caption", WS_CHILD | WS_CAPTION, {103, 125, 397, 297}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(win32::WantsDesktopFrame(c.style, window, c.client), c.framed);
  }
}

TEST_F(WindowTest, TheProceduresClientAreaDecidesTheDesktopFrame) {
  bool ownFrame = true;
  Recorder::Instance().hook = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT& r) {
    // ownFrame is read at each WM_NCCALCSIZE, so changing it alters the answer only when the
    // window is next asked.
    if (msg != WM_NCCALCSIZE || !ownFrame) return false;
    r = 0;  // the whole window is client area
    return true;
  };
  HWND own = MakeWindow(WS_POPUP | WS_CAPTION);
  ownFrame = false;
  HWND plain = MakeWindow(WS_POPUP | WS_CAPTION);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(win32::HasDesktopFrame(own));
  EXPECT_TRUE(win32::HasDesktopFrame(plain));
  // Asked again only when the frame changes.
  SetWindowPos(own, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_FALSE(win32::HasDesktopFrame(own));
  SetWindowPos(own, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  // The plain SetWindowPos above kept the answer given at creation; SWP_FRAMECHANGED asks again,
  // and with ownFrame false it gets the default client area, so the frame appears.
  EXPECT_TRUE(win32::HasDesktopFrame(own));
  // And at every change of size: a procedure that draws its own frame once it is built says so
  // at the first size it gives itself.
  ownFrame = true;
  // A move alone, with the size kept, does not ask again, so the frame stays although the hook
  // would now refuse it. The resize to 320 x 200 asks and takes the frame away.
  SetWindowPos(own, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_TRUE(win32::HasDesktopFrame(own)) << "a move alone";
  SetWindowPos(own, nullptr, 0, 0, 320, 200, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_FALSE(win32::HasDesktopFrame(own));
  ownFrame = false;
  // Without a caption there is nothing to frame, whatever the answer was.
  SetWindowLongW(plain, GWL_STYLE, WS_POPUP);
  EXPECT_FALSE(win32::HasDesktopFrame(plain));
  DestroyWindow(own);
  DestroyWindow(plain);
  Recorder::Instance().hook = nullptr;
}

TEST_F(WindowTest, MouseTrackingChecksItsRequest) {
  HWND top = MakeWindow();
  ASSERT_NE(top, nullptr);
  // Fields in order: cbSize, dwFlags, hwndTrack, dwHoverTime.
  TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, top, 0};
  EXPECT_TRUE(TrackMouseEvent(&track));
  track.dwFlags = TME_LEAVE | TME_CANCEL;
  EXPECT_TRUE(TrackMouseEvent(&track));
  struct Case {
    const char* what;
    TRACKMOUSEEVENT track;
    DWORD error;
  };
  const Case cases[] = {
      {"wrong size", {sizeof(TRACKMOUSEEVENT) - 4, TME_LEAVE, top, 0}, ERROR_INVALID_PARAMETER},
      {"hover", {sizeof(TRACKMOUSEEVENT), TME_LEAVE | 0x1u, top, 0}, ERROR_INVALID_PARAMETER},
      {"no window", {sizeof(TRACKMOUSEEVENT), TME_LEAVE, nullptr, 0}, ERROR_INVALID_WINDOW_HANDLE},
  };
  // Each bad request fails with its own last error; clearing it first shows that the error comes
  // from this call.
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    EXPECT_FALSE(TrackMouseEvent(&c.track));
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_FALSE(TrackMouseEvent(nullptr));
  // Off-screen no pointer ever leaves: nothing comes.
  Recorder::Instance().Take();
  // A predicate that never holds pumps messages for the whole 30 ms bound.
  wintest::PumpUntil([] { return false; }, 30);
  EXPECT_TRUE(Recorder::Instance().Messages(top, {WM_MOUSELEAVE}).empty());
  DestroyWindow(top);
}

TEST_F(WindowTest, HeadlessMessageBoxAnswersTheDefaultButton) {
  // Off screen the box answers its default button: IDOK for MB_OK and IDNO as the second button of
  // Yes/No. MB_DEFBUTTON3 on an OK/Cancel box gives IDOK.
  EXPECT_EQ(MessageBoxW(nullptr, L"安装失败", L"提示", MB_OK | MB_ICONERROR), IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, L"?", L"提示", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, L"?", L"提示", MB_OKCANCEL | MB_DEFBUTTON3), IDOK);
}

}  // namespace

TEST_F(WindowTest, TheOneMonitorIsTheScreenWithItsWorkArea) {
  // With a null window, MONITOR_DEFAULTTONEAREST still has to return the one monitor.
  const HMONITOR monitor = MonitorFromWindow(nullptr, MONITOR_DEFAULTTONEAREST);
  ASSERT_NE(monitor, nullptr);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetMonitorInfoW(monitor, &info));
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const auto same = [](const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  EXPECT_TRUE(same(info.rcMonitor, screen));
  EXPECT_TRUE(same(info.rcWork, screen)) << "off screen no panel takes room";
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);

  // A panel 64 wide on the left and one 30 high at the bottom: the work area starts at x 64 and
  // ends 30 above the screen's bottom.
  const RECT panelOnTheLeft{64, 0, screen.right, screen.bottom - 30};
  win32::SetWorkAreaForTest(&panelOnTheLeft);
  ASSERT_TRUE(GetMonitorInfoW(monitor, &info));
  EXPECT_TRUE(same(info.rcWork, panelOnTheLeft));
  // Resetting with nullptr brings back the screen as the work area for later tests.
  win32::SetWorkAreaForTest(nullptr);

  // A cbSize of 4 is smaller than MONITORINFO and is refused, as is a null monitor.
  info.cbSize = 4;
  EXPECT_FALSE(GetMonitorInfoW(monitor, &info));
  EXPECT_FALSE(GetMonitorInfoW(nullptr, &info));
}
