#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "WindowTestSupport.h"
#include "testsupport/Wait.h"
#include "win32/CommDlg.h"
#include "win32/Folders.h"
#include "win32/Gdi.h"
#include "win32/Input.h"
#include "win32/Menu.h"
#include "win32/Strings.h"

// After our headers: X11's macros must not reach them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include "SwitcherFocus.h"
#include "testsupport/XClients.h"
#include "testsupport/XDisplay.h"
#include "testsupport/XOtherClients.h"

using wintest::PumpUntil;
using wintest::RecorderClass;

namespace {

// A connection of the test's own, as another program (or the user) would act on the display.
class Display_ {
 public:
  Display_() : d_(testsupport::ToleratingVanishedWindows(XOpenDisplay(nullptr))) {}
  ~Display_() {
    if (d_ != nullptr) XCloseDisplay(d_);
  }
  Display* operator*() const { return d_; }
  bool Ok() const { return d_ != nullptr; }

  // Pressed through the shared pointer, which lets go of whatever a failed test left held;
  // after what this connection asked before (a focus change) has reached the display.
  void Key(KeySym sym, bool down) {
    XSync(d_, False);
    input_.Key(sym, down);
  }
  void Button(unsigned button, bool down) {
    XSync(d_, False);
    input_.Button(button, down);
  }

  // A mapped top-level window with that title, or 0.
  ::Window FindMapped(const std::string& title) {
    const Atom netName = XInternAtom(d_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d_, "UTF8_STRING", False);
    for (::Window w : testsupport::ClientWindows(d_)) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(d_, w, &a) || a.map_state != IsViewable) continue;
      Atom type;
      int format;
      unsigned long n, rest;
      unsigned char* name = nullptr;
      bool same = false;
      if (XGetWindowProperty(d_, w, netName, 0, 256, False, utf8, &type, &format, &n, &rest,
                             &name) == Success &&
          name != nullptr) {
        same = title == reinterpret_cast<char*>(name);
        XFree(name);
      }
      if (same) return w;
    }
    return 0;
  }

  void AskToClose(::Window w) { testsupport::DeleteAsWm(d_, w); }

 private:
  Display* d_;
  testsupport::Pointer input_;
};

TEST(GtkDesktopTest, KeysAndButtonsAreReadFromTheDisplay) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  Display_ x;
  ASSERT_TRUE(x.Ok());
  const struct {
    KeySym sym;
    int vk;
  } keys[] = {{XK_Control_L, VK_CONTROL}, {XK_Escape, VK_ESCAPE}, {XK_a, 'A'}, {XK_F5, 0x74}};
  // The buttons are pressed over a window of the test's own: on the bare screen a window
  // manager answers a press itself (a right press opens its menu, which then holds the pointer).
  HWND target = CreateWindowExW(0, RecorderClass(), L"Velnor Keys", WS_POPUP | WS_VISIBLE, 200, 200,
                                200, 150, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(PumpUntil([&] {
    XWarpPointer(*x, None, DefaultRootWindow(*x), 0, 0, 0, 0, 300, 275);
    XSync(*x, False);
    return testsupport::PointerIn(*x, win32::GetX11Window(target));
  }));
  // The state is the server's: a window manager may hold the pointer's events a moment (its
  // click-to-focus grab) before the server counts them.
  const auto down = [](int vk) {
    return testsupport::WaitUntil([vk] { return GetAsyncKeyState(vk) < 0; });
  };
  const auto up = [](int vk) {
    return testsupport::WaitUntil([vk] { return GetAsyncKeyState(vk) == 0; });
  };
  for (const auto& k : keys) {
    EXPECT_TRUE(up(k.vk)) << k.vk;
    x.Key(k.sym, true);
    EXPECT_TRUE(down(k.vk)) << k.vk;
    EXPECT_LT(GetKeyState(k.vk), 0) << k.vk;
    x.Key(k.sym, false);
    EXPECT_TRUE(up(k.vk)) << k.vk;
  }
  for (const auto& [button, vk] : {std::pair{1u, VK_LBUTTON}, std::pair{3u, VK_RBUTTON}}) {
    x.Button(button, true);
    EXPECT_TRUE(down(vk)) << vk;
    x.Button(button, false);
    EXPECT_TRUE(up(vk)) << vk;
  }
  PumpUntil([] { return false; }, 100);
  DestroyWindow(target);
}

