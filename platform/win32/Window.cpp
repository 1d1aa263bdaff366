// Window objects: classes, creation and destruction, geometry, state, properties and the
// default window procedure. Hosts show what the window paints; this file keeps the state.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <map>
#include <optional>

#include "GdiInternal.h"
#include "MessageQueue.h"
#include "WindowInternal.h"
#include "win32/Error.h"
#include "win32/Strings.h"
#include "win32/Thread.h"
#include "win32/ThreadCheck.h"

#define ERROR_CANNOT_FIND_WND_CLASS 1407u
#define ERROR_CLASS_ALREADY_EXISTS 1410u

namespace win32::detail {
namespace {

struct ClassEntry {
  WNDCLASSEXW cls{};
  std::wstring name;
};

std::map<std::wstring, ClassEntry>& Classes() {
  static std::map<std::wstring, ClassEntry> classes;
  return classes;
}

std::map<std::uintptr_t, std::unique_ptr<Window>>& Table() {
  static std::map<std::uintptr_t, std::unique_ptr<Window>> table;
  return table;
}

std::vector<HWND>& TopLevel() {
  static std::vector<HWND> list;
  return list;
}

std::uintptr_t g_nextHandle = 0x10010;
HWND g_foreground = nullptr;
thread_local HWND t_focus = nullptr;
thread_local HWND t_active = nullptr;

std::wstring Lower(const std::wstring& s) {
  std::wstring r(s);
  for (auto& c : r) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return r;
}

Window* Lookup(HWND hwnd) {
  Window* w = FindWindowLocked(hwnd);
  if (w == nullptr) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// The client area the default procedure gives a window: the rectangle less the frame and the
// caption its styles ask for.
RECT DefaultClientArea(DWORD style, RECT r) {
  constexpr LONG kCaption = 22, kSizingFrame = 4, kDialogFrame = 3, kBorder = 1;
  LONG frame = 0;
  if (style & WS_THICKFRAME)
    frame = kSizingFrame;
  else if (style & WS_DLGFRAME)
    frame = kDialogFrame;
  else if (style & WS_BORDER)
    frame = kBorder;
  r = RECT{r.left + frame, r.top + frame, r.right - frame, r.bottom - frame};
  if ((style & WS_CAPTION) == WS_CAPTION) r.top += kCaption;
  r.right = std::max(r.left, r.right);
  r.bottom = std::max(r.top, r.bottom);
  return r;
}

void ApplyStyleLocked(Window& w) {
  if (w.host)
    w.host->SetStyle(w.style, w.exStyle, win32::WantsDesktopFrame(w.style, w.ncWindow, w.ncClient));
}

// Asks the procedure which part of the window is client area, as creation and
// SWP_FRAMECHANGED do; the answer decides whether the desktop frames the window.
void AskClientArea(HWND hwnd, bool withParams) {
  NCCALCSIZE_PARAMS params{};
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd);
    if (w == nullptr) return;
    params.rgrc[0] = params.rgrc[1] = params.rgrc[2] = w->rect;
  }
  const RECT window = params.rgrc[0];
  if (withParams)
    CallProc(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
  else
    CallProc(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&params.rgrc[0]));
  std::lock_guard lock(WindowsMutex());
  Window* w = FindWindowLocked(hwnd);
  if (w == nullptr) return;
  w->ncWindow = window;
  w->ncClient = params.rgrc[0];
  ApplyStyleLocked(*w);
}

RECT ScreenRectLocked(const Window& w) {
  RECT r = w.rect;
  HWND p = (w.style & WS_CHILD) ? w.parent : nullptr;
  while (p != nullptr) {
    Window* pw = FindWindowLocked(p);
    if (pw == nullptr) break;
    OffsetRect(&r, pw->rect.left, pw->rect.top);
    p = (pw->style & WS_CHILD) ? pw->parent : nullptr;
  }
  return r;
}

void RemoveFromList(std::vector<HWND>& list, HWND hwnd) {
  list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
}

std::vector<HWND>& SiblingsLocked(Window& w) {
  if ((w.style & WS_CHILD) && w.parent != nullptr) {
    if (Window* p = FindWindowLocked(w.parent)) return p->children;
  }
  return TopLevel();
}

void InvalidateLocked(Window& w, const RECT* rect) {
  RECT client{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
  RECT r = client;
  if (rect != nullptr && !IntersectRect(&r, rect, &client)) return;
  if (IsRectEmpty(&r)) return;
  if (w.hasInvalid) {
    UnionRect(&w.invalid, &w.invalid, &r);
  } else {
    w.invalid = r;
    w.hasInvalid = true;
  }
}

void SetActivation(HWND hwnd) {
  HWND old;
  {
    std::lock_guard lock(WindowsMutex());
    old = g_foreground;
    if (old == hwnd) return;
    g_foreground = hwnd;
  }
  if (old != nullptr && IsWindow(old))
    PostCall(GetWindowThreadProcessId(old, nullptr), [old, hwnd] {
      if (IsWindow(old)) {
        CallProc(old, WM_NCACTIVATE, FALSE, 0);
        CallProc(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
      }
    });
  if (hwnd != nullptr) {
    t_active = hwnd;
    CallProc(hwnd, WM_NCACTIVATE, TRUE, 0);
    CallProc(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  }
}

bool IsTopLevelLocked(const Window& w) { return !(w.style & WS_CHILD); }

bool EqualRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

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

const int* MessageBoxButtons(UINT type) {
  static const int buttons[][3] = {{IDOK, 0, 0},
                                   {IDOK, IDCANCEL, 0},
                                   {IDABORT, IDRETRY, IDIGNORE},
                                   {IDYES, IDNO, IDCANCEL},
                                   {IDYES, IDNO, 0},
                                   {IDRETRY, IDCANCEL, 0}};
  return buttons[std::min<UINT>(type & 0xFu, 5u)];
}

int MessageBoxDefault(UINT type) {
  const UINT def = (type >> 8) & 0xFu;
  return def > 2 || MessageBoxButtons(type)[def] == 0 ? 0 : static_cast<int>(def);
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
      return false;
  return true;
}

std::recursive_mutex& WindowsMutex() {
  static std::recursive_mutex m;
  return m;
}

Window* FindWindowLocked(HWND hwnd) {
  auto& t = Table();
  auto it = t.find(reinterpret_cast<std::uintptr_t>(hwnd));
  return it == t.end() ? nullptr : it->second.get();
}

std::vector<HWND> WindowsOfThreadLocked(DWORD threadId) {
  std::vector<HWND> out;
  for (auto& [h, w] : Table())
    if (!w->remote && w->threadId == threadId) out.push_back(w->hwnd);
  return out;
}

std::vector<HWND> TopLevelWindowsLocked() { return TopLevel(); }

HWND RemoteProxyLocked(int pid, unsigned long long id, const std::wstring& className,
                       const std::wstring& title) {
  for (auto& [h, w] : Table()) {
    if (w->remote && w->remotePid == pid && w->remoteId == id) {
      w->className = className;
      w->title = title;
      return w->hwnd;
    }
  }
  auto w = std::make_unique<Window>();
  HWND hwnd = reinterpret_cast<HWND>(g_nextHandle);
  g_nextHandle += 4;
  w->hwnd = hwnd;
  w->remote = true;
  w->remotePid = pid;
  w->remoteId = id;
  w->className = className;
  w->title = title;
  w->visible = true;
  Table()[reinterpret_cast<std::uintptr_t>(hwnd)] = std::move(w);
  return hwnd;
}

bool OwnerThread(HWND hwnd, DWORD& threadId) {
  std::lock_guard lock(WindowsMutex());
  Window* w = FindWindowLocked(hwnd);
  if (w == nullptr || w->remote) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  threadId = w->threadId;
  return true;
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
  s->Allocate(cw, ch, 32, true);
  if (old) {
    gdi::PixelLock hold(*old);
    const int rows = std::min(ch, old->height);
    const int bytes = std::min(cw, old->width) * 4;
    for (int y = 0; y < rows; ++y) std::memcpy(s->Row(y), old->Row(y), static_cast<size_t>(bytes));
  }
  w.surface = std::move(s);
}

bool WindowSurface(HWND hwnd, std::shared_ptr<gdi::Bitmap>& surface, HWND& owner) {
  std::lock_guard lock(WindowsMutex());
  Window* w = FindWindowLocked(hwnd);
  if (w == nullptr || w->remote) return false;
  surface = w->surface;
  owner = hwnd;
  return surface != nullptr;
}

void PresentWindow(HWND hwnd, const RECT* dirty) {
  const RECT area = dirty != nullptr ? *dirty : RECT{0, 0, 1 << 20, 1 << 20};
  auto present = [hwnd, area] {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd);
    if (w != nullptr && w->host) w->host->Present(area);
  };
  DWORD tid;
  if (!OwnerThread(hwnd, tid)) return;
  // A painter on another thread (a video preview) never waits for the window's thread.
  if (tid == CurrentThreadId())
    present();
  else
    PostCall(tid, present);
}

}  // namespace win32::detail

using namespace win32::detail;

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lock(WindowsMutex());
  const std::wstring name(wc->lpszClassName);
  auto key = Lower(name);
  if (Classes().count(key) != 0) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  ClassEntry e;
  e.cls = *wc;
  e.name = name;
  Classes()[key] = e;
  static ATOM next = 0xC000;
  return next++;
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (wc == nullptr) return 0;
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                 wc->cbWndExtra,      wc->hInstance,    wc->hIcon,         wc->hCursor,
                 wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  if (className == nullptr) return FALSE;
  std::lock_guard lock(WindowsMutex());
  return Classes().erase(Lower(className)) ? TRUE : FALSE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* wc) {
  if (className == nullptr || wc == nullptr) return FALSE;
  std::lock_guard lock(WindowsMutex());
  auto it = Classes().find(Lower(className));
  if (it == Classes().end()) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return FALSE;
  }
  *wc = it->second.cls;
  return TRUE;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  if (className == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  EnsureThreadContext();
  HWND hwnd = nullptr;
  const bool child = (style & WS_CHILD) != 0;
  {
    std::lock_guard lock(WindowsMutex());
    auto it = Classes().find(Lower(className));
    if (it == Classes().end()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (parent == HWND_MESSAGE) parent = nullptr;
    Window* pw = parent != nullptr ? FindWindowLocked(parent) : nullptr;
    if (child && pw == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    auto w = std::make_unique<Window>();
    hwnd = reinterpret_cast<HWND>(g_nextHandle);
    g_nextHandle += 4;
    w->hwnd = hwnd;
    w->className = it->second.name;
    w->cls = it->second.cls;
    w->proc = it->second.cls.lpfnWndProc;
    w->title = windowName != nullptr ? windowName : L"";
    w->style = style & ~static_cast<DWORD>(WS_VISIBLE);
    w->exStyle = exStyle;
    w->threadId = CurrentThreadId();
    if (child) {
      w->parent = parent;
      w->id = reinterpret_cast<LONG_PTR>(menu);
    } else if (pw != nullptr) {
      // A top-level window's "parent" is its owner, which is always a top-level window.
      HWND o = parent;
      while (Window* ow = FindWindowLocked(o)) {
        if (!(ow->style & WS_CHILD) || ow->parent == nullptr) break;
        o = ow->parent;
      }
      w->owner = o;
    }
    if (x == CW_USEDEFAULT) {
      x = child ? 0 : 100;
      y = child ? 0 : 100;
    }
    if (width == CW_USEDEFAULT) {
      width = child ? 0 : 800;
      height = child ? 0 : 600;
    }
    w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    w->normalRect = w->rect;
    w->ncWindow = w->rect;
    w->ncClient = DefaultClientArea(w->style, w->rect);
    ResizeSurface(*w);
    if (child)
      pw->children.insert(pw->children.begin(), hwnd);
    else
      TopLevel().insert(TopLevel().begin(), hwnd);
    Table()[reinterpret_cast<std::uintptr_t>(hwnd)] = std::move(w);
  }
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd);
    if (!win32::IsHeadless() && IsMainThread()) w->host = CreateGtkHost(hwnd);
    if (w->host) {
      ApplyStyleLocked(*w);
      w->host->SetTitle(w->title);
      w->host->SetBounds(w->rect);
    }
  }
  CREATESTRUCTW cs{
      param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
      windowName, className, exStyle};
  if (CallProc(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  AskClientArea(hwnd, false);
  if (CallProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  std::wstring cls, title;
  RECT rect{};
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd);
    if (w == nullptr || w->destroying) return nullptr;  // destroyed from inside WM_CREATE
    w->created = true;
    cls = w->className;
    title = w->title;
    rect = w->rect;
  }
  CallProc(hwnd, WM_SIZE, SIZE_RESTORED,
           MAKELPARAM(static_cast<WORD>(rect.right - rect.left),
                      static_cast<WORD>(rect.bottom - rect.top)));
  CallProc(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(rect.left), static_cast<WORD>(rect.top)));
  if (!child) DirectoryPublish(hwnd, cls, title);
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

namespace {

void SendDestroy(HWND hwnd) {
  std::vector<HWND> kids;
  {
    std::lock_guard lock(WindowsMutex());
    if (Window* w = FindWindowLocked(hwnd)) {
      w->destroying = true;
      kids = w->children;
    }
  }
  CallProc(hwnd, WM_DESTROY, 0, 0);
  for (HWND k : kids) SendDestroy(k);
}

void FinishDestroy(HWND hwnd) {
  std::vector<HWND> kids;
  {
    std::lock_guard lock(WindowsMutex());
    if (Window* w = FindWindowLocked(hwnd)) kids = w->children;
  }
  for (HWND k : kids) FinishDestroy(k);
  CallProc(hwnd, WM_NCDESTROY, 0, 0);
  KillWindowTimers(hwnd, CurrentThreadId());
  std::unique_ptr<Window> dead;
  {
    std::lock_guard lock(WindowsMutex());
    auto& t = Table();
    auto it = t.find(reinterpret_cast<std::uintptr_t>(hwnd));
    if (it == t.end()) return;
    dead = std::move(it->second);
    t.erase(it);
    RemoveFromList(SiblingsLocked(*dead), hwnd);
    RemoveFromList(TopLevel(), hwnd);
    if (g_foreground == hwnd) g_foreground = nullptr;
  }
  if (t_focus == hwnd) t_focus = nullptr;
  if (t_active == hwnd) t_active = nullptr;
  FreeWindowRecords(hwnd, dead->threadId);
  if (!(dead->style & WS_CHILD)) DirectoryRemove(hwnd);
  dead->host.reset();
}

}  // namespace

BOOL DestroyWindow(HWND hwnd) {
  if (!win32::CheckWindowThread(hwnd, "DestroyWindow")) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::vector<HWND> owned;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = Lookup(hwnd);
    if (w == nullptr) return FALSE;
    if (w->remote || w->threadId != CurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (w->destroying) return TRUE;
    if (w->host) w->host->SetVisible(false, false);
    w->visible = false;
    for (auto& [h, o] : Table())
      if (!o->remote && o->owner == hwnd && !o->destroying) owned.push_back(o->hwnd);
  }
  for (HWND o : owned) DestroyWindow(o);
  SendDestroy(hwnd);
  FinishDestroy(hwnd);
  return TRUE;
}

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
    case WM_ERASEBKGND:
      return 1;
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

BOOL IsWindow(HWND hwnd) {
  std::lock_guard lock(WindowsMutex());
  Window* w = FindWindowLocked(hwnd);
  if (w == nullptr) return FALSE;
  if (w->remote) return DirectoryAlive(*w) ? TRUE : FALSE;
  return TRUE;
}

BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard lock(WindowsMutex());
  for (Window* w = FindWindowLocked(hwnd); w != nullptr;) {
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

BOOL ShowWindow(HWND hwnd, int cmd) {
  bool elsewhere;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = Lookup(hwnd);
    if (w == nullptr || w->remote) return FALSE;
    elsewhere = w->threadId != CurrentThreadId();
  }
  // Without the table's lock: the owner thread needs it to do the work.
  if (elsewhere)
    return static_cast<BOOL>(
        RunOnOwnerThread(hwnd, [=] { return static_cast<LRESULT>(ShowWindow(hwnd, cmd)); }));
  bool wasVisible, wasIconic, wasZoomed;
  RECT before{};
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd);
    wasVisible = w->visible;
    wasIconic = w->iconic;
    wasZoomed = w->zoomed;
    before = w->rect;
  }
  const bool show = cmd != SW_HIDE;
  if (show != wasVisible) CallProc(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  bool activate = false;
  UINT sizeKind = 0xFFFFFFFFu;
  RECT after{};
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd);
    if (w == nullptr) return wasVisible;
    const bool top = IsTopLevelLocked(*w);
    w->visible = show;
    switch (cmd) {
      case SW_HIDE:
        break;
      case SW_SHOWMINIMIZED:
      case SW_MINIMIZE:
      case SW_SHOWMINNOACTIVE:
        if (!w->iconic) {
          if (!w->zoomed) w->normalRect = w->rect;
          w->iconic = true;
          sizeKind = SIZE_MINIMIZED;
        }
        activate = cmd == SW_SHOWMINIMIZED;
        break;
      case SW_MAXIMIZE:
        if (!w->zoomed || w->iconic) {
          if (!w->iconic && !w->zoomed) w->normalRect = w->rect;
          w->iconic = false;
          w->zoomed = true;
          w->rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
          sizeKind = SIZE_MAXIMIZED;
        }
        activate = true;
        break;
      case SW_RESTORE:
      case SW_SHOWNORMAL:
        if (w->iconic || w->zoomed) {
          const bool toZoomed = w->iconic && w->zoomed && cmd == SW_RESTORE;
          w->iconic = false;
          if (!toZoomed) {
            w->zoomed = false;
            w->rect = w->normalRect;
          }
          sizeKind = toZoomed ? SIZE_MAXIMIZED : SIZE_RESTORED;
        }
        activate = true;
        break;
      case SW_SHOW:
        activate = true;
        break;
      default:  // SW_SHOWNA, SW_SHOWNOACTIVATE
        break;
    }
    activate = activate && top && show;
    w->style = (w->style & ~static_cast<DWORD>(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE)) |
               (w->visible ? WS_VISIBLE : 0u) | (w->iconic ? WS_MINIMIZE : 0u) |
               (w->zoomed ? WS_MAXIMIZE : 0u);
    ResizeSurface(*w);
    if (w->host) {
      if (!EqualRect(before, w->rect)) w->host->SetBounds(w->rect);
      w->host->SetIconic(w->iconic);
      w->host->SetVisible(w->visible, activate);
    }
    if (show && (!wasVisible || sizeKind != 0xFFFFFFFFu)) InvalidateLocked(*w, nullptr);
    after = w->rect;
  }
  if (sizeKind == SIZE_MINIMIZED) {
    CallProc(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
  } else if (sizeKind != 0xFFFFFFFFu) {
    CallProc(hwnd, WM_SIZE, sizeKind,
             MAKELPARAM(static_cast<WORD>(after.right - after.left),
                        static_cast<WORD>(after.bottom - after.top)));
    if (after.left != before.left || after.top != before.top)
      CallProc(hwnd, WM_MOVE, 0,
               MAKELPARAM(static_cast<WORD>(after.left), static_cast<WORD>(after.top)));
  }
  if (activate && win32::IsHeadless()) SetActivation(hwnd);
  if (show) WakeThread(CurrentThreadId());
  (void)wasIconic;
  (void)wasZoomed;
  return wasVisible ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = Lookup(hwnd);
    if (w == nullptr || w->remote) return FALSE;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable)
      w->style &= ~static_cast<DWORD>(WS_DISABLED);
    else
      w->style |= WS_DISABLED;
  }
  if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
  SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  bool elsewhere;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = Lookup(hwnd);
    if (w == nullptr || w->remote) return FALSE;
    elsewhere = w->threadId != CurrentThreadId();
  }
  // Without the table's lock: the owner thread needs it to do the work.
  if (elsewhere)
    return static_cast<BOOL>(RunOnOwnerThread(hwnd, [=] {
      return static_cast<LRESULT>(SetWindowPos(hwnd, insertAfter, x, y, cx, cy, flags));
    }));
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd);
    if (w == nullptr) return FALSE;
    if (flags & SWP_NOMOVE) {
      x = w->rect.left;
      y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
      cx = w->rect.right - w->rect.left;
      cy = w->rect.bottom - w->rect.top;
    }
  }
  WINDOWPOS pos{hwnd, insertAfter, x, y, std::max(0, cx), std::max(0, cy), flags};
  CallProc(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  bool moved = false, sized = false;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd);
    if (w == nullptr) return FALSE;
    RECT r{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
    moved = r.left != w->rect.left || r.top != w->rect.top;
    sized = (r.right - r.left) != (w->rect.right - w->rect.left) ||
            (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
    w->rect = r;
    if (!w->iconic && !w->zoomed) w->normalRect = r;
    if (!(flags & SWP_NOZORDER)) {
      auto& sib = SiblingsLocked(*w);
      RemoveFromList(sib, hwnd);
      if (insertAfter == HWND_BOTTOM) {
        sib.push_back(hwnd);
      } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST ||
                 insertAfter == HWND_NOTOPMOST) {
        sib.insert(sib.begin(), hwnd);
      } else {
        auto it = std::find(sib.begin(), sib.end(), insertAfter);
        sib.insert(it == sib.end() ? sib.begin() : it + 1, hwnd);
      }
      if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
    }
    ResizeSurface(*w);
    ApplyStyleLocked(*w);
    if (w->host && (moved || sized)) w->host->SetBounds(w->rect);
    if (sized && !(flags & SWP_NOREDRAW)) InvalidateLocked(*w, nullptr);
  }
  if (flags & SWP_FRAMECHANGED) AskClientArea(hwnd, true);
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  if (moved || sized) {
    pos.flags = (flags & ~static_cast<UINT>(SWP_NOMOVE | SWP_NOSIZE)) | (moved ? 0u : SWP_NOMOVE) |
                (sized ? 0u : SWP_NOSIZE);
    CallProc(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    WakeThread(CurrentThreadId());
  }
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  std::lock_guard lock(WindowsMutex());
  Window* w = Lookup(hwnd);
  if (w == nullptr || w->remote || rect == nullptr) return FALSE;
  if (w->iconic)
    *rect = RECT{0, 0, 0, 0};
  else
    *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  std::lock_guard lock(WindowsMutex());
  Window* w = Lookup(hwnd);
  if (w == nullptr || w->remote || rect == nullptr) return FALSE;
  *rect = ScreenRectLocked(*w);
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT pt) {
  RECT r;
  if (pt == nullptr || !GetWindowRect(hwnd, &r)) return FALSE;
  pt->x += r.left;
  pt->y += r.top;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT pt) {
  RECT r;
  if (pt == nullptr || !GetWindowRect(hwnd, &r)) return FALSE;
  pt->x -= r.left;
  pt->y -= r.top;
  return TRUE;
}

