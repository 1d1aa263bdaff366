#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "WindowTestSupport.h"
#include "win32/DragDrop.h"
#include "win32/Gdi.h"
#include "win32/Input.h"

// After our headers: X11's macros must not reach them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "SwitcherFocus.h"
#include "testsupport/ScreenPixel.h"
#include "testsupport/XClients.h"
#include "testsupport/XDisplay.h"

using wintest::PumpUntil;
using wintest::Recorder;
using wintest::RecorderClass;

namespace {

TEST(GtkHostTest, WindowsGetNativeWindowsAndShowTheirPaintedSurface) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  int paints = 0;
  const wintest::ScopedHook hook([&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT&) {
    if (msg != WM_PAINT) return false;
    ++paints;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH b = CreateSolidBrush(RGB(0, 128, 255));
    FillRect(dc, &ps.rcPaint, b);
    DeleteObject(b);
    EndPaint(hwnd, &ps);
    return true;
  });
  HWND top = CreateWindowExW(0, RecorderClass(), L"Velnor Host", WS_POPUP | WS_VISIBLE, 40, 40, 200,
                             120, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  HWND child = CreateWindowExW(0, RecorderClass(), L"", WS_CHILD | WS_VISIBLE, 10, 10, 64, 48, top,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return paints >= 2 && win32::GetX11Window(child) != 0; }));
  EXPECT_NE(win32::GetX11Window(top), 0u);
  EXPECT_NE(win32::GetX11Window(top), win32::GetX11Window(child));
  std::vector<BYTE> px;
  int w = 0, h = 0;
  ASSERT_TRUE(win32::ReadWindowPixels(top, px, w, h));
  EXPECT_EQ(px[1], 128);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN) > 0, true);
  POINT p;
  EXPECT_TRUE(GetCursorPos(&p));

  // A move made by the program reaches the window and comes back as its rectangle.
  MoveWindow(top, 60, 70, 300, 150, TRUE);
  RECT r;
  GetClientRect(top, &r);
  EXPECT_EQ(r.right, 300);
  DestroyWindow(top);
  EXPECT_FALSE(IsWindow(child));
}

// A window animated by a timer whose period is shorter than one of its paints (a slow machine, a
// busy program) always has its timer due; its pictures must still reach the screen.
TEST(GtkHostTest, AWindowPaintingSlowerThanItsTimerStillReachesTheScreen) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  constexpr COLORREF kShown = RGB(0x20, 0xA0, 0x60);
  int paints = 0;
  const wintest::ScopedHook hook([&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT&) {
    if (msg == WM_TIMER) {
      InvalidateRect(hwnd, nullptr, FALSE);
      return true;
    }
    if (msg != WM_PAINT) return false;
    ++paints;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH b = CreateSolidBrush(kShown);
    FillRect(dc, &ps.rcPaint, b);
    DeleteObject(b);
    EndPaint(hwnd, &ps);
    // Three periods of the timer: the next tick is due before this paint ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return true;
  });
  HWND top = CreateWindowExW(0, RecorderClass(), L"动画 Velnor", WS_POPUP | WS_VISIBLE, 900, 700,
                             160, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  ASSERT_NE(SetTimer(top, 1, 10, nullptr), 0u);
  testsupport::ScreenPixels screen;
  ASSERT_TRUE(screen.Ok());
  EXPECT_EQ(screen.WaitFor(top, 80, 50, kShown), kShown) << paints << " paints";
  DestroyWindow(top);
}

TEST(GtkHostTest, APointerLeavingATrackedWindowPostsOneMouseLeave) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  testsupport::Pointer pointer;
  ASSERT_TRUE(pointer.ok());
  // Far from where other tests put their windows.
  HWND top = CreateWindowExW(0, RecorderClass(), L"Velnor Track", WS_POPUP | WS_VISIBLE, 1000, 800,
                             160, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  auto& rec = Recorder::Instance();
  auto count = [&](UINT msg) { return rec.Messages(top, {msg}).size(); };
  int step = 0;
  auto moveIn = [&] {
    rec.Take();
    return PumpUntil([&] {
      pointer.MoveTo(1050 + (++step % 2), 850);
      return count(WM_MOUSEMOVE) > 0;
    });
  };
  auto moveOut = [&] { pointer.MoveTo(1220, 980); };
  auto settle = [] { PumpUntil([] { return false; }, 200); };
  TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, top, 0};

  ASSERT_TRUE(moveIn());
  ASSERT_TRUE(TrackMouseEvent(&track));
  moveOut();
  EXPECT_TRUE(PumpUntil([&] { return count(WM_MOUSELEAVE) == 1; }));

  // One leave per request: in and out again without asking brings none.
  ASSERT_TRUE(moveIn());
  moveOut();
  settle();
  EXPECT_EQ(count(WM_MOUSELEAVE), 0u);
  // Asking once the pointer is outside answers at once.
  ASSERT_TRUE(TrackMouseEvent(&track));
  EXPECT_TRUE(PumpUntil([&] { return count(WM_MOUSELEAVE) == 1; }));

  // A withdrawn request brings none.
  ASSERT_TRUE(moveIn());
  ASSERT_TRUE(TrackMouseEvent(&track));
  TRACKMOUSEEVENT cancel{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_CANCEL, top, 0};
  ASSERT_TRUE(TrackMouseEvent(&cancel));
  moveOut();
  settle();
  EXPECT_EQ(count(WM_MOUSELEAVE), 0u);

  // Dragged out with the button held, the window keeps the pointer until the release.
  ASSERT_TRUE(moveIn());
  ASSERT_TRUE(TrackMouseEvent(&track));
  pointer.Button(1, true);
  EXPECT_TRUE(PumpUntil([&] { return count(WM_LBUTTONDOWN) == 1; }));
  moveOut();
  settle();
  EXPECT_EQ(count(WM_MOUSELEAVE), 0u);
  pointer.Button(1, false);
  EXPECT_TRUE(PumpUntil([&] { return count(WM_MOUSELEAVE) == 1; }));
  const auto order = rec.Messages(top, {WM_LBUTTONUP, WM_MOUSELEAVE});
  EXPECT_EQ(order, (std::vector<UINT>{WM_LBUTTONUP, WM_MOUSELEAVE}));
  DestroyWindow(top);
}