// The pointer's picture as the display shows it.
std::vector<unsigned long> ShownCursor(Display* d) {
  XFixesCursorImage* image = XFixesGetCursorImage(d);
  if (image == nullptr) return {};
  std::vector<unsigned long> px(image->pixels,
                                image->pixels + static_cast<size_t>(image->width) * image->height);
  px.push_back(image->width);
  px.push_back(image->height);
  XFree(image);
  return px;
}

TEST(GtkDesktopTest, SetCursorShapesThePointerOverTheWindow) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  Display_ x;
  ASSERT_TRUE(x.Ok());
  int event, error;
  ASSERT_TRUE(XFixesQueryExtension(*x, &event, &error));
  HWND top = CreateWindowExW(0, RecorderClass(), L"Velnor Cursor", WS_POPUP | WS_VISIBLE, 300, 600,
                             160, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  // A window manager maps the window once it has placed it: the pointer is over it only then.
  POINT at{};
  ASSERT_TRUE(PumpUntil([&] {
    XWarpPointer(*x, None, DefaultRootWindow(*x), 0, 0, 0, 0, 380, 650);
    XSync(*x, False);
    return GetCursorPos(&at) && at.x == 380 && testsupport::PointerIn(*x, win32::GetX11Window(top));
  }));
  PumpUntil([] { return false; }, 200);

  // Each shape differs from the one before it: the display is read once it has changed.
  std::vector<std::vector<unsigned long>> shown;
  std::vector<unsigned long> before = ShownCursor(*x);
  for (LPCWSTR name : {IDC_HAND, IDC_IBEAM, IDC_SIZEWE, IDC_HAND}) {
    SetCursor(LoadCursorW(nullptr, name));
    PumpUntil([&] { return ShownCursor(*x) != before; }, 5000);
    shown.push_back(before = ShownCursor(*x));
    ASSERT_FALSE(shown.back().empty());
  }
  EXPECT_NE(shown[0], shown[1]);
  EXPECT_NE(shown[1], shown[2]);
  EXPECT_EQ(shown[0], shown[3]);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  DestroyWindow(top);

  // Moving over a window whose class has a cursor shows that cursor.
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &wintest::Recorder::Proc;
  wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
  wc.lpszClassName = L"VelnorTextArea";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND text = CreateWindowExW(0, L"VelnorTextArea", L"", WS_POPUP | WS_VISIBLE, 300, 600, 160, 100,
                              nullptr, nullptr, nullptr, nullptr);
  int step = 0;
  EXPECT_TRUE(PumpUntil([&] {
    XWarpPointer(*x, None, DefaultRootWindow(*x), 0, 0, 0, 0, 350 + (++step % 5), 640);
    XSync(*x, False);
    PumpUntil([] { return false; }, 40);
    return testsupport::PointerIn(*x, win32::GetX11Window(text)) &&
           GetCursor() == LoadCursorW(nullptr, IDC_IBEAM) && ShownCursor(*x) == shown[1];
  }));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_IBEAM));
  EXPECT_EQ(ShownCursor(*x), shown[1]);
  DestroyWindow(text);
}