HWND GetParent(HWND hwnd) {
  std::lock_guard lock(WindowsMutex());
  Window* w = Lookup(hwnd);
  if (w == nullptr) return nullptr;
  return (w->style & WS_CHILD) ? w->parent : w->owner;
}

HWND SetParent(HWND child, HWND newParent) {
  if (!win32::CheckWindowThread(child, "SetParent")) return nullptr;
  HWND old = nullptr;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = Lookup(child);
    Window* p = newParent != nullptr ? Lookup(newParent) : nullptr;
    if (w == nullptr || w->remote || (newParent != nullptr && p == nullptr)) return nullptr;
    old = w->parent;
    RemoveFromList(SiblingsLocked(*w), child);
    w->parent = newParent;
    if (p != nullptr && (w->style & WS_CHILD))
      p->children.insert(p->children.begin(), child);
    else
      TopLevel().insert(TopLevel().begin(), child);
    if (w->host) w->host->Reparent(newParent);
  }
  return old;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  std::lock_guard lock(WindowsMutex());
  Window* w = Lookup(hwnd);
  if (w == nullptr) return nullptr;
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (cmd == GW_OWNER) return w->owner;
  const auto& sib = SiblingsLocked(*w);
  auto it = std::find(sib.begin(), sib.end(), hwnd);
  if (it == sib.end()) return nullptr;
  switch (cmd) {
    case GW_HWNDFIRST:
      return sib.front();
    case GW_HWNDLAST:
      return sib.back();
    case GW_HWNDNEXT:
      return it + 1 == sib.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return it == sib.begin() ? nullptr : *(it - 1);
    default:
      return nullptr;
  }
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  std::lock_guard lock(WindowsMutex());
  Window* w = Lookup(hwnd);
  if (w == nullptr) return 0;
  if (processId != nullptr)
    *processId = w->remote ? static_cast<DWORD>(w->remotePid) : static_cast<DWORD>(getpid());
  return w->remote ? 0 : w->threadId;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  std::lock_guard lock(WindowsMutex());
  Window* w = Lookup(hwnd);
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
  Window* w = Lookup(hwnd);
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
    Window* w = Lookup(hwnd);
    if (w == nullptr || w->remote) return FALSE;
  }
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : L""))
             ? TRUE
             : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount) {
  std::lock_guard lock(WindowsMutex());
  Window* w = Lookup(hwnd);
  if (w == nullptr || text == nullptr || maxCount <= 0) return 0;
  return static_cast<int>(CopyToBuffer(w->title, text, static_cast<size_t>(maxCount)));
}