// The pointer's crossings tell whether it may be over a window without asking the display:
// over the window itself or over another window of the program covering part of it (a button
// over a preview, or in it), yes; over the parent's own part beside it, over a window elsewhere or
// off the program's windows, no.
TEST(GtkHostTest, ThePointerMayBeOverAWindowOnlyWhenItIsOnAWindowOfTheProgramOnItsPlace) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  testsupport::Pointer pointer;
  ASSERT_TRUE(pointer.ok());
  HWND top = CreateWindowExW(0, RecorderClass(), L"预览 窗口 Velnor 主播 直播间 的很长的标题",
                             WS_POPUP | WS_VISIBLE, 700, 560, 300, 220, nullptr, nullptr, nullptr,
                             nullptr);
  ASSERT_NE(top, nullptr);
  // The preview at (20, 20) - (220, 170) of the parent, a button over its bottom right corner.
  HWND preview = CreateWindowExW(0, RecorderClass(), L"", WS_CHILD | WS_VISIBLE, 20, 20, 200, 150,
                                 top, nullptr, nullptr, nullptr);
  HWND button = CreateWindowExW(0, RecorderClass(), L"放大 按钮", WS_CHILD | WS_VISIBLE, 190, 140,
                                60, 40, top, nullptr, nullptr, nullptr);
  // A child of the preview, as its own overlay buttons are.
  HWND inner = CreateWindowExW(0, RecorderClass(), L"双视频 模式", WS_CHILD | WS_VISIBLE, 10, 10,
                               40, 30, preview, nullptr, nullptr, nullptr);
  HWND other = CreateWindowExW(0, RecorderClass(), L"别的 窗口", WS_POPUP | WS_VISIBLE, 1040, 560,
                               160, 120, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(preview != nullptr && button != nullptr && inner != nullptr && other != nullptr);
  SetWindowPos(button, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // Each window shown on the display where it lies and as large: until the toolkit has laid the
  // children out, the pointer finds only the parent there.
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const auto placed = [&](HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    const ::Window shown = win32::GetX11Window(w);
    XWindowAttributes a{};
    int x = 0, y = 0;
    return testsupport::ShownAt(display, shown, x, y) && XGetWindowAttributes(display, shown, &a) &&
           x == r.left && y == r.top && a.width == r.right - r.left && a.height == r.bottom - r.top;
  };
  const bool laidOut = PumpUntil([&] {
    for (HWND w : {top, preview, button, inner, other})
      if (!placed(w)) return false;
    return true;
  });
  XCloseDisplay(display);
  ASSERT_TRUE(laidOut);
  auto& rec = Recorder::Instance();
  int step = 0;
  // Moves the pointer onto a screen point until `window` hears it there.
  const auto moveOnto = [&](HWND window, int x, int y) {
    rec.Take();
    return PumpUntil([&] {
      pointer.MoveTo(x + (++step % 2), y);
      return !rec.Messages(window, {WM_MOUSEMOVE}).empty();
    });
  };
  const auto mayBeOver = [&] { return win32::PointerMayBeOver(preview); };

  pointer.MoveTo(1230, 1000);
  EXPECT_TRUE(PumpUntil([&] { return !mayBeOver(); }));
  ASSERT_TRUE(moveOnto(preview, 800, 640));
  EXPECT_TRUE(mayBeOver());
  ASSERT_TRUE(moveOnto(button, 935, 720));  // on the button, over the preview's corner
  EXPECT_TRUE(mayBeOver());
  ASSERT_TRUE(moveOnto(inner, 745, 600));
  EXPECT_TRUE(mayBeOver());
  ASSERT_TRUE(moveOnto(top, 980, 760));  // the parent's own part, beside the preview
  EXPECT_FALSE(mayBeOver());
  ASSERT_TRUE(moveOnto(preview, 800, 680));
  EXPECT_TRUE(mayBeOver());
  ASSERT_TRUE(moveOnto(other, 1100, 600));
  EXPECT_FALSE(mayBeOver());
  pointer.MoveTo(1230, 1000);
  EXPECT_TRUE(PumpUntil([&] { return !mayBeOver(); }));
  DestroyWindow(top);
  DestroyWindow(other);
}

// Another X client drags three links over a window that accepts files and drops them: the
// window gets one drop holding the local files' paths, in order, decoded.
TEST(GtkHostTest, FilesDroppedByAnotherClientArriveAsOneDropOfLocalPaths) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  std::vector<std::wstring> dropped;
  int drops = 0;
  const wintest::ScopedHook hook([&](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT&) {
    if (msg != WM_DROPFILES) return false;
    ++drops;
    HDROP drop = reinterpret_cast<HDROP>(wParam);
    for (UINT i = 0; i < DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0); ++i) {
      std::wstring name(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
      name.resize(DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size())));
      dropped.push_back(name);
    }
    DragFinish(drop);
    return true;
  });
  HWND top = CreateWindowExW(0, RecorderClass(), L"Velnor Drop", WS_POPUP | WS_VISIBLE, 40, 40, 200,
                             120, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  DragAcceptFiles(top, TRUE);
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  const auto atom = [&](const char* name) { return XInternAtom(x, name, False); };
  const Window target = static_cast<Window>(win32::GetX11Window(top));
  ASSERT_NE(target, 0u);
  const auto aware = [&] {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    XGetWindowProperty(x, target, atom("XdndAware"), 0, 1, False, AnyPropertyType, &type, &format,
                       &count, &after, &value);
    if (value != nullptr) XFree(value);
    return count > 0;
  };
  ASSERT_TRUE(PumpUntil(aware));

  const Window source = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(x, atom("XdndSelection"), source, CurrentTime);
  const auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = atom(type);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(source);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(x, target, False, NoEventMask, &e);
    XFlush(x);
  };
  const std::string links =
      "file:///tmp/a%20b.mp3\r\nhttp://example.invalid/c.mp3\r\nfile:///m/%E6%AD%8C.ac3\r\n";
  bool accepted = false, finished = false;
  // The source's side: the target's answers and its request for the links.
  const auto serve = [&] {
    while (XPending(x) > 0) {
      XEvent e;
      XNextEvent(x, &e);
      if (e.type == ClientMessage && e.xclient.message_type == atom("XdndStatus"))
        accepted = (e.xclient.data.l[1] & 1) != 0;
      if (e.type == ClientMessage && e.xclient.message_type == atom("XdndFinished"))
        finished = true;
      if (e.type == SelectionRequest) {
        const XSelectionRequestEvent& r = e.xselectionrequest;
        XChangeProperty(x, r.requestor, r.property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(links.data()),
                        static_cast<int>(links.size()));
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.property = r.property;
        reply.xselection.time = r.time;
        XSendEvent(x, r.requestor, False, NoEventMask, &reply);
        XFlush(x);
      }
    }
  };
  send("XdndEnter", 5L << 24, static_cast<long>(atom("text/uri-list")), 0, 0);
  send("XdndPosition", 0, (100L << 16) | 100L, CurrentTime,
       static_cast<long>(atom("XdndActionCopy")));
  EXPECT_TRUE(PumpUntil([&] {
    serve();
    return accepted;
  }));
  send("XdndDrop", 0, CurrentTime, 0, 0);
  EXPECT_TRUE(PumpUntil([&] {
    serve();
    return finished && drops > 0;
  }));
  EXPECT_EQ(drops, 1);
  EXPECT_EQ(dropped, (std::vector<std::wstring>{L"/tmp/a b.mp3", L"/m/歌.ac3"}));

  XDestroyWindow(x, source);
  XCloseDisplay(x);
  DestroyWindow(top);
}

}  // namespace

