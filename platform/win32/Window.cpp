// Window objects: state, procedures, activation and focus, properties and texts, and the
// update region. Hosts show what the window paints; the window files keep the state.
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

HWND g_foreground = nullptr;
// The last desktop move asked for, under the window table's lock.
HWND g_moveDrag = nullptr;
POINT g_moveDragAt{};
thread_local HWND t_focus = nullptr;
thread_local HWND t_active = nullptr;

// Copies text into a caller's buffer of `size` characters, cut to fit and zero-terminated;
// returns the characters copied.
size_t CopyToBuffer(const std::wstring& text, LPWSTR out, size_t size) {
  const size_t n = std::min(text.size(), size - 1);
  std::wmemcpy(out, text.data(), n);
  out[n] = 0;
  return n;
}

}  // namespace

DWORD CurrentThreadId() { return GetCurrentThreadId(); }

bool IsMainThread() { return syscall(SYS_gettid) == getpid(); }

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
      return false;
  return true;
}

namespace {

// Topmost itself or owned by a topmost window: an owned window always shows above its owner.
bool TopmostLocked(const Window& w) {
  for (const Window* o = &w; o != nullptr && !o->remote; o = FindWindowLocked(o->owner))
    if (o->exStyle & WS_EX_TOPMOST) return true;
  return false;
}

}  // namespace

void ApplyStyleLocked(Window& w) {
  if (!w.host) return;
  const DWORD exStyle = TopmostLocked(w) ? w.exStyle | WS_EX_TOPMOST : w.exStyle;
  w.host->SetStyle(w.style, exStyle, win32::WantsDesktopFrame(w.style, w.ncWindow, w.ncClient));
  w.host->AcceptFiles((w.exStyle & WS_EX_ACCEPTFILES) != 0);
  const Window* owner = FindWindowLocked(w.owner);
  w.host->SetOwnerDisabled(owner != nullptr && !owner->remote && (owner->style & WS_DISABLED));
}

void ApplyOwnedStyleLocked(HWND owner) {
  for (HWND o : OwnedWindowsLocked(owner)) {
    if (Window* w = FindWindowLocked(o)) {
      ApplyStyleLocked(*w);
      ApplyOwnedStyleLocked(o);
    }
  }
}

std::vector<HWND> OwnedWindowsLocked(HWND owner) {
  std::vector<HWND> owned;
  if (owner == nullptr) return owned;
  const std::vector<HWND>& tops = TopLevelListLocked();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    const Window* w = FindWindowLocked(*it);
    if (w != nullptr && !w->remote && w->owner == owner) owned.push_back(*it);
  }
  return owned;
}

void InvalidateLocked(Window& w, const RECT* rect, bool erase) {
  RECT client{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
  RECT r = client;
  if (rect != nullptr && !IntersectRect(&r, rect, &client)) return;
  if (IsRectEmpty(&r)) return;
  if (erase) w.eraseWanted = true;
  if (w.hasInvalid) {
    UnionRect(&w.invalid, &w.invalid, &r);
  } else {
    w.invalid = r;
    w.hasInvalid = true;
  }
}

namespace {

// Whether `inner` is `outer` or lies within it.
bool WithinLocked(HWND inner, HWND outer) {
  for (Window* w = FindWindowLocked(inner); w != nullptr && !w->remote;
       w = (w->style & WS_CHILD) ? FindWindowLocked(w->parent) : nullptr)
    if (w->hwnd == outer) return true;
  return false;
}

Host* PopupHostLocked(HWND hwnd) {
  Window* w = FindWindowLocked(hwnd);
  return w != nullptr && !w->remote && w->host && w->host->IsProgramPopup() ? w->host.get()
                                                                            : nullptr;
}

// The top-level window of a window of the program; null for a window of another.
Window* TopLevelLocked(HWND hwnd) {
  Window* w = FindWindowLocked(hwnd);
  while (w != nullptr && (w->style & WS_CHILD)) w = FindWindowLocked(w->parent);
  return w != nullptr && !w->remote ? w : nullptr;
}

HWND EnabledOwnedLocked(HWND top) {
  const std::vector<HWND> owned = OwnedWindowsLocked(top);
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
    const Window* o = FindWindowLocked(*it);
    // Menus and tooltips stand for nobody.
    if (o == nullptr || !o->visible || o->destroying || IsTransientPopup(o->style, o->exStyle, top))
      continue;
    if (!(o->style & WS_DISABLED)) return o->hwnd;
    if (HWND deeper = EnabledOwnedLocked(o->hwnd)) return deeper;
  }
  return nullptr;
}

// The popup's nearest visible owner, which the desktop still counts as focused.
HWND VisibleOwnerLocked(HWND popup) {
  Window* w = FindWindowLocked(popup);
  do {
    w = w != nullptr ? FindWindowLocked(w->owner) : nullptr;
  } while (w != nullptr && (!w->visible || w->remote));
  return w != nullptr ? w->hwnd : nullptr;
}

}  // namespace