int GetClassNameW(HWND hwnd, LPWSTR className, int maxCount) {
  std::lock_guard lock(WindowsMutex());
  Window* w = Lookup(hwnd);
  if (w == nullptr || className == nullptr || maxCount <= 0) return 0;
  return static_cast<int>(CopyToBuffer(w->className, className, static_cast<size_t>(maxCount)));
}

BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) {
  std::lock_guard lock(WindowsMutex());
  Window* w = Lookup(hwnd);
  if (w == nullptr || w->remote || name == nullptr) return FALSE;
  w->props[Lower(name)] = data;
  return TRUE;
}

HANDLE GetPropW(HWND hwnd, LPCWSTR name) {
  std::lock_guard lock(WindowsMutex());
  Window* w = FindWindowLocked(hwnd);
  if (w == nullptr || name == nullptr) return nullptr;
  auto it = w->props.find(Lower(name));
  return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropW(HWND hwnd, LPCWSTR name) {
  std::lock_guard lock(WindowsMutex());
  Window* w = FindWindowLocked(hwnd);
  if (w == nullptr || name == nullptr) return nullptr;
  auto it = w->props.find(Lower(name));
  if (it == w->props.end()) return nullptr;
  HANDLE h = it->second;
  w->props.erase(it);
  return h;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  std::optional<std::wstring> cls, title;
  if (className != nullptr) cls = className;
  if (windowName != nullptr) title = windowName;
  {
    std::lock_guard lock(WindowsMutex());
    for (HWND h : TopLevel()) {
      Window* w = FindWindowLocked(h);
      if (w == nullptr || w->remote || w->destroying) continue;
      if (cls && !EqualNoCase(*cls, w->className)) continue;
      if (title && !EqualNoCase(*title, w->title)) continue;
      return h;
    }
  }
  return DirectoryFind(cls ? &*cls : nullptr, title ? &*title : nullptr);
}

BOOL SetForegroundWindow(HWND hwnd) {
  DWORD owner;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = Lookup(hwnd);
    if (w == nullptr) return FALSE;
    if (w->remote) return DirectoryActivate(*w) ? TRUE : FALSE;
    owner = w->threadId;
  }
  // Queued outside the table's lock: waking a thread takes the wait lock.
  if (owner != CurrentThreadId())
    return PostCall(owner, [hwnd] { SetForegroundWindow(hwnd); }) ? TRUE : FALSE;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd);
    if (w == nullptr) return FALSE;
    if (w->host) w->host->Activate();
    RemoveFromList(TopLevel(), hwnd);
    if (!(w->style & WS_CHILD)) TopLevel().insert(TopLevel().begin(), hwnd);
  }
  if (win32::IsHeadless()) SetActivation(hwnd);
  return TRUE;
}

