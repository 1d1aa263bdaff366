// Window objects: state and styles, procedures, properties and texts, the update region and
// the surface shown. Hosts show what the window paints; the window files keep the state.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "GdiInternal.h"
#include "MessageQueue.h"
#include "WindowInternal.h"
#include "win32/Error.h"
#include "win32/Gdi.h"
#include "win32/Strings.h"
#include "win32/Thread.h"
#include "win32/ThreadCheck.h"

namespace win32::detail {
namespace {

// The last desktop move asked for, under the window table's lock.
HWND g_moveDrag = nullptr;
// Only the latest request is kept: a second caption press before TakeMoveDragRequest overwrites
// the first.
POINT g_moveDragAt{};

// Copies text into a caller's buffer of `size` characters, cut to fit and zero-terminated;
// returns the characters copied.
size_t CopyToBuffer(const std::wstring& text, LPWSTR out, size_t size) {
  // Callers must pass a size of at least 1, and each caller here checks this first. For "Hello"
  // with size 3, n = 2, the buffer gets "He" plus a zero, and 2 is returned.
  const size_t n = std::min(text.size(), size - 1);
  std::wmemcpy(out, text.data(), n);
  out[n] = 0;
  return n;
}

}  // namespace

DWORD CurrentThreadId() { return GetCurrentThreadId(); }

// On Linux the main thread's kernel thread id equals the process id; every other thread has a
// different one.
bool IsMainThread() { return syscall(SYS_gettid) == getpid(); }

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  // Characters are compared one at a time after towlower, so the comparison is case-insensitive
  // only where towlower maps the characters.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
      return false;
  return true;
}

// The caller holds the window table lock. Every value the host needs is copied into a local first,
// and the lambda uses only those copies. The host is told the window is topmost whenever
// TopmostLocked says so, even if exStyle lacks the bit. A window with no host is left alone.
void ApplyStyleLocked(Window& w) {
  if (!w.host) return;
  const DWORD style = w.style;
  const DWORD exStyle = TopmostLocked(w) ? w.exStyle | WS_EX_TOPMOST : w.exStyle;
  const bool frame = win32::WantsDesktopFrame(w.style, w.ncWindow, w.ncClient);
  const bool files = (w.exStyle & WS_EX_ACCEPTFILES) != 0;
  const bool modal = StandsInForOwnerLocked(w);
  CallHostUnlocked(w, [=](Host& host) {
    host.SetStyle(style, exStyle, frame);
    host.AcceptFiles(files);
    host.SetModal(modal);
  });
}

void InvalidateLocked(Window& w, const RECT* rect, bool erase) {
  // The window rect gives only the size; the client area used here always starts at 0,0.
  RECT client{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
  RECT r = client;
  // The given rect is clipped to the client area. With a 100x50 window, {90,40,200,200} becomes
  // {90,40,100,50}. A rect wholly outside changes nothing, and the erase flag is not set either.
  if (rect != nullptr && !IntersectRect(&r, rect, &client)) return;
  if (IsRectEmpty(&r)) return;
  if (erase) w.eraseWanted = true;
  if (w.hasInvalid) {
    // The update region is a single bounding rect, so two small rects at opposite corners mark the
    // whole box between them.
    UnionRect(&w.invalid, &w.invalid, &r);
  } else {
    w.invalid = r;
    w.hasInvalid = true;
  }
}

Desktop& CurrentDesktop() {
  // The choice is made once, on first use: GTK when DISPLAY is set and not empty, otherwise
  // offscreen. The offscreen desktop is also used when GTK creation gives nothing back. The
  // released object is never freed and lasts until the process ends.
  static Desktop* desktop = [] {
    const char* d = std::getenv("DISPLAY");
    std::unique_ptr<Desktop> chosen;
    if (d != nullptr && *d != 0) chosen = CreateGtkDesktop();
    if (!chosen) chosen = CreateOffscreenDesktop();
    return chosen.release();
  }();
  return *desktop;
}

LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    // The procedure is read under the lock but called after it is released, so a procedure can
    // call back into functions that take the same lock.
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd);
    // Unknown and remote windows get 0, and no procedure is called for them.
    if (w == nullptr || w->remote) return 0;
    proc = w->proc;
  }
  return proc != nullptr ? proc(hwnd, msg, wParam, lParam)
                         : DefWindowProcW(hwnd, msg, wParam, lParam);
}