bool IsTransientPopup(DWORD style, DWORD exStyle, HWND owner) {
  return !(style & WS_CHILD) && (style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION &&
         ((exStyle & WS_EX_NOACTIVATE) || (owner != nullptr && (exStyle & WS_EX_TOOLWINDOW)));
}

void SetActivation(HWND hwnd) {
  HWND old;
  bool focusLost = false;
  {
    std::lock_guard lock(WindowsMutex());
    old = g_foreground;
    if (old == hwnd) return;
    g_foreground = hwnd;
    focusLost =
        hwnd == nullptr && t_focus != nullptr && old != nullptr && WithinLocked(t_focus, old);
  }
  // The window that was active hears it first, then the focus moves, as on the system; one of
  // another thread hears it on its own. A menu its thread tracks ends with the activation.
  const auto deactivate = [old, hwnd] {
    if (!IsWindow(old)) return;
    EndTrackedMenu();
    CallProc(old, WM_NCACTIVATE, FALSE, 0);
    CallProc(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
  };
  if (old != nullptr && IsWindow(old)) {
    const DWORD oldThread = GetWindowThreadProcessId(old, nullptr);
    if (oldThread == CurrentThreadId())
      deactivate();
    else
      PostCall(oldThread, deactivate);
  }
  if (hwnd != nullptr) KeepKeysWithProgram(hwnd);
  // The focus leaves with the activation, and comes with it to a window that does not hold it.
  if (focusLost) SetFocus(nullptr);
  if (hwnd != nullptr) {
    t_active = hwnd;
    CallProc(hwnd, WM_NCACTIVATE, TRUE, 0);
    CallProc(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    bool take = false;
    {
      std::lock_guard lock(WindowsMutex());
      take = g_foreground == hwnd && !IsIconic(hwnd) &&
             (t_focus == nullptr || !WithinLocked(t_focus, hwnd));
    }
    if (take) SetFocus(hwnd);
  }
}

bool IsWithin(HWND inner, HWND outer) {
  std::lock_guard lock(WindowsMutex());
  return WithinLocked(inner, outer);
}

HWND ActivePopup() {
  std::lock_guard lock(WindowsMutex());
  return g_foreground != nullptr && PopupHostLocked(g_foreground) != nullptr ? g_foreground
                                                                             : nullptr;
}

void DismissActivePopup(HWND pressed) {
  HWND to = nullptr;
  {
    std::lock_guard lock(WindowsMutex());
    const HWND popup = g_foreground;
    if (popup == nullptr || PopupHostLocked(popup) == nullptr) return;
    // Elsewhere: back to the owner, for want of the window that was pressed.
    Window* top = TopLevelLocked(pressed);
    to = top != nullptr ? top->hwnd : VisibleOwnerLocked(popup);
  }
  SetActivation(to);
}

void KeepKeysWithProgram(HWND hwnd) {
  std::lock_guard lock(WindowsMutex());
  Window* w = TopLevelLocked(hwnd);
  if (w != nullptr && w->host && !w->host->ReportsActivation())
    w = FindWindowLocked(VisibleOwnerLocked(w->hwnd));
  if (w != nullptr && w->host && w->host->ReportsActivation()) w->host->TakeFocusIfUnset();
}

bool InputBlocked(HWND hwnd) {
  std::lock_guard lock(WindowsMutex());
  for (Window* w = FindWindowLocked(hwnd); w != nullptr && !w->remote;
       w = (w->style & WS_CHILD) ? FindWindowLocked(w->parent) : nullptr)
    if (w->style & WS_DISABLED) return true;
  return false;
}

HWND EnabledOwnedWindow(HWND hwnd) {
  std::lock_guard lock(WindowsMutex());
  Window* top = TopLevelLocked(hwnd);
  return top != nullptr ? EnabledOwnedLocked(top->hwnd) : nullptr;
}

void PopupClosing(HWND popup) {
  HWND to = nullptr;
  {
    std::lock_guard lock(WindowsMutex());
    if (g_foreground != popup || PopupHostLocked(popup) == nullptr) return;
    to = VisibleOwnerLocked(popup);
  }
  SetActivation(to);
}

void ForgetWindow(HWND hwnd) {
  {
    std::lock_guard lock(WindowsMutex());
    if (g_foreground == hwnd) g_foreground = nullptr;
  }
  if (t_focus == hwnd) t_focus = nullptr;
  if (t_active == hwnd) t_active = nullptr;
}

Desktop& CurrentDesktop() {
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
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd);
    if (w == nullptr || w->remote) return 0;
    proc = w->proc;
  }
  return proc != nullptr ? proc(hwnd, msg, wParam, lParam)
                         : DefWindowProcW(hwnd, msg, wParam, lParam);
}

void ResizeSurface(Window& w) {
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
  if (surface != nullptr) w->surfaceLent = true;
  return surface != nullptr;
}

void PresentWindow(HWND hwnd, const RECT* dirty) {
  const RECT area = dirty != nullptr ? *dirty : RECT{0, 0, 1 << 20, 1 << 20};
  auto present = [hwnd, area] {
    {
      std::lock_guard lock(WindowsMutex());
      Window* w = FindWindowLocked(hwnd);
      if (w != nullptr && w->host) w->host->Present(area);
    }
    ApplyColorKey(hwnd);
  };
  DWORD tid;
  if (!OwnerThread(hwnd, tid)) return;
  // A painter on another thread (a video preview) never waits for the window's thread.
  if (tid == CurrentThreadId())
    present();
  else
    PostCall(tid, present);
}

// Called by the GTK host when its window gains or loses the focus.
void HostActivated(HWND hwnd, bool active, bool leftProgram) {
  if (active) {
    // A disabled window never becomes active: the window its modal loop shows takes its place.
    if (InputBlocked(hwnd)) {
      if (HWND instead = EnabledOwnedWindow(hwnd)) SetForegroundWindow(instead);
      return;
    }
    // The desktop's focus coming (late) to the owner of the active popup leaves the popup
    // active: for the desktop the owner stands for the program, the popup being unknown to it.
    {
      std::lock_guard lock(WindowsMutex());
      if (g_foreground != nullptr && PopupHostLocked(g_foreground) != nullptr)
        for (Window* w = FindWindowLocked(g_foreground); w != nullptr;
             w = FindWindowLocked(w->owner))
          if (w->owner == hwnd) return;
    }
    SetActivation(hwnd);
    return;
  }
  // The desktop gave the focus to another program: the window hears it is no longer active, and
  // so does a popup of the program that was active, whatever took the focus (a click, a window
  // switcher, a program activating its own window).
  bool was = false;
  {
    std::lock_guard lock(WindowsMutex());
    was = g_foreground == hwnd;
  }
  if (was || leftProgram) SetActivation(nullptr);
}

void HostPointerCrossed(HWND hwnd, bool inside) {
  bool post = false;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd);
    if (w == nullptr) return;
    w->pointer = inside ? 1 : -1;
    post = !inside && w->trackLeave;
    if (post) w->trackLeave = false;
  }
  if (post) PostMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
}

}  // namespace win32::detail