HWND GetForegroundWindow() {
  std::lock_guard lock(WindowsMutex());
  return g_foreground;
}

HWND GetActiveWindow() { return t_active; }

namespace win32::detail {
// Called by the GTK host when its window gains or loses the focus.
void HostActivated(HWND hwnd, bool active) {
  if (active) {
    SetActivation(hwnd);
  } else {
    std::lock_guard lock(WindowsMutex());
    if (g_foreground == hwnd) g_foreground = nullptr;
  }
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
    Window* w = Lookup(track->hwndTrack);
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

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL) {
  DWORD tid = 0;
  {
    std::lock_guard lock(WindowsMutex());
    if (hwnd == nullptr) {
      for (auto& [h, w] : Table())
        if (!w->remote) InvalidateLocked(*w, nullptr);
      return TRUE;
    }
    Window* w = Lookup(hwnd);
    if (w == nullptr || w->remote) return FALSE;
    InvalidateLocked(*w, rect);
    tid = w->threadId;
  }
  WakeThread(tid);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  std::lock_guard lock(WindowsMutex());
  Window* w = Lookup(hwnd);
  if (w == nullptr || w->remote) return FALSE;
  if (rect == nullptr) {
    w->hasInvalid = false;
  } else if (w->hasInvalid) {
    // Only whole covering validations clear the update region; partial ones keep it.
    RECT both;
    if (IntersectRect(&both, rect, &w->invalid) && EqualRect(both, w->invalid))
      w->hasInvalid = false;
  }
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
    Window* w = Lookup(hwnd);
    if (w == nullptr || w->remote) return FALSE;
    invalid = w->hasInvalid && w->visible;
  }
  if (invalid) SendMessageW(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  return init != nullptr ? TRUE : FALSE;
}

BOOL PtInRect(const RECT* r, POINT pt) {
  return r != nullptr && pt.x >= r->left && pt.x < r->right && pt.y >= r->top && pt.y < r->bottom;
}

BOOL SetRect(LPRECT r, int left, int top, int right, int bottom) {
  if (r == nullptr) return FALSE;
  *r = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL IsRectEmpty(const RECT* r) {
  return r == nullptr || r->right <= r->left || r->bottom <= r->top;
}

BOOL OffsetRect(LPRECT r, int dx, int dy) {
  if (r == nullptr) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}

BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b) {
  if (out == nullptr || a == nullptr || b == nullptr) return FALSE;
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *out = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *out = r;
  return TRUE;
}

BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b) {
  if (out == nullptr || a == nullptr || b == nullptr) return FALSE;
  if (IsRectEmpty(a)) {
    *out = *b;
  } else if (IsRectEmpty(b)) {
    *out = *a;
  } else {
    *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  }
  return IsRectEmpty(out) ? FALSE : TRUE;
}