namespace {

// The window's top-left on the screen as the display knows it.
POINT DisplayedAt(Display* display, unsigned long xid) {
  ::Window child;
  int x = 0, y = 0;
  XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return POINT{x, y};
}

TEST(GtkHostTest, AMoveByTheDesktopIsOfferedToTheWindowToCorrect) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  // The window keeps its left edge at 300 or more, as a window kept on a screen does.
  const wintest::ScopedHook hook([](HWND, UINT msg, WPARAM, LPARAM lp, LRESULT&) {
    if (msg == WM_WINDOWPOSCHANGING) {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
      if (pos->x < 300) pos->x = 300;
    }
    return false;
  });
  HWND top = CreateWindowExW(0, RecorderClass(), L"Velnor Move", WS_POPUP | WS_VISIBLE, 400, 300,
                             120, 80, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return win32::GetX11Window(top) != 0; }));
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const unsigned long xid = win32::GetX11Window(top);
  ASSERT_TRUE(PumpUntil([&] { return DisplayedAt(other, xid).x == 400; }));

  XMoveWindow(other, xid, 500, 320);  // a move the window accepts
  XFlush(other);
  RECT r{};
  EXPECT_TRUE(PumpUntil([&] { return GetWindowRect(top, &r) && r.left == 500 && r.top == 320; }))
      << r.left << "," << r.top << " shown " << DisplayedAt(other, xid).x;
  XMoveWindow(other, xid, 100, 340);  // one it corrects
  XFlush(other);
  EXPECT_TRUE(PumpUntil([&] { return GetWindowRect(top, &r) && r.left == 300 && r.top == 340; }));
  EXPECT_TRUE(PumpUntil([&] { return DisplayedAt(other, xid).x == 300; }))
      << "the desktop shows the corrected place";
  XCloseDisplay(other);
  DestroyWindow(top);
}

bool Viewable(Display* display, unsigned long xid) {
  XWindowAttributes a{};
  return xid != 0 && XGetWindowAttributes(display, xid, &a) && a.map_state == IsViewable;
}