// Acts from another thread, as a user would, once `find` sees the window it waits for; when it
// never does, `giveUp` may end what the test waits in, so the test fails rather than hangs.
class WhenShown {
 public:
  WhenShown(std::function<::Window(Display_&)> find, std::function<void(Display_&, ::Window)> act,
            std::function<void()> giveUp = nullptr)
      : thread_([this, find, act, giveUp] {
          Display_ x;
          const auto end = std::chrono::steady_clock::now() + testsupport::kEventLimit;
          while (!stop_ && x.Ok() && std::chrono::steady_clock::now() < end) {
            if (::Window w = find(x)) {
              std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let it settle
              act(x, w);
              seen_ = true;
              return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
          if (!stop_ && giveUp) giveUp();
        }) {}
  WhenShown(const std::string& title, std::function<void(Display_&, ::Window)> act)
      : WhenShown([title](Display_& x) { return x.FindMapped(title); }, std::move(act)) {}
  ~WhenShown() {
    stop_ = true;
    Finish();
  }
  // Waits for the act to end.
  void Finish() {
    if (thread_.joinable()) thread_.join();
  }
  bool Seen() const { return seen_; }

 private:
  std::atomic<bool> stop_{false}, seen_{false};
  std::thread thread_;
};

TEST(GtkDesktopTest, TheChooserShowsAndReportsItsAnswer) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  char folder[] = "/tmp/velnor-chooser-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string file = std::string(folder) + "/pick me.mp3";
  std::fclose(std::fopen(file.c_str(), "wb"));
  const std::wstring wfile(file.begin(), file.end());

  wchar_t buffer[MAX_PATH] = {};
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrFilter = L"Media\0*.MP3\0\0";
  ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST;
  {
    // A dialog of its owner, closed by the window manager's close request: cancelled.
    HWND owner = CreateWindowExW(0, RecorderClass(), L"Velnor Owner", WS_POPUP | WS_VISIBLE, 50, 50,
                                 100, 80, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return win32::GetX11Window(owner) != 0; }));
    ofn.hwndOwner = owner;
    ofn.lpstrTitle = L"Velnor Close";
    ::Window transientFor = 0;
    WhenShown answer("Velnor Close", [&](Display_& x, ::Window w) {
      XGetTransientForHint(*x, w, &transientFor);
      x.AskToClose(w);
    });
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_TRUE(answer.Seen());
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    answer.Finish();
    EXPECT_EQ(transientFor, win32::GetX11Window(owner));
    ofn.hwndOwner = nullptr;
    DestroyWindow(owner);
  }
  {
    // The proposed file confirmed with Return is the pick.
    ofn.lpstrTitle = L"Velnor Pick";
    wcscpy(buffer, wfile.c_str());
    std::atomic<bool> answered{false};
    WhenShown answer("Velnor Pick", [&answered](Display_& x, ::Window w) {
      // Another program's window shown meanwhile may take the focus (a window manager gives it
      // to new windows): the key is pressed again until the dialog answers.
      for (int i = 0; i < 20 && !answered; ++i) {
        XSetInputFocus(*x, w, RevertToParent, CurrentTime);
        x.Key(XK_Return, true);
        x.Key(XK_Return, false);
        testsupport::WaitUntil([&] { return answered.load(); }, 1000, 20);
      }
    });
    EXPECT_TRUE(GetOpenFileNameW(&ofn));
    answered = true;
    answer.Finish();
    EXPECT_TRUE(answer.Seen());
    EXPECT_EQ(std::wstring(buffer), wfile);
    EXPECT_EQ(ofn.nFileExtension, wfile.size() - 3);
  }
  {
    // Off the main thread nobody can be asked: cancelled at once.
    BOOL picked = TRUE;
    std::thread([&] { picked = GetOpenFileNameW(&ofn); }).join();
    EXPECT_FALSE(picked);
  }
  std::remove(file.c_str());
  rmdir(folder);
}

TEST(GtkDesktopTest, TheFolderChooserShowsOnTheDisplay) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  wchar_t name[MAX_PATH] = L"";
  BROWSEINFOW info{};
  info.lpszTitle = L"\u8BF7\u9009\u62E9\u76EE\u5F55\uFF1A";  // the settings' own title
  info.pszDisplayName = name;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_EDITBOX;
  {
    // Closed by the window manager's close request: cancelled.
    WhenShown answer("\xE8\xAF\xB7\xE9\x80\x89\xE6\x8B\xA9\xE7\x9B\xAE\xE5\xBD\x95\xEF\xBC\x9A",
                     [](Display_& x, ::Window w) { x.AskToClose(w); });
    EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);
    EXPECT_TRUE(answer.Seen());
  }
  {
    // Off the main thread nobody can be asked: cancelled at once.
    LPITEMIDLIST chosen = reinterpret_cast<LPITEMIDLIST>(1);
    std::thread([&] { chosen = SHBrowseForFolderW(&info); }).join();
    EXPECT_EQ(chosen, nullptr);
  }
}