BOOL GetCursorPos(LPPOINT pt) {
  if (pt == nullptr) return FALSE;
  if (win32::IsHeadless() || !GtkCursorPos(*pt)) *pt = POINT{0, 0};
  return TRUE;
}

int GetSystemMetrics(int index) {
  int w = 1280, h = 1024;  // the off-screen host's screen, as large as the test display
  if (!win32::IsHeadless()) GtkScreenSize(w, h);
  switch (index) {
    case SM_CXSCREEN:
      return w;
    case SM_CYSCREEN:
      return h;
    default:
      return 0;
  }
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  const std::wstring t = text != nullptr ? text : L"";
  const std::wstring c = caption != nullptr ? caption : L"Error";
  if (!win32::IsHeadless() && IsMainThread()) return GtkMessageBox(owner, t, c, type);
  const int answer = MessageBoxButtons(type)[MessageBoxDefault(type)];
  std::fprintf(stderr, "MessageBox [%s] %s -> %d\n", win32::ToUtf8(c).c_str(),
               win32::ToUtf8(t).c_str(), answer);
  std::fflush(stderr);
  return answer;
}

namespace win32 {

bool IsHeadless() {
  static const bool headless = [] {
    const char* d = std::getenv("DISPLAY");
    return d == nullptr || *d == 0 || !detail::GtkAvailable();
  }();
  return headless;
}

bool WantsDesktopFrame(DWORD style, const RECT& window, const RECT& client) {
  return !(style & WS_CHILD) && (style & WS_CAPTION) == WS_CAPTION && client.top > window.top;
}

bool HasDesktopFrame(HWND hwnd) {
  std::lock_guard lock(detail::WindowsMutex());
  detail::Window* w = detail::FindWindowLocked(hwnd);
  return w != nullptr && !w->remote && WantsDesktopFrame(w->style, w->ncWindow, w->ncClient);
}

unsigned long GetX11Window(HWND hwnd) {
  if (IsHeadless()) return 0;
  std::lock_guard lock(detail::WindowsMutex());
  detail::Window* w = detail::FindWindowLocked(hwnd);
  return w != nullptr && w->host ? w->host->NativeWindow() : 0;
}

}  // namespace win32