TEST(GtkHostTest, AWindowShownMinimisedIsNotRaisedOverTheWindowsAboveIt) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  HWND main = CreateWindowExW(0, RecorderClass(), L"Velnor 主窗口 Main", WS_POPUP | WS_VISIBLE, 100,
                              100, 300, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(main, nullptr);
  HWND above = CreateWindowExW(WS_EX_TOOLWINDOW, RecorderClass(), L"", WS_POPUP, 150, 150, 120, 90,
                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(above, nullptr);
  SetWindowPos(above, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const auto xid = [](HWND w) { return win32::GetX11Window(w); };
  // A window manager may stack a window kept above the others a moment after it shows it.
  ASSERT_TRUE(PumpUntil([&] {
    return Viewable(other, xid(main)) && Viewable(other, xid(above)) &&
           testsupport::StackingIndex(other, xid(above)) >
               testsupport::StackingIndex(other, xid(main));
  }));

  ShowWindow(main, SW_SHOWMINIMIZED);
  EXPECT_TRUE(IsIconic(main));
  // Requests reach the display in order: once a window shown afterwards is there, so is
  // whatever the minimising did.
  HWND marker = CreateWindowExW(WS_EX_TOOLWINDOW, RecorderClass(), L"", WS_POPUP | WS_VISIBLE, 1200,
                                1000, 8, 8, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(marker, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(other, xid(marker)); }));
  EXPECT_GT(testsupport::StackingIndex(other, xid(above)),
            testsupport::StackingIndex(other, xid(main)));

  XCloseDisplay(other);
  for (HWND w : {marker, above, main}) DestroyWindow(w);
}

// A window manager frames and maps a window once it hears of it. A program shows its main window
// and goes on with the work queued behind it before it looks at its messages again: the window
// shows meanwhile, as it does where no window manager runs.
TEST(GtkHostTest, AWindowShownByABusyThreadShowsMeanwhile) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  HWND main = CreateWindowExW(WS_EX_WINDOWEDGE, RecorderClass(), L"Velnor 主窗口 Busy",
                              WS_VISIBLE | WS_DLGFRAME, 120, 120, 400, 300, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(main, nullptr);
  // The thread takes no message meanwhile.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Viewable(other, win32::GetX11Window(main)); }));
  XCloseDisplay(other);
  DestroyWindow(main);
}

// Where the display shows a window's top-left corner, as the X server has it.
bool ShownAt(Display* display, HWND hwnd, POINT& at) {
  int x = 0, y = 0;
  if (!testsupport::ShownAt(display, win32::GetX11Window(hwnd), x, y)) return false;
  at = POINT{x, y};
  return true;
}

// Whether a window heard a message (with that low word of wParam) since the last Forget,
// gathering what the recorder took meanwhile.
class Heard {
 public:
  bool operator()(HWND hwnd, UINT msg, std::optional<WORD> low = std::nullopt) {
    for (const wintest::Seen& s : Recorder::Instance().Take()) seen_.push_back(s);
    return std::any_of(seen_.begin(), seen_.end(), [&](const wintest::Seen& s) {
      return s.hwnd == hwnd && s.msg == msg && (!low || LOWORD(s.wParam) == *low);
    });
  }
  void Forget() {
    Recorder::Instance().Take();
    seen_.clear();
  }
  const std::vector<wintest::Seen>& Seen() const { return seen_; }

 private:
  std::vector<wintest::Seen> seen_;
};

// An owned tool popup (a menu, a drop-down list) is the program's to place and activate, as on
// the system, with or without a window manager: it shows exactly where it is put however often
// it moves while hidden, takes the activation and the keys when shown active, and loses both to
// a press anywhere else, in the program or outside it, which goes on to what it was made on.
TEST(GtkHostTest, AnOwnedPopupShowsWhereItIsPutAndIsActiveUntilAPressElsewhere) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  testsupport::Pointer pointer;
  testsupport::ColourWindow other(900, 100, 120, 90, 0x0000FF, true);
  ASSERT_TRUE(other.ok());
  HWND owner = CreateWindowExW(0, RecorderClass(), L"Velnor 弹出 Owner", WS_POPUP | WS_VISIBLE, 100,
                               100, 300, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  HWND popup = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, RecorderClass(), L"", WS_POPUP, 0,
                               0, 120, 80, owner, nullptr, nullptr, nullptr);
  ASSERT_NE(popup, nullptr);
  POINT at{};
  ASSERT_TRUE(PumpUntil([&] { return ShownAt(x, owner, at); }));

  for (const POINT want : {POINT{500, 300}, POINT{220, 640}, POINT{700, 420}}) {
    SetWindowPos(popup, HWND_TOPMOST, want.x, want.y, 120, 80, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    EXPECT_TRUE(PumpUntil([&] {
      return ShownAt(x, popup, at) && at.x == want.x && at.y == want.y;
    })) << "put at "
        << want.x << "," << want.y << ", shown at " << at.x << "," << at.y;
    ShowWindow(popup, SW_HIDE);
    ASSERT_TRUE(PumpUntil([&] { return !ShownAt(x, popup, at); }));
  }
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(x, win32::GetX11Window(popup), &attributes));
  EXPECT_TRUE(attributes.override_redirect) << "no window manager frames or places it";

  Heard heard;
  // Shown active: activated and focused, and the keys come to it.
  const auto showActive = [&] {
    heard.Forget();
    ShowWindow(popup, SW_SHOW);
    EXPECT_EQ(GetForegroundWindow(), popup);
    EXPECT_EQ(GetFocus(), popup);
    return PumpUntil([&] { return ShownAt(x, popup, at); });
  };
  ASSERT_TRUE(showActive());
  EXPECT_TRUE(PumpUntil([&] {
    pointer.Key(XK_Escape, true);
    pointer.Key(XK_Escape, false);
    return PumpUntil([&] { return heard(popup, WM_KEYDOWN, VK_ESCAPE); }, 300);
  }));

  // A press on the owner: the popup is told it lost the activation and the focus; the owner
  // is active and hears the press.
  heard.Forget();
  pointer.MoveTo(200, 150);
  pointer.Button(1, true);
  pointer.Button(1, false);
  EXPECT_TRUE(PumpUntil(
      [&] { return GetForegroundWindow() == owner && heard(popup, WM_ACTIVATE, WA_INACTIVE); }));
  EXPECT_TRUE(heard(popup, WM_KILLFOCUS));
  EXPECT_TRUE(PumpUntil([&] { return heard(owner, WM_LBUTTONDOWN) && heard(owner, WM_LBUTTONUP); }))
      << "the press that ends the popup goes on to the owner";

  // A press on another program's window ends it too, and that program hears the press.
  ASSERT_TRUE(showActive());
  pointer.MoveTo(other.rect()[0] + 60, other.rect()[1] + 45);
  pointer.Button(1, true);
  pointer.Button(1, false);
  EXPECT_TRUE(
      PumpUntil([&] { return heard(popup, WM_KILLFOCUS) && GetForegroundWindow() != popup; }));
  EXPECT_TRUE(other.WaitFor(ButtonPress, 1));

  XCloseDisplay(x);
  DestroyWindow(owner);
}