using namespace win32::detail;

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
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
      switch (wParam & 0xFFF0u) {
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          SetForegroundWindow(hwnd);
          return 0;
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          return 0;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_MAXIMIZE);
          return 0;
        case SC_CLOSE:
          SendMessageW(hwnd, WM_CLOSE, 0, 0);
          return 0;
        default:
          return 0;
      }
    case WM_NCCALCSIZE: {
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
      const POINT at{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                     static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
      std::lock_guard lock(WindowsMutex());
      Window* w = FindWindowLocked(hwnd);
      if (w == nullptr || (w->style & WS_CHILD)) return 0;
      g_moveDrag = hwnd;
      g_moveDragAt = at;
      if (w->host) w->host->BeginMoveDrag(at);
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
      if (parent != nullptr && SendMessageW(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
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
        if (w->host) w->host->SetTitle(text);
        cls = w->className;
        top = !(w->style & WS_CHILD) && w->created;
      }
      if (top) DirectoryPublish(hwnd, cls, text);
      return TRUE;
    }
    case WM_GETTEXT: {
      std::lock_guard lock(WindowsMutex());
      Window* w = FindWindowLocked(hwnd);
      auto* out = reinterpret_cast<LPWSTR>(lParam);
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
  for (Window* w = FindWindowLocked(hwnd); w != nullptr;) {
    if (w->foreignX != 0) return w->visible ? TRUE : FALSE;
    if (w->remote || !w->visible) return FALSE;
    if (!(w->style & WS_CHILD)) return TRUE;
    w = FindWindowLocked(w->parent);
  }
  return FALSE;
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
    wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable)
      w->style &= ~static_cast<DWORD>(WS_DISABLED);
    else
      w->style |= WS_DISABLED;
  }
  if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
  {
    std::lock_guard lock(WindowsMutex());
    ApplyOwnedStyleLocked(hwnd);
  }
  SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  std::lock_guard lock(WindowsMutex());
  Window* w = LookupWindowLocked(hwnd);
  if (w == nullptr || w->remote) return 0;
  switch (index) {
    case GWL_STYLE:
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
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : L""))
             ? TRUE
             : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount) {
  std::lock_guard lock(WindowsMutex());
  Window* w = LookupWindowLocked(hwnd);
  if (w == nullptr || text == nullptr || maxCount <= 0) return 0;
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
  w->props[LowerName(name)] = data;
  return TRUE;
}