// A layered window keyed on black keeps only what it painted in another colour; its alpha
// reaches a compositor, as the opacity property it reads or, in a window whose pixels have an
// alpha of their own (on a compositing desktop), in those pixels.
TEST(GtkDesktopTest, LayeredWindowsGetTheirShapeAndOpacityOnTheDisplay) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  Display_ x;
  ASSERT_TRUE(x.Ok());
  int paints = 0;
  const wintest::ScopedHook hook([&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT&) {
    if (msg != WM_PAINT) return false;
    ++paints;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT all{0, 0, 120, 80}, inner{20, 10, 70, 40};
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0)), white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &all, black);
    FillRect(dc, &inner, white);
    DeleteObject(black);
    DeleteObject(white);
    EndPaint(hwnd, &ps);
    return true;
  });
  HWND top =
      CreateWindowExW(WS_EX_LAYERED, RecorderClass(), L"Velnor Layered", WS_POPUP | WS_VISIBLE, 500,
                      100, 120, 80, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  ASSERT_TRUE(SetLayeredWindowAttributes(top, RGB(0, 0, 0), 200, LWA_COLORKEY | LWA_ALPHA));
  ASSERT_TRUE(PumpUntil([&] { return paints > 0 && win32::GetX11Window(top) != 0; }));
  InvalidateRect(top, nullptr, TRUE);
  UpdateWindow(top);

  // The shape reaches the server with a later paint: read it until it is the drawn one.
  const ::Window xid = win32::GetX11Window(top);
  int minX = 1000, minY = 1000, maxX = 0, maxY = 0;
  long area = 0;
  bool read = false;
  PumpUntil([&] {
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(*x, xid, ShapeBounding, &count, &ordering);
    if (rects == nullptr) return false;
    read = true;
    minX = minY = 1000;
    maxX = maxY = 0;
    area = 0;
    for (int i = 0; i < count; ++i) {
      minX = std::min<int>(minX, rects[i].x);
      minY = std::min<int>(minY, rects[i].y);
      maxX = std::max<int>(maxX, rects[i].x + rects[i].width);
      maxY = std::max<int>(maxY, rects[i].y + rects[i].height);
      area += static_cast<long>(rects[i].width) * rects[i].height;
    }
    XFree(rects);
    return minX == 20 && minY == 10 && maxX == 70 && maxY == 40 && area == 50 * 30;
  });
  ASSERT_TRUE(read);
  EXPECT_EQ(minX, 20);
  EXPECT_EQ(minY, 10);
  EXPECT_EQ(maxX, 70);
  EXPECT_EQ(maxY, 40);
  EXPECT_EQ(area, 50 * 30);

  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(*x, xid, &attributes));
  if (attributes.depth == 32) {
    // The painted part's own alpha, once painted.
    unsigned long alpha = 0;
    EXPECT_TRUE(PumpUntil([&] {
      XImage* image = XGetImage(*x, xid, 40, 20, 1, 1, AllPlanes, ZPixmap);
      if (image == nullptr) return false;
      alpha = (XGetPixel(image, 0, 0) >> 24) & 0xFF;
      XDestroyImage(image);
      return alpha != 0xFF && alpha != 0;
    }));
    EXPECT_NEAR(static_cast<double>(alpha), 200.0, 1.0);
  } else {
    Atom type;
    int format;
    unsigned long n = 0, rest;
    unsigned char* data = nullptr;
    const Atom opacity = XInternAtom(*x, "_NET_WM_WINDOW_OPACITY", False);
    ASSERT_EQ(XGetWindowProperty(*x, xid, opacity, 0, 1, False, XA_CARDINAL, &type, &format, &n,
                                 &rest, &data),
              Success);
    ASSERT_EQ(n, 1u);
    const unsigned long value = *reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFul;
    XFree(data);
    EXPECT_NEAR(static_cast<double>(value) / 0xFFFFFFFFul * 255.0, 200.0, 0.5);
  }

  // Without the key the whole window shows again.
  ASSERT_TRUE(SetLayeredWindowAttributes(top, 0, 255, LWA_ALPHA));
  int count = 0, width = 0;
  PumpUntil([&] {
    int ordering = 0;
    XRectangle* rects = XShapeGetRectangles(*x, xid, ShapeBounding, &count, &ordering);
    if (rects == nullptr) return false;
    width = count > 0 ? rects[0].width : 0;
    XFree(rects);
    return count == 1 && width == 120;
  });
  EXPECT_EQ(count, 1);
  EXPECT_EQ(width, 120);
  DestroyWindow(top);
}