// An active popup loses the activation however another program takes it, without a click too
// (a window switcher, a program activating its own window): it hears it, and the keys typed
// next go to that program.
TEST(GtkHostTest, AnActivePopupLetsGoWhenAnotherProgramIsActivatedWithoutAClick) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  testsupport::Pointer pointer;
  testsupport::ColourWindow other(900, 600, 160, 120, 0x00FFFF, true);
  ASSERT_TRUE(other.ok());
  HWND owner = CreateWindowExW(0, RecorderClass(), L"Velnor 菜单 Owner", WS_POPUP | WS_VISIBLE, 100,
                               500, 300, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  HWND popup = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, RecorderClass(), L"", WS_POPUP,
                               150, 550, 120, 80, owner, nullptr, nullptr, nullptr);
  ASSERT_NE(popup, nullptr);
  // The owner has the desktop's focus, as the window whose button opened the popup.
  ASSERT_TRUE(PumpUntil([&] {
    POINT at{};
    if (ShownAt(x, owner, at))
      XSetInputFocus(x, win32::GetX11Window(owner), RevertToParent, CurrentTime);
    XSync(x, False);
    return PumpUntil([&] { return GetForegroundWindow() == owner; }, 300);
  }));
  ShowWindow(popup, SW_SHOW);
  ASSERT_EQ(GetForegroundWindow(), popup);
  Heard heard;
  heard.Forget();
  testsupport::ActivateAsSwitcher(x, other.id());
  EXPECT_TRUE(PumpUntil([&] {
    return heard(popup, WM_ACTIVATE, WA_INACTIVE) && heard(popup, WM_KILLFOCUS) &&
           GetForegroundWindow() == nullptr;
  }));
  pointer.Key(XK_b, true);
  pointer.Key(XK_b, false);
  EXPECT_TRUE(other.WaitFor(KeyPress, XK_b)) << "the key went to the other program";
  PumpUntil([] { return false; }, 100);
  EXPECT_FALSE(heard(popup, WM_KEYDOWN));
  EXPECT_FALSE(heard(owner, WM_KEYDOWN));

  XCloseDisplay(x);
  DestroyWindow(owner);
}

// A window owned by another shows above it, also when the owner is topmost, and stays above it
// whatever is done to the owner. While the owner is disabled (a modal loop runs) no press,
// wheel, move or key reaches it, and a press on it brings the owned window to the front.
TEST(GtkHostTest, AnOwnedWindowStaysAboveItsDisabledOwnerWhichTakesNoInput) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  testsupport::Pointer pointer;
  auto& rec = Recorder::Instance();
  const auto xid = [](HWND w) { return win32::GetX11Window(w); };
  for (const DWORD ownerExStyle : {0u, static_cast<DWORD>(WS_EX_TOOLWINDOW | WS_EX_TOPMOST)}) {
    SCOPED_TRACE(ownerExStyle);
    HWND owner = CreateWindowExW(ownerExStyle, RecorderClass(), L"Velnor 主窗口 Owner",
                                 WS_POPUP | WS_VISIBLE, 100, 100, 600, 400, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    HWND box = CreateWindowExW(0, RecorderClass(), L"警告 Box", WS_POPUP | WS_CAPTION, 200, 150,
                               240, 140, owner, nullptr, nullptr, nullptr);
    ASSERT_NE(box, nullptr);
    POINT at{};
    ASSERT_TRUE(PumpUntil([&] { return ShownAt(x, owner, at); }));
    // As a modal loop does.
    ShowWindow(box, SW_SHOWNORMAL);
    EnableWindow(owner, FALSE);
    const auto above = [&] {
      return Viewable(x, xid(box)) &&
             testsupport::StackingIndex(x, xid(box)) > testsupport::StackingIndex(x, xid(owner));
    };
    EXPECT_TRUE(PumpUntil(above)) << "shown";

    rec.Take();
    pointer.MoveTo(600, 420);
    pointer.Button(1, true);
    pointer.Button(1, false);
    pointer.Button(4, true);
    pointer.Button(4, false);
    pointer.MoveTo(620, 440);
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == box && above(); }))
        << "a press on the owner";
    // Keys come to the box once the desktop has given it the focus.
    EXPECT_TRUE(PumpUntil([&] {
      pointer.Key(XK_a, true);
      pointer.Key(XK_a, false);
      return PumpUntil([&] { return !rec.Messages(box, {WM_KEYDOWN}).empty(); }, 300);
    }));
    // Messages come in order: once the box heard a press made after all that, the owner would
    // have heard what was its.
    pointer.MoveTo(300, 250);
    pointer.Button(1, true);
    pointer.Button(1, false);
    EXPECT_TRUE(PumpUntil([&] { return !rec.Messages(box, {WM_LBUTTONUP}).empty(); }));
    EXPECT_EQ(rec.Messages(owner, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE, WM_MOUSEWHEEL,
                                   WM_KEYDOWN, WM_CHAR}),
              std::vector<UINT>{});
    EXPECT_TRUE(above());

    // Enabled again, it hears the pointer.
    EnableWindow(owner, TRUE);
    DestroyWindow(box);
    rec.Take();
    pointer.MoveTo(600, 420);
    pointer.Button(1, true);
    pointer.Button(1, false);
    EXPECT_TRUE(PumpUntil([&] { return !rec.Messages(owner, {WM_LBUTTONUP}).empty(); }));
    DestroyWindow(owner);
  }
  XCloseDisplay(x);
}

// Hit-testing passes over a disabled child window: a press on it is its parent's, at the
// parent's own point, and nothing is brought forward for it.
TEST(GtkHostTest, APressOnADisabledChildGoesToItsParent) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  testsupport::Pointer pointer;
  HWND top = CreateWindowExW(0, RecorderClass(), L"Velnor 父窗口 Parent", WS_POPUP | WS_VISIBLE,
                             300, 520, 300, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  HWND child = CreateWindowExW(0, RecorderClass(), L"禁用 子窗口", WS_CHILD | WS_VISIBLE, 50, 40,
                               120, 80, top, nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  // A window the parent owns, which a press given up for lost would bring forward.
  HWND owned = CreateWindowExW(0, RecorderClass(), L"Owned", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                               700, 520, 160, 100, top, nullptr, nullptr, nullptr);
  ASSERT_NE(owned, nullptr);
  EnableWindow(child, FALSE);
  POINT at{};
  ASSERT_TRUE(PumpUntil([&] { return ShownAt(x, child, at) && at.x == 350 && at.y == 560; }));
  ASSERT_TRUE(PumpUntil([&] { return ShownAt(x, owned, at); }));
  SetForegroundWindow(top);
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == top; }));

  Heard heard;
  heard.Forget();
  pointer.MoveTo(380, 590);  // (30, 30) in the child, (80, 70) in the parent
  pointer.Button(1, true);
  pointer.Button(1, false);
  EXPECT_TRUE(PumpUntil([&] { return heard(top, WM_LBUTTONUP); }));
  const std::vector<wintest::Seen>& seen = heard.Seen();
  const auto down = std::find_if(seen.begin(), seen.end(), [&](const wintest::Seen& m) {
    return m.hwnd == top && m.msg == WM_LBUTTONDOWN;
  });
  ASSERT_NE(down, seen.end());
  EXPECT_EQ(down->lParam, MAKELPARAM(80, 70));
  for (const wintest::Seen& m : seen)
    EXPECT_FALSE(m.hwnd == child && (m.msg == WM_LBUTTONDOWN || m.msg == WM_LBUTTONUP));
  EXPECT_EQ(GetForegroundWindow(), top);
  XCloseDisplay(x);
  DestroyWindow(top);
}