void ResizeSurface(Window& w) {
  // Negative sizes are clamped to 0. A surface of the same size is kept as it is.
  const int cw = std::max<LONG>(0, w.rect.right - w.rect.left);
  const int ch = std::max<LONG>(0, w.rect.bottom - w.rect.top);
  auto old = w.surface;
  if (old && old->width == cw && old->height == ch) return;
  auto s = std::make_shared<gdi::Bitmap>();
  s->Allocate(cw, ch, 32, true, gdi::PixelStore::kUntouched);
  // A surface nobody was given to draw on is still zero: nothing to keep, and reading it would
  // only fault its pages in (the main window is sized twice before it is ever painted).
  if (old && w.surfaceLent) {
    gdi::PixelLock hold(*old);
    const int rows = std::min(ch, old->height);
    const int bytes = std::min(cw, old->width) * 4;
    // The new surface reads as zero: rows never painted stay unwritten and cost no memory.
    for (int y = 0; y < rows; ++y) {
      const BYTE* from = old->Row(y);
      if (std::any_of(from, from + bytes, [](BYTE b) { return b != 0; }))
        std::memcpy(s->Row(y), from, static_cast<size_t>(bytes));
    }
  }
  // A surface that took over drawn rows keeps counting as drawn on.
  w.surface = std::move(s);
}

bool WindowSurface(HWND hwnd, std::shared_ptr<gdi::Bitmap>& surface, HWND& owner) {
  std::lock_guard lock(WindowsMutex());
  Window* w = FindWindowLocked(hwnd);
  if (w == nullptr || w->remote) return false;
  surface = w->surface;
  owner = hwnd;
  // Lending the surface is what makes a later ResizeSurface keep its pixels.
  if (surface != nullptr) w->surfaceLent = true;
  return surface != nullptr;
}

void PresentWindow(HWND hwnd, const RECT* dirty) {
  // With no dirty rect, a 1<<20 square stands for the whole window, whatever its size.
  const RECT area = dirty != nullptr ? *dirty : RECT{0, 0, 1 << 20, 1 << 20};
  auto present = [hwnd, area] {
    {
      std::lock_guard lock(WindowsMutex());
      // The window is looked up again when present runs, so a window destroyed in between is
      // skipped. ApplyColorKey runs after the lock is released.
      Window* w = FindWindowLocked(hwnd);
      if (w != nullptr) CallHostUnlocked(*w, [area](Host& host) { host.Present(area); });
    }
    ApplyColorKey(hwnd);
  };
  DWORD tid;
  // A window with no known owner thread is not presented.
  if (!OwnerThread(hwnd, tid)) return;
  // A painter on another thread (a video preview) never waits for the window's thread.
  if (tid == CurrentThreadId())
    present();
  else
    PostCall(tid, present);
}

}  // namespace win32::detail