// The tracked menu is a window on the display: the pointer picks its items, and a click on
// another window or the activation of another program dismisses it.
TEST(GtkDesktopTest, AMenuOnTheDisplayAnswersThePointer) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  HWND owner = CreateWindowExW(0, RecorderClass(), L"Velnor Menu", WS_POPUP | WS_VISIBLE, 600, 300,
                               200, 150, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  // On the screen before its menu opens, as a user sees it: a window manager that maps it later
  // raises it over the menu.
  Display_ shown;
  ASSERT_TRUE(shown.Ok());
  ASSERT_TRUE(PumpUntil([&] {
    int x = 0, y = 0;
    return testsupport::ShownAt(*shown, win32::GetX11Window(owner), x, y);
  }));
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 1, L"甲");
  AppendMenuW(menu, MF_STRING, 2, L"乙");
  // Clicked only once the menu holds the pointer: a click before would go to the window under it.
  auto menuWindow = [](Display_& x) -> ::Window {
    HWND popup = FindWindowW(L"#32768", nullptr);
    const ::Window w = popup != nullptr ? win32::GetX11Window(popup) : 0;
    XWindowAttributes a;
    return w != 0 && XGetWindowAttributes(*x, w, &a) && a.map_state == IsViewable &&
                   win32::HoldsInput(popup)
               ? w
               : 0;
  };
  // A menu that never holds the pointer is ended with Escape.
  const auto giveUp = [owner] { PostMessageW(owner, WM_KEYDOWN, VK_ESCAPE, 0); };
  auto click = [](Display_& x, int at, int y) {
    XTestFakeMotionEvent(*x, -1, at, y, CurrentTime);
    XSync(*x, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    x.Button(1, true);
    x.Button(1, false);
  };
  {
    // The second item sits one item height below the first, inside a 1-pixel frame.
    WhenShown user(
        menuWindow, [&](Display_& x, ::Window) { click(x, 630, 310 + 1 + 22 + 8); }, giveUp);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 620, 310, 0, owner, nullptr), 2);
    // The menu may end on the press, while the click is still being made.
    user.Finish();
    EXPECT_TRUE(user.Seen());
  }
  {
    WhenShown user(
        menuWindow, [&](Display_& x, ::Window) { click(x, 780, 430); }, giveUp);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 620, 310, 0, owner, nullptr), 0);
    user.Finish();
    EXPECT_TRUE(user.Seen());
  }
  {
    // A click outside every window of the program (on the bare screen) dismisses it too; if it
    // did not, Escape ends the menu so the test goes on.
    bool closedByClick = false;
    WhenShown user(
        menuWindow,
        [&](Display_& x, ::Window) {
          click(x, 100, 900);
          closedByClick =
              testsupport::WaitUntil([] { return FindWindowW(L"#32768", nullptr) == nullptr; });
          if (!closedByClick) giveUp();
        },
        giveUp);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 620, 310, 0, owner, nullptr), 0);
    user.Finish();
    EXPECT_TRUE(closedByClick);
  }
  {
    // Another program activated without a click (by a window switcher) ends it, and the keys
    // typed next go to that program.
    testsupport::ColourWindow other(900, 700, 160, 120, 0x00FFFF, true);
    ASSERT_TRUE(other.ok());
    // Each through the window manager, which keeps its own idea of the window it focused (some
    // give the focus back to it when a client sets it elsewhere itself); asked again until it
    // took, as a manager may pass over a request. The other program's window first, until the
    // program has heard its window lose the focus: a manager may have focused the new window
    // already, which the program, hearing of it late, would take for the loss of the activation
    // asked for next.
    Display_ focus;
    const auto focused = [&] {
      ::Window w = 0;
      int revert = 0;
      XGetInputFocus(*focus, &w, &revert);
      return w;
    };
    ASSERT_TRUE(PumpUntil([&] {
      testsupport::ActivateAsSwitcher(*focus, other.id());
      return PumpUntil([&] { return focused() == other.id() && GetForegroundWindow() == nullptr; },
                       300);
    }));
    ASSERT_TRUE(wintest::ActivateAsSwitcherUntilForeground(*focus, owner));
    bool closedByActivation = false;
    WhenShown user(
        menuWindow,
        [&](Display_& x, ::Window) {
          closedByActivation = testsupport::WaitUntil([&] {
            testsupport::ActivateAsSwitcher(*x, other.id());
            return testsupport::WaitUntil([] { return FindWindowW(L"#32768", nullptr) == nullptr; },
                                          300);
          });
          if (!closedByActivation) giveUp();
        },
        giveUp);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 620, 310, 0, owner, nullptr), 0);
    user.Finish();
    EXPECT_TRUE(closedByActivation);
    focus.Key(XK_c, true);
    focus.Key(XK_c, false);
    EXPECT_TRUE(other.WaitFor(KeyPress, XK_c));
  }
  EXPECT_EQ(FindWindowW(L"#32768", nullptr), nullptr);
  DestroyMenu(menu);
  DestroyWindow(owner);
}

}  // namespace