// A window disabled by a modal loop cannot be closed through the window manager either (a
// taskbar's request, the manager's own menu): the close never reaches it, and the box of its
// loop comes forward instead, as the window manager gives it the focus.
TEST(GtkHostTest, AWindowManagersCloseOfADisabledOwnerBringsItsBoxForward) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  SKIP_WITHOUT_WINDOW_MANAGER();
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  const struct {
    const char* how;
    void (*close)(Display*, ::Window);
  } closes[] = {{"a taskbar's request", testsupport::CloseAsTaskbar},
                {"the manager's own", testsupport::DeleteAsWm}};
  auto& rec = Recorder::Instance();
  for (const auto& c : closes) {
    SCOPED_TRACE(c.how);
    HWND owner = CreateWindowExW(0, RecorderClass(), L"Velnor 主窗口 关闭", WS_POPUP | WS_VISIBLE,
                                 100, 100, 500, 350, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    HWND box = CreateWindowExW(0, RecorderClass(), L"警告", WS_POPUP | WS_CAPTION, 200, 180, 240,
                               140, owner, nullptr, nullptr, nullptr);
    ASSERT_NE(box, nullptr);
    HWND other = CreateWindowExW(0, RecorderClass(), L"别的 窗口", WS_POPUP | WS_VISIBLE, 900, 600,
                                 200, 120, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    ShowWindow(box, SW_SHOWNORMAL);
    EnableWindow(owner, FALSE);
    POINT at{};
    ASSERT_TRUE(PumpUntil([&] { return ShownAt(x, box, at) && ShownAt(x, other, at); }));
    // Another window is active, so that only the close can bring the box forward.
    ASSERT_TRUE(wintest::ActivateAsSwitcherUntilForeground(x, other));

    rec.Take();
    c.close(x, win32::GetX11Window(owner));
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == box; }));
    // Closes come in order: once the other window has heard its own, the owner would have too.
    c.close(x, win32::GetX11Window(other));
    EXPECT_TRUE(PumpUntil([&] { return !rec.Messages(other, {WM_SYSCOMMAND}).empty(); }));
    EXPECT_TRUE(IsWindow(owner));
    EXPECT_EQ(rec.Messages(owner, {WM_SYSCOMMAND, WM_CLOSE}), std::vector<UINT>{});

    // Enabled again, the close reaches it.
    EnableWindow(owner, TRUE);
    DestroyWindow(box);
    c.close(x, win32::GetX11Window(owner));
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(owner); }));
    for (HWND w : {owner, other})
      if (IsWindow(w)) DestroyWindow(w);
  }
  XCloseDisplay(x);
}

// Of the windows a disabled owner owns, the one last active takes its place, wherever the
// stacking order puts it: a press on the owner brings it forward, and it alone carries the
// modal hint that has the window manager focus it for the owner.
TEST(GtkHostTest, TheLastActiveOwnedWindowStandsInForItsDisabledOwner) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  SKIP_WITHOUT_WINDOW_MANAGER();
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  if (!testsupport::WmSupports(x, "_NET_WM_STATE_MODAL")) {
    XCloseDisplay(x);
    GTEST_SKIP() << "needs a window manager that takes the modal hint";
  }
  // The hint as the program asks for it: some managers (kwin) keep only the one a window shows
  // with.
  testsupport::WmRequests asked;
  ASSERT_TRUE(asked.ok());
  testsupport::Pointer pointer;
  HWND owner = CreateWindowExW(0, RecorderClass(), L"Velnor 主窗口 Owner", WS_POPUP | WS_VISIBLE,
                               100, 100, 600, 400, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  HWND search = CreateWindowExW(0, RecorderClass(), L"歌词搜索", WS_POPUP | WS_CAPTION, 150, 150,
                                220, 140, owner, nullptr, nullptr, nullptr);
  HWND box = CreateWindowExW(0, RecorderClass(), L"警告", WS_POPUP | WS_CAPTION, 400, 180, 220, 140,
                             owner, nullptr, nullptr, nullptr);
  HWND other = CreateWindowExW(0, RecorderClass(), L"别的 窗口", WS_POPUP | WS_VISIBLE, 900, 600,
                               200, 120, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(search != nullptr && box != nullptr && other != nullptr);
  const auto xid = [](HWND w) { return win32::GetX11Window(w); };
  const auto activate = [&](HWND w) { return wintest::ActivateAsSwitcherUntilForeground(x, w); };
  // Shown without activation, then activated one after the other: a window manager that
  // focuses a window as it maps it would otherwise focus each a second time, and the program,
  // hearing of it late, could take the window's first activation for the one asked.
  ShowWindow(box, SW_SHOWNOACTIVATE);
  ShowWindow(search, SW_SHOWNOACTIVATE);
  POINT at{};
  ASSERT_TRUE(PumpUntil([&] { return ShownAt(x, box, at) && ShownAt(x, search, at); }));
  ASSERT_TRUE(activate(box));
  ASSERT_TRUE(activate(search));
  // The box lies on top of the program's stacking order, the search window was active last.
  SetWindowPos(box, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EnableWindow(owner, FALSE);
  const auto modal = [&](HWND w) {
    return asked.LastStateChange(xid(w), "_NET_WM_STATE_MODAL") == 1;
  };
  EXPECT_TRUE(PumpUntil([&] { return modal(search) && !modal(box); }))
      << "search " << modal(search) << ", box " << modal(box);

  ASSERT_TRUE(activate(other));
  pointer.MoveTo(600, 450);  // the owner's own part
  pointer.Button(1, true);
  pointer.Button(1, false);
  EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == search; }));
  EXPECT_FALSE(modal(box));

  EnableWindow(owner, TRUE);
  EXPECT_TRUE(PumpUntil([&] { return !modal(search) && !modal(box); }));
  XCloseDisplay(x);
  DestroyWindow(other);
  DestroyWindow(owner);
}