using namespace win32::detail;

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Same fallback as CallProc, but without a window lookup, so a caller can chain to any procedure
  // it saved.
  return proc != nullptr ? proc(hwnd, msg, wParam, lParam)
                         : DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are masked off, as the SC_ codes require.
      switch (wParam & 0xFFF0u) {
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          // Restoring also brings the window to the foreground.
          SetForegroundWindow(hwnd);
          return 0;
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          return 0;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_MAXIMIZE);
          return 0;
        case SC_CLOSE:
          // SC_CLOSE goes through WM_CLOSE, so a procedure can refuse; by default WM_CLOSE
          // destroys the window.
          SendMessageW(hwnd, WM_CLOSE, 0, 0);
          return 0;
        default:
          return 0;
      }
    case WM_NCCALCSIZE: {
      // A nonzero wParam means lParam points to NCCALCSIZE_PARAMS, and its first rect is used.
      // Otherwise lParam is a plain RECT. Either way, the proposed rect is replaced by the default
      // client area for the current style.
      RECT* r = wParam != 0 ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]
                            : reinterpret_cast<RECT*>(lParam);
      if (r != nullptr)
        *r = DefaultClientArea(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), *r);
      return 0;
    }
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_NCLBUTTONDOWN: {
      if (wParam != HTCAPTION) return 0;
      // Each word is cast to SHORT so that negative coordinates keep their sign: 0xFFF6 becomes
      // -10.
      const POINT at{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                     static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
      std::lock_guard lock(WindowsMutex());
      Window* w = FindWindowLocked(hwnd);
      // Only top-level windows record a move; child windows and unknown windows ignore the press.
      if (w == nullptr || (w->style & WS_CHILD)) return 0;
      g_moveDrag = hwnd;
      g_moveDragAt = at;
      CallHostUnlocked(*w, [at](Host& host) { host.BeginMoveDrag(at); });
      return 0;
    }
    case WM_SETCURSOR: {
      // A child's parent decides first; then the class cursor shows over the client area.
      HWND parent = nullptr;
      HCURSOR cursor = nullptr;
      {
        std::lock_guard lock(WindowsMutex());
        Window* w = FindWindowLocked(hwnd);
        if (w == nullptr) return FALSE;
        if (w->style & WS_CHILD) parent = w->parent;
        cursor = w->cls.hCursor;
      }
      // The parent gets the first say. A nonzero reply ends the chain without changing the cursor
      // here.
      if (parent != nullptr && SendMessageW(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      // The class cursor is set only when the hit-test code in the low word of lParam is HTCLIENT.
      if (LOWORD(static_cast<DWORD_PTR>(lParam)) != HTCLIENT || cursor == nullptr) return FALSE;
      SetCursor(cursor);
      return TRUE;
    }
    case WM_NCACTIVATE:
      return TRUE;
    case WM_MOUSEACTIVATE:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // A window that draws nothing still goes through BeginPaint and EndPaint, so their effect on
      // the update region happens anyway.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      // The class's brush fills the client area; without one nothing is erased.
      HBRUSH brush = nullptr;
      RECT client{};
      {
        std::lock_guard lock(WindowsMutex());
        Window* w = FindWindowLocked(hwnd);
        if (w == nullptr) return 0;
        brush = w->cls.hbrBackground;
        client = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
      }
      // wParam is the DC to fill; a zero DC erases nothing.
      if (brush == nullptr || wParam == 0) return 0;
      return FillRect(reinterpret_cast<HDC>(wParam), &client, brush) != 0 ? 1 : 0;
    }
    case WM_SETTEXT: {
      std::wstring text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
      std::wstring cls;
      bool top = false;
      {
        std::lock_guard lock(WindowsMutex());
        Window* w = FindWindowLocked(hwnd);
        if (w == nullptr) return FALSE;
        w->title = text;
        CallHostUnlocked(*w, [text](Host& host) { host.SetTitle(text); });
        cls = w->className;
        // Only top-level windows that have finished creation are published. This is done after the
        // lock is released.
        top = !(w->style & WS_CHILD) && w->created;
      }
      if (top) DirectoryPublish(hwnd, cls, text);
      return TRUE;
    }
    case WM_GETTEXT: {
      std::lock_guard lock(WindowsMutex());
      Window* w = FindWindowLocked(hwnd);
      auto* out = reinterpret_cast<LPWSTR>(lParam);
      // wParam is the buffer size in characters and includes room for the terminating zero.
      if (w == nullptr || out == nullptr || wParam == 0) return 0;
      return static_cast<LRESULT>(CopyToBuffer(w->title, out, wParam));
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard lock(WindowsMutex());
      Window* w = FindWindowLocked(hwnd);
      return w != nullptr ? static_cast<LRESULT>(w->title.size()) : 0;
    }
    case WM_WINDOWPOSCHANGED: {
      const auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (wp == nullptr) return 0;
      if (!(wp->flags & SWP_NOMOVE))
        CallProc(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(wp->x), static_cast<WORD>(wp->y)));
      if (!(wp->flags & SWP_NOSIZE))
        CallProc(hwnd, WM_SIZE, IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 MAKELPARAM(static_cast<WORD>(wp->cx), static_cast<WORD>(wp->cy)));
      return 0;
    }
    default:
      return 0;
  }
}

BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard lock(WindowsMutex());
  // Another program's top-level window, as last seen.
  if (const Window* w = FindWindowLocked(hwnd); w != nullptr && w->foreignX != 0)
    return w->visible ? TRUE : FALSE;
  // Visible itself and every window it lies in, up to its top-level window.
  const Window* stop = FindInParentsLocked(
      hwnd, [](const Window& w) { return !w.visible || !(w.style & WS_CHILD); });
  // The walk stops at the first hidden window or the first top-level window. The result is TRUE
  // only if that window is a visible top-level one, so a hidden parent anywhere on the chain makes
  // the child invisible.
  return stop != nullptr && stop->visible && !(stop->style & WS_CHILD) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  std::lock_guard lock(WindowsMutex());
  Window* w = FindWindowLocked(hwnd);
  return w != nullptr && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  std::lock_guard lock(WindowsMutex());
  Window* w = FindWindowLocked(hwnd);
  return w != nullptr && w->iconic ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  std::lock_guard lock(WindowsMutex());
  Window* w = FindWindowLocked(hwnd);
  return w != nullptr && w->zoomed ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = LookupWindowLocked(hwnd);
    if (w == nullptr || w->remote) return FALSE;
    // The return value is the previous state: TRUE means the window was disabled before.
    wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable)
      w->style &= ~static_cast<DWORD>(WS_DISABLED);
    else
      w->style |= WS_DISABLED;
  }
  // When the state does not change, owned windows are not restyled and no WM_ENABLE is sent.
  if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
  {
    std::lock_guard lock(WindowsMutex());
    ApplyOwnedStyleLocked(hwnd);
  }
  // WM_ENABLE is sent with no lock held, after owned windows have taken the new state.
  SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  std::lock_guard lock(WindowsMutex());
  Window* w = LookupWindowLocked(hwnd);
  if (w == nullptr || w->remote) return 0;
  switch (index) {
    case GWL_STYLE:
      // Styles are sign-extended through LONG: a style with bit 31 set reads back as a negative
      // value.
      return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA:
      return w->userData;
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_ID:
      return w->id;
    default:
      // An unknown index also returns 0, which looks the same as a stored 0 unless the last error
      // is checked.
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  if (!win32::CheckWindowThread(hwnd, "SetWindowLongPtrW")) return 0;
  std::lock_guard lock(WindowsMutex());
  Window* w = LookupWindowLocked(hwnd);
  if (w == nullptr || w->remote) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWL_STYLE: {
      old = static_cast<LONG>(w->style);
      // The visible, minimized and maximized bits cannot be changed here. They are carried over
      // from the current style, whatever the value passed.
      const DWORD keep = w->style & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
      w->style = (static_cast<DWORD>(value) &
                  ~static_cast<DWORD>(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE)) |
                 keep;
      ApplyStyleLocked(*w);
      break;
    }
    case GWL_EXSTYLE:
      old = static_cast<LONG>(w->exStyle);
      w->exStyle = static_cast<DWORD>(value);
      ApplyStyleLocked(*w);
      // A change to the topmost bit is passed on to the windows this one owns.
      if ((static_cast<DWORD>(old) ^ w->exStyle) & WS_EX_TOPMOST) ApplyOwnedStyleLocked(hwnd);
      break;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      break;
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
  return old;
}

LONG GetWindowLongW(HWND hwnd, int index) {
  // The 64-bit result is cut to 32 bits, so pointer-sized values such as procedures and user data
  // lose their high half through these two calls.
  return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = LookupWindowLocked(hwnd);
    if (w == nullptr || w->remote) return FALSE;
  }
  // Going through SendMessageW lets a replaced procedure see WM_SETTEXT. A null text becomes an
  // empty one, and the result is whatever the procedure returns.
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : L""))
             ? TRUE
             : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount) {
  std::lock_guard lock(WindowsMutex());
  Window* w = LookupWindowLocked(hwnd);
  if (w == nullptr || text == nullptr || maxCount <= 0) return 0;
  // maxCount includes the terminating zero; the count returned does not.
  return static_cast<int>(CopyToBuffer(w->title, text, static_cast<size_t>(maxCount)));
}

int GetClassNameW(HWND hwnd, LPWSTR className, int maxCount) {
  std::lock_guard lock(WindowsMutex());
  Window* w = LookupWindowLocked(hwnd);
  if (w == nullptr || className == nullptr || maxCount <= 0) return 0;
  return static_cast<int>(CopyToBuffer(w->className, className, static_cast<size_t>(maxCount)));
}

BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) {
  std::lock_guard lock(WindowsMutex());
  Window* w = LookupWindowLocked(hwnd);
  if (w == nullptr || w->remote || name == nullptr) return FALSE;
  // Names are stored lowercased, so lookups ignore case. Setting an existing name replaces its
  // value.
  w->props[LowerName(name)] = data;
  return TRUE;
}