HANDLE GetPropW(HWND hwnd, LPCWSTR name) {
  std::lock_guard lock(WindowsMutex());
  Window* w = FindWindowLocked(hwnd);
  if (w == nullptr || name == nullptr) return nullptr;
  auto it = w->props.find(LowerName(name));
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

BOOL SetForegroundWindow(HWND hwnd) {
  DWORD owner;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = LookupWindowLocked(hwnd);
    if (w == nullptr) return FALSE;
    if (w->remote) return DirectoryActivate(*w) ? TRUE : FALSE;
    owner = w->threadId;
  }
  // Queued outside the table's lock: waking a thread takes the wait lock.
  if (owner != CurrentThreadId())
    return PostCall(owner, [hwnd] { SetForegroundWindow(hwnd); }) ? TRUE : FALSE;
  bool reportsActivation = true;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd);
    if (w == nullptr) return FALSE;
    reportsActivation = w->host && w->host->ReportsActivation();
    if (w->host) w->host->Activate();
    RemoveFromList(TopLevelListLocked(), hwnd);
    if (!(w->style & WS_CHILD)) TopLevelListLocked().insert(TopLevelListLocked().begin(), hwnd);
  }
  if (!reportsActivation) SetActivation(hwnd);
  return TRUE;
}

HWND win32::TakeMoveDragRequest(POINT* at) {
  std::lock_guard lock(WindowsMutex());
  const HWND hwnd = g_moveDrag;
  if (at != nullptr) *at = g_moveDragAt;
  g_moveDrag = nullptr;
  return hwnd;
}

bool win32::HoldsInput(HWND hwnd) {
  std::lock_guard lock(WindowsMutex());
  const Window* w = FindWindowLocked(hwnd);
  return w != nullptr && w->host && w->host->HoldsInput();
}

HWND GetForegroundWindow() {
  std::lock_guard lock(WindowsMutex());
  return g_foreground;
}

HWND GetActiveWindow() { return t_active; }

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track) {
  if (track == nullptr || track->cbSize != sizeof(TRACKMOUSEEVENT) ||
      (track->dwFlags & ~static_cast<DWORD>(TME_LEAVE | TME_CANCEL)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!win32::CheckWindowThread(track->hwndTrack, "TrackMouseEvent")) return FALSE;
  bool leftAlready = false;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = LookupWindowLocked(track->hwndTrack);
    if (w == nullptr || w->remote) return FALSE;
    if (!(track->dwFlags & TME_LEAVE)) return TRUE;
    if (track->dwFlags & TME_CANCEL) {
      w->trackLeave = false;
      return TRUE;
    }
    leftAlready = w->pointer < 0;
    w->trackLeave = !leftAlready;
  }
  if (leftAlready) PostMessageW(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
  return TRUE;
}

HWND SetFocus(HWND hwnd) {
  if (hwnd != nullptr && !win32::CheckWindowThread(hwnd, "SetFocus")) return nullptr;
  HWND old = t_focus;
  if (old == hwnd) return old;
  if (hwnd != nullptr && !IsWindow(hwnd)) return nullptr;
  t_focus = hwnd;
  if (old != nullptr && IsWindow(old))
    CallProc(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd != nullptr) CallProc(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() { return t_focus; }

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  DWORD tid = 0;
  {
    std::lock_guard lock(WindowsMutex());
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
  WakeThread(tid);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  std::lock_guard lock(WindowsMutex());
  Window* w = LookupWindowLocked(hwnd);
  if (w == nullptr || w->remote) return FALSE;
  if (rect == nullptr) {
    w->hasInvalid = false;
  } else if (w->hasInvalid) {
    // Only whole covering validations clear the update region; partial ones keep it.
    RECT both;
    if (IntersectRect(&both, rect, &w->invalid) && SameRect(both, w->invalid))
      w->hasInvalid = false;
  }
  if (!w->hasInvalid) w->eraseWanted = false;
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  std::lock_guard lock(WindowsMutex());
  Window* w = FindWindowLocked(hwnd);
  if (w == nullptr || !w->hasInvalid) {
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
    invalid = w->hasInvalid && w->visible;
  }
  if (invalid) SendMessageW(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  return init != nullptr ? TRUE : FALSE;
}

namespace win32 {

bool IsHeadless() { return !detail::CurrentDesktop().HasDisplay(); }

bool WantsDesktopFrame(DWORD style, const RECT& window, const RECT& client) {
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
  return w != nullptr && w->host ? w->host->NativeWindow() : 0;
}

}  // namespace win32