// The focus given to another program's window deactivates the program's active window, which
// hears it as on the system: inactive, and its focus gone.
TEST(GtkHostTest, AWindowWhoseFocusGoesToAnotherProgramHearsItIsInactive) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  testsupport::ColourWindow other(900, 300, 120, 90, 0x00FF00, true);
  ASSERT_TRUE(other.ok());
  HWND top = CreateWindowExW(0, RecorderClass(), L"Velnor 焦点 Focus", WS_POPUP | WS_VISIBLE, 100,
                             400, 300, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  // Each focused as a window switcher focuses it, through the window manager, which keeps its
  // own idea of the window it focused (some give the focus back to it when a client sets it
  // elsewhere itself); asked again until it took, as a manager still placing the window may
  // pass over the request.
  const auto focus = [&](::Window w, const std::function<bool()>& taken) {
    return PumpUntil([&] {
      int atX = 0, atY = 0;
      if (testsupport::ShownAt(x, w, atX, atY)) testsupport::ActivateAsSwitcher(x, w);
      return PumpUntil(taken, 300);
    });
  };
  ASSERT_TRUE(focus(win32::GetX11Window(top),
                    [&] { return GetForegroundWindow() == top && GetFocus() == top; }));
  auto& rec = Recorder::Instance();
  rec.Take();
  EXPECT_TRUE(
      focus(other.id(), [] { return GetForegroundWindow() == nullptr && GetFocus() == nullptr; }));
  const auto order = rec.Messages(top, {WM_ACTIVATE, WM_KILLFOCUS});
  EXPECT_EQ(order, (std::vector<UINT>{WM_ACTIVATE, WM_KILLFOCUS}));
  XCloseDisplay(x);
  DestroyWindow(top);
}

// A window hears where each press lands, the right button's as the left's, and the button
// reads as down meanwhile, however soon it is let go.
TEST(GtkHostTest, EveryPressIsHitTestedWithItsButtonDown) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  testsupport::Pointer pointer;
  ASSERT_TRUE(pointer.ok());
  HWND top = CreateWindowExW(0, RecorderClass(), L"Velnor Press", WS_POPUP | WS_VISIBLE, 1000, 600,
                             160, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(d, win32::GetX11Window(top)); }));
  auto& rec = Recorder::Instance();
  int leftDown = 0, rightDown = 0;
  const wintest::ScopedHook hook([&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT&) {
    if (hwnd == top && msg == WM_NCHITTEST) {
      leftDown += GetAsyncKeyState(VK_LBUTTON) < 0 ? 1 : 0;
      rightDown += GetAsyncKeyState(VK_RBUTTON) < 0 ? 1 : 0;
    }
    return false;
  });
  // Active, so that no window manager holds the presses to activate it first, and it has heard
  // the pointer come, wherever the pointer rested before: the presses are then all there is to
  // hear.
  ASSERT_TRUE(wintest::ActivateAsSwitcherUntilForeground(d, top));
  rec.Take();
  pointer.MoveTo(1080, 650);
  ASSERT_TRUE(PumpUntil([&] { return !rec.Messages(top, {WM_MOUSEMOVE}).empty(); }));
  const struct {
    unsigned button;
    UINT up;
    const int* down;
  } presses[] = {{3, WM_RBUTTONUP, &rightDown}, {1, WM_LBUTTONUP, &leftDown}};
  for (const auto& p : presses) {
    rec.Take();
    XTestFakeButtonEvent(d, p.button, True, CurrentTime);
    XTestFakeButtonEvent(d, p.button, False, CurrentTime);
    XFlush(d);
    ASSERT_TRUE(PumpUntil([&] { return !rec.Messages(top, {p.up}).empty(); }));
    EXPECT_EQ(*p.down, 1) << "button " << p.button;
  }
  XCloseDisplay(d);
  DestroyWindow(top);
}

// What a connection of the test's own hears on the display, whichever client it goes to: the
// server time of button releases, and the activations programs ask of the window manager.
class DisplayEar {
 public:
  DisplayEar() : d_(XOpenDisplay(nullptr)) {
    int event = 0, error = 0;
    if (d_ == nullptr || !XQueryExtension(d_, "XInputExtension", &opcode_, &event, &error)) return;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawButtonRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(d_, DefaultRootWindow(d_), &mask, 1);
    // Requests to the window manager go to the root for whoever listens to its children.
    XSelectInput(d_, DefaultRootWindow(d_), SubstructureNotifyMask);
    XSync(d_, False);
  }
  ~DisplayEar() {
    if (d_ != nullptr) XCloseDisplay(d_);
  }
  DisplayEar(const DisplayEar&) = delete;
  DisplayEar& operator=(const DisplayEar&) = delete;
  bool ok() const { return d_ != nullptr && opcode_ != 0; }
  // The time of the next release heard; 0 when none comes.
  Time NextRelease() {
    Time time = 0;
    Hear([&](XEvent& e) {
      if (e.type == GenericEvent && e.xcookie.extension == opcode_ &&
          XGetEventData(d_, &e.xcookie)) {
        if (e.xcookie.evtype == XI_RawButtonRelease)
          time = static_cast<XIRawEvent*>(e.xcookie.data)->time;
        XFreeEventData(d_, &e.xcookie);
      }
      return time != 0;
    });
    return time;
  }
  // The time the next request to activate the window carries (_NET_ACTIVE_WINDOW); -1 when none
  // comes.
  long NextActivation(unsigned long xid) {
    long time = -1;
    const Atom active = XInternAtom(d_, "_NET_ACTIVE_WINDOW", False);
    Hear([&](const XEvent& e) {
      if (e.type == ClientMessage && e.xclient.message_type == active && e.xclient.window == xid)
        time = e.xclient.data.l[1];
      return time != -1;
    });
    return time;
  }