HANDLE GetPropW(HWND hwnd, LPCWSTR name) {
  std::lock_guard lock(WindowsMutex());
  Window* w = FindWindowLocked(hwnd);
  if (w == nullptr || name == nullptr) return nullptr;
  auto it = w->props.find(LowerName(name));
  // A null result means either no such property or a stored null value.
  return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropW(HWND hwnd, LPCWSTR name) {
  std::lock_guard lock(WindowsMutex());
  Window* w = FindWindowLocked(hwnd);
  if (w == nullptr || name == nullptr) return nullptr;
  auto it = w->props.find(LowerName(name));
  if (it == w->props.end()) return nullptr;
  HANDLE h = it->second;
  w->props.erase(it);
  return h;
}

HWND win32::TakeMoveDragRequest(POINT* at) {
  std::lock_guard lock(WindowsMutex());
  const HWND hwnd = g_moveDrag;
  // The point is written even when no request is waiting; the null return is what tells the caller
  // there was none.
  if (at != nullptr) *at = g_moveDragAt;
  g_moveDrag = nullptr;
  return hwnd;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  DWORD tid = 0;
  {
    std::lock_guard lock(WindowsMutex());
    // With no window given, the whole client area of every local window is marked, and no thread
    // is woken.
    if (hwnd == nullptr) {
      for (auto& [h, w] : WindowTableLocked())
        if (!w->remote) InvalidateLocked(*w, nullptr, erase != FALSE);
      return TRUE;
    }
    Window* w = LookupWindowLocked(hwnd);
    if (w == nullptr || w->remote) return FALSE;
    InvalidateLocked(*w, rect, erase != FALSE);
    tid = w->threadId;
  }
  // The owner thread is woken so that it sees the new update region.
  WakeThread(tid);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  std::lock_guard lock(WindowsMutex());
  Window* w = LookupWindowLocked(hwnd);
  if (w == nullptr || w->remote) return FALSE;
  if (rect == nullptr) {
    // With a null rect the whole region is cleared. A rect that covers only part of it keeps all
    // of it: invalid {0,0,100,100} validated with {0,0,50,100} stays invalid.
    w->hasInvalid = false;
  } else if (w->hasInvalid) {
    // Only whole covering validations clear the update region; partial ones keep it.
    RECT both;
    if (IntersectRect(&both, rect, &w->invalid) && SameRect(both, w->invalid))
      w->hasInvalid = false;
  }
  // Once nothing is invalid, the pending erase is dropped too.
  if (!w->hasInvalid) w->eraseWanted = false;
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  std::lock_guard lock(WindowsMutex());
  Window* w = FindWindowLocked(hwnd);
  if (w == nullptr || !w->hasInvalid) {
    // When there is nothing to paint, the caller's rect is set to empty rather than left
    // unchanged.
    if (rect != nullptr) *rect = RECT{0, 0, 0, 0};
    return FALSE;
  }
  if (rect != nullptr) *rect = w->invalid;
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  bool invalid;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = LookupWindowLocked(hwnd);
    if (w == nullptr || w->remote) return FALSE;
    // Only the window's own visible flag is checked, not its parents'. The WM_PAINT is sent
    // synchronously, not queued.
    invalid = w->hasInvalid && w->visible;
  }
  if (invalid) SendMessageW(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  // Only a null argument fails; nothing is set up.
  return init != nullptr ? TRUE : FALSE;
}

namespace win32 {

// The first call may be the one that chooses the desktop.
bool IsHeadless() { return !detail::CurrentDesktop().HasDisplay(); }

bool WantsDesktopFrame(DWORD style, const RECT& window, const RECT& client) {
  // WS_CAPTION holds two bits, and both must be set. The client area must also start below the
  // window's top, which leaves room for a title.
  return !(style & WS_CHILD) && (style & WS_CAPTION) == WS_CAPTION && client.top > window.top;
}

bool HasDesktopFrame(HWND hwnd) {
  std::lock_guard lock(detail::WindowsMutex());
  detail::Window* w = detail::FindWindowLocked(hwnd);
  return w != nullptr && !w->remote && WantsDesktopFrame(w->style, w->ncWindow, w->ncClient);
}

unsigned long GetX11Window(HWND hwnd) {
  std::lock_guard lock(detail::WindowsMutex());
  detail::Window* w = detail::FindWindowLocked(hwnd);
  // Returns 0 for an unknown window or a window with no host.
  return w != nullptr && w->host ? w->host->NativeWindow() : 0;
}

}  // namespace win32