 private:
  // Reads what comes until `heard` takes an event it waited for, or the wait runs out; the
  // program's loop runs meanwhile and sends what it asks of the display.
  void Hear(const std::function<bool(XEvent&)>& heard) {
    bool done = false;
    PumpUntil([&] {
      while (!done && XPending(d_) > 0) {
        XEvent e;
        XNextEvent(d_, &e);
        done = heard(e);
      }
      return done;
    });
  }

  Display* d_;
  int opcode_ = 0;
};

// The user time a window carries for the window manager: _NET_WM_USER_TIME on the window that
// _NET_WM_USER_TIME_WINDOW names, for a window manager that reads it there, else on the window;
// -1 when it carries none.
long UserTime(Display* d, unsigned long xid) {
  const auto cardinal = [&](unsigned long w, const char* name, Atom type, long& value) {
    Atom got = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, type,
                                          &got, &format, &count, &after, &data) == Success &&
                       data != nullptr && format == 32 && count == 1;
    if (found) value = reinterpret_cast<const long*>(data)[0];
    if (data != nullptr) XFree(data);
    return found;
  };
  long holder = 0, time = -1;
  if (cardinal(xid, "_NET_WM_USER_TIME_WINDOW", XA_WINDOW, holder) &&
      cardinal(static_cast<unsigned long>(holder), "_NET_WM_USER_TIME", XA_CARDINAL, time))
    return time;
  return cardinal(xid, "_NET_WM_USER_TIME", XA_CARDINAL, time) ? time : -1;
}

// Two windows of the program side by side, the test hearing on the display meanwhile.
class GtkHostUserTime : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr);
    ASSERT_TRUE(ear_.ok());
    clicked_ = CreateWindowExW(0, RecorderClass(), L"Velnor 点击 Click", WS_POPUP | WS_VISIBLE, 100,
                               100, 200, 150, nullptr, nullptr, nullptr, nullptr);
    other_ = CreateWindowExW(0, RecorderClass(), L"Velnor 其他 Other", WS_POPUP | WS_VISIBLE, 700,
                             100, 200, 150, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(clicked_ && other_);
    POINT at{};
    ASSERT_TRUE(PumpUntil([&] { return ShownAt(x_, clicked_, at) && ShownAt(x_, other_, at); }));
  }
  void TearDown() override {
    DestroyWindow(other_);
    DestroyWindow(clicked_);
    if (x_ != nullptr) XCloseDisplay(x_);
  }
  // Clicks the middle of the window clicked; the release's time.
  Time Click() {
    pointer_.MoveTo(200, 175);
    pointer_.Button(1, true);
    pointer_.Button(1, false);
    return ear_.NextRelease();
  }

  Display* x_ = nullptr;
  DisplayEar ear_;
  testsupport::Pointer pointer_;
  HWND clicked_ = nullptr;
  HWND other_ = nullptr;
};

// A window the program brings forward in answer to a click carries that click's time, which a
// window manager keeping programs from taking the focus unasked compares with the time of the
// window it would take the focus from: a window made visible (and shown again without
// activation, as a window that centres itself does), and another window activated.
TEST_F(GtkHostUserTime, AWindowBroughtForwardInAnswerToAClickCarriesTheClicksTime) {
  const struct {
    const char* what;
    std::function<HWND()> answer;
  } cases[] = {
      {"made visible",
       [] {
         HWND made = CreateWindowExW(0, RecorderClass(), L"Velnor 歌词搜索 Search",
                                     WS_VISIBLE | WS_OVERLAPPEDWINDOW, 400, 400, 300, 200, nullptr,
                                     nullptr, nullptr, nullptr);
         ShowWindow(made, SW_SHOWNOACTIVATE);
         return made;
       }},
      {"activated",
       [&] {
         SetForegroundWindow(other_);
         return other_;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HWND answered = nullptr;
    wintest::ScopedHook hook([&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT&) {
      if (hwnd == clicked_ && msg == WM_LBUTTONUP) answered = c.answer();
      return false;
    });
    ASSERT_TRUE(PumpUntil([&] {
      SetForegroundWindow(clicked_);
      return GetForegroundWindow() == clicked_;
    }));
    const Time click = Click();
    ASSERT_NE(click, 0u);
    ASSERT_TRUE(PumpUntil([&] { return answered != nullptr; }));
    long carried = -1;
    EXPECT_TRUE(PumpUntil([&] {
      carried = UserTime(x_, win32::GetX11Window(answered));
      return carried == static_cast<long>(click);
    })) << "carries "
        << carried << ", the click came at " << click;
    if (answered != other_) DestroyWindow(answered);
  }
}

// A window the program activates on its own before the user's first input to it (the desktop
// lyric coming forward under the pointer) asks the window manager with a time no later than the
// user's next input, never with none: a window manager takes none for the moment it gets to the
// request, which may come after a click the program has yet to answer, and would then keep the
// window answering that click from the focus.
TEST_F(GtkHostUserTime, AWindowActivatedBeforeAnyInputAsksWithATimeBeforeTheNextClick) {
  if (!testsupport::WmSupports(x_, "_NET_ACTIVE_WINDOW"))
    GTEST_SKIP() << "needs a window manager that activates windows on request";
  SetForegroundWindow(other_);
  const long asked = ear_.NextActivation(win32::GetX11Window(other_));
  ASSERT_NE(asked, -1) << "the window manager is asked to activate the window";
  const Time click = Click();
  ASSERT_NE(click, 0u);
  EXPECT_NE(asked, 0) << "asked with no time, which the window manager takes for its own now";
  EXPECT_LE(asked, static_cast<long>(click));
}

}  // namespace
