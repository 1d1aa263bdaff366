// Position and rectangles: showing, minimising and maximising, moving and sizing, client and
// screen coordinates, and the rectangle helpers.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>

#include "GdiInternal.h"
#include "WindowInternal.h"
#include "win32/Error.h"

namespace win32::detail {
namespace {

// Adds the rectangle of each parent in turn while the window or parent is a child, so it stops at
// a top-level window, whose rectangle is already in screen coordinates, or at a parent no longer
// in the table. Example: a child at {10,10,50,50} inside a top-level window at {100,200,400,500}
// gives {110,210,150,250}.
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

bool IsTopLevelLocked(const Window& w) { return !(w.style & WS_CHILD); }

// Whether a window of this process belongs to another thread; nullopt when there is none.
std::optional<bool> OwnedElsewhere(HWND hwnd) {
  // The lock is held only for the lookup and is let go before returning, so a caller can wait on
  // the owner thread, which takes the same lock. A missing window or a window of another process
  // gives nullopt, and the caller answers FALSE.
  std::lock_guard lock(WindowsMutex());
  Window* w = LookupWindowLocked(hwnd);
  if (w == nullptr || w->remote) return std::nullopt;
  return w->threadId != CurrentThreadId();
}

}  // namespace

// The client area the default procedure gives a window: the rectangle less the frame and the
// caption its styles ask for.
RECT DefaultClientArea(DWORD style, RECT r) {
  // Worked example: WS_OVERLAPPEDWINDOW carries WS_THICKFRAME and both caption bits, so
  // {0,0,200,100} loses 4 on every side, giving {4,4,196,96}, and then 22 at the top, giving
  // {4,26,196,96}. WS_THICKFRAME wins over WS_DLGFRAME even though WS_CAPTION contains that bit.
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
  // A rectangle smaller than its frame gives an empty area, not an inverted one. {0,0,5,5} with a
  // thick frame and a caption becomes {4,26,1,1}, which is clamped to {4,26,4,26}.
  r.right = std::max(r.left, r.right);
  r.bottom = std::max(r.top, r.bottom);
  return r;
}

// Asks the procedure which part of the window is client area, as creation, a change of size and
// SWP_FRAMECHANGED do; the answer decides whether the desktop frames the window. A procedure
// that draws its own frame once it is built says so at the first size it gives itself.
void AskClientArea(HWND hwnd, bool withParams) {
  // All three rectangles start as the window's current rectangle. The lock is let go before
  // CallProc because a procedure is never called with it held.
  NCCALCSIZE_PARAMS params{};
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd);
    if (w == nullptr) return;
    params.rgrc[0] = params.rgrc[1] = params.rgrc[2] = w->rect;
  }
  const RECT window = params.rgrc[0];
  // With withParams the procedure gets the whole structure; otherwise it gets the first rectangle
  // alone. Either way its answer is left in rgrc[0].
  if (withParams)
    CallProc(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
  else
    CallProc(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&params.rgrc[0]));
  std::lock_guard lock(WindowsMutex());
  Window* w = FindWindowLocked(hwnd);
  if (w == nullptr) return;
  // The frame decision is taken from the previous answer before that answer is overwritten, so
  // ApplyStyleLocked runs only when the decision actually flips.
  const bool framed = win32::WantsDesktopFrame(w->style, w->ncWindow, w->ncClient);
  w->ncWindow = window;
  w->ncClient = params.rgrc[0];
  if (win32::WantsDesktopFrame(w->style, w->ncWindow, w->ncClient) != framed) ApplyStyleLocked(*w);
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace win32::detail

using namespace win32::detail;

// Returns whether the window was visible before the call. A window owned by another thread is
// handled by a recursive call on that thread.
BOOL ShowWindow(HWND hwnd, int cmd) {
  const std::optional<bool> elsewhere = OwnedElsewhere(hwnd);
  if (!elsewhere) return FALSE;
  // Without the table's lock: the owner thread needs it to do the work.
  if (*elsewhere)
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
  // Sent only when visibility changes, before any state is updated and with the lock not held.
  if (show != wasVisible) CallProc(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  bool activate = false, reportsActivation = true;
  // This value means no change of size, so no WM_SIZE is sent.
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
        // normalRect is saved only from the normal state. Minimising a maximised window keeps the
        // rectangle from before it was maximised, and zoomed stays set so the window can be
        // restored to maximised.
        if (!w->iconic) {
          if (!w->zoomed) w->normalRect = w->rect;
          w->iconic = true;
          sizeKind = SIZE_MINIMIZED;
        }
        activate = cmd == SW_SHOWMINIMIZED;
        break;
      case SW_MAXIMIZE:
        // Also runs for a window that is minimised while zoomed: it takes the whole screen size
        // reported by GetSystemMetrics.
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
          // Only SW_RESTORE brings a minimised, once-maximised window back to maximised, keeping
          // its rectangle. SW_SHOWNORMAL always returns to normalRect.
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
      // Every other command also shows the window, without activating it.
      default:  // SW_SHOWNA, SW_SHOWNOACTIVATE
        break;
    }
    // Only a top-level window that is being shown is activated.
    activate = activate && top && show;
    // The style bits mirror the three flags, so anything reading the style sees the new state.
    w->style = (w->style & ~static_cast<DWORD>(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE)) |
               (w->visible ? WS_VISIBLE : 0u) | (w->iconic ? WS_MINIMIZE : 0u) |
               (w->zoomed ? WS_MAXIMIZE : 0u);
    ResizeSurface(*w);
    reportsActivation = w->host && w->host->ReportsActivation();
    // Active at once on the system, whenever the desktop tells it.
    if (activate) RecordActiveLocked(*w);
    if (show != wasVisible) OwnedShownOrHiddenLocked(*w);
    // The values are captured by copy because the host runs them only after the lock is let go.
    // moved compares against the rectangle taken before WM_SHOWWINDOW was sent.
    CallHostUnlocked(*w, [moved = !SameRect(before, w->rect), rect = w->rect, iconic = w->iconic,
                          visible = w->visible, activate](Host& host) {
      if (moved) host.SetBounds(rect);
      host.SetIconic(iconic);
      host.SetVisible(visible, activate);
    });
    // A window just shown, or one whose size kind changed, is repainted with its background
    // erased.
    if (show && (!wasVisible || sizeKind != 0xFFFFFFFFu)) InvalidateLocked(*w, nullptr);
    after = w->rect;
  }
  // A minimised window is told a size of zero.
  if (sizeKind == SIZE_MINIMIZED) {
    CallProc(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
  } else if (sizeKind != 0xFFFFFFFFu) {
    // The client area is asked again only when the width or height changed, and WM_MOVE is sent
    // only when the origin moved.
    if (after.right - after.left != before.right - before.left ||
        after.bottom - after.top != before.bottom - before.top)
      AskClientArea(hwnd, true);
    CallProc(hwnd, WM_SIZE, sizeKind,
             MAKELPARAM(static_cast<WORD>(after.right - after.left),
                        static_cast<WORD>(after.bottom - after.top)));
    if (after.left != before.left || after.top != before.top)
      CallProc(hwnd, WM_MOVE, 0,
               MAKELPARAM(static_cast<WORD>(after.left), static_cast<WORD>(after.top)));
  }
  // A host that does not report activation (off-screen) is activated here. A reporting host's
  // activation arrives later through the desktop.
  if (activate && !reportsActivation) SetActivation(hwnd);
  // Hiding a window that was visible lets an active popup give the activation back to its owner.
  if (!show && wasVisible) PopupClosing(hwnd);
  if (show) WakeThread(CurrentThreadId());
  (void)wasIconic;
  (void)wasZoomed;
  return wasVisible ? TRUE : FALSE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

// Cross-thread calls run on the owner thread. SWP_NOMOVE and SWP_NOSIZE are filled from the
// current rectangle, and the procedure may then change pos in WM_WINDOWPOSCHANGING before it is
// applied. A negative size becomes 0.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  const std::optional<bool> elsewhere = OwnedElsewhere(hwnd);
  if (!elsewhere) return FALSE;
  // Without the table's lock: the owner thread needs it to do the work.
  if (*elsewhere)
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
    // Both comparisons are made against the old rectangle, before it is replaced.
    moved = r.left != w->rect.left || r.top != w->rect.top;
    sized = (r.right - r.left) != (w->rect.right - w->rect.left) ||
            (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
    w->rect = r;
    // normalRect follows the rectangle only while the window is neither minimised nor maximised.
    if (!w->iconic && !w->zoomed) w->normalRect = r;
    if (!(flags & SWP_NOZORDER)) {
      auto& sib = SiblingsLocked(*w);
      RemoveFromList(sib, hwnd);
      // The end of the sibling list is the bottom of the stacking order. A handle that is not
      // among the siblings puts the window at the top.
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
    // Owned windows take on the new topmost state of their owner.
    if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) ApplyOwnedStyleLocked(hwnd);
    if (moved || sized) CallHostUnlocked(*w, [r = w->rect](Host& host) { host.SetBounds(r); });
    if (sized && !(flags & SWP_NOREDRAW)) InvalidateLocked(*w, nullptr);
  }
  // Runs after the lock is let go, since it calls the procedure.
  if ((flags & SWP_FRAMECHANGED) || sized) AskClientArea(hwnd, true);
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  if (moved || sized) {
    // The reported flags say what actually changed. A call to the same position without SWP_NOMOVE
    // still reaches the procedure with SWP_NOMOVE set.
    pos.flags = (flags & ~static_cast<UINT>(SWP_NOMOVE | SWP_NOSIZE)) | (moved ? 0u : SWP_NOMOVE) |
                (sized ? 0u : SWP_NOSIZE);
    CallProc(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    WakeThread(CurrentThreadId());
  }
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  std::lock_guard lock(WindowsMutex());
  Window* w = LookupWindowLocked(hwnd);
  if (w == nullptr || w->remote || rect == nullptr) return FALSE;
  // The client rectangle spans the whole window from the origin; a minimised window gets an empty
  // one.
  if (w->iconic)
    *rect = RECT{0, 0, 0, 0};
  else
    *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  std::lock_guard lock(WindowsMutex());
  Window* w = LookupWindowLocked(hwnd);
  // A window of another X client answers with the rectangle seen at the last enumeration, even
  // though it is remote. Other remote windows fail.
  if (w != nullptr && w->foreignX != 0 && rect != nullptr) {
    *rect = w->rect;
    return TRUE;
  }
  if (w == nullptr || w->remote || rect == nullptr) return FALSE;
  *rect = ScreenRectLocked(*w);
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT pt) {
  RECT r;
  // The origin added is the window's top-left corner, as GetWindowRect gives it.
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

BOOL PtInRect(const RECT* r, POINT pt) {
  // Half-open: for {0,0,10,10}, (9,9) is inside and (10,10) is not.
  return r != nullptr && pt.x >= r->left && pt.x < r->right && pt.y >= r->top && pt.y < r->bottom;
}

BOOL SetRect(LPRECT r, int left, int top, int right, int bottom) {
  if (r == nullptr) return FALSE;
  *r = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL IsRectEmpty(const RECT* r) {
  // A null rectangle counts as empty.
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
  // Rectangles that only touch give an empty result: {0,0,10,10} and {10,0,20,10} yield left 10
  // and right 10, so the output is zeroed and FALSE is returned.
  if (IsRectEmpty(&r)) {
    *out = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *out = r;
  return TRUE;
}

BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b) {
  if (out == nullptr || a == nullptr || b == nullptr) return FALSE;
  // An empty input is ignored. When both are empty the copy of b is returned, and the answer is
  // FALSE.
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
  // The screen grab's own connection first: any thread may ask, a video writer among them.
  if (win32::gdi::GrabCursorPos(*pt) || CurrentDesktop().CursorPos(*pt)) return TRUE;
  *pt = POINT{0, 0};
  return FALSE;
}

// True when it cannot be known, meaning the host does not report crossings, and true when the
// pointer is inside the window. Otherwise true only when another window (not an ancestor) that has
// the pointer inside overlaps this window on screen.
bool win32::PointerMayBeOver(HWND hwnd) {
  std::lock_guard lock(WindowsMutex());
  Window* target = FindWindowLocked(hwnd);
  if (target == nullptr || !target->host || !target->host->ReportsCrossings()) return true;
  if (target->pointer > 0) return true;
  // An ancestor hears the pointer leave when it goes onto a child: inside, it is on the
  // ancestor's own part, beside this window.
  std::vector<HWND> ancestors;
  for (HWND p = (target->style & WS_CHILD) ? target->parent : nullptr; p != nullptr;) {
    ancestors.push_back(p);
    Window* pw = FindWindowLocked(p);
    p = pw != nullptr && (pw->style & WS_CHILD) ? pw->parent : nullptr;
  }
  const RECT place = ScreenRectLocked(*target);
  for (const auto& [key, w] : WindowTableLocked()) {
    if (w->pointer <= 0 || w->remote || w.get() == target ||
        std::find(ancestors.begin(), ancestors.end(), w->hwnd) != ancestors.end())
      continue;
    RECT r = ScreenRectLocked(*w), common{};
    if (IntersectRect(&common, &place, &r)) return true;
  }
  return false;
}

BOOL SetCursorPos(int x, int y) { return CurrentDesktop().MoveCursor(POINT{x, y}) ? TRUE : FALSE; }

int GetSystemMetrics(int index) {
  int w = 0, h = 0;
  CurrentDesktop().ScreenSize(w, h);
  // Only the screen width and height are known; every other index gives 0.
  switch (index) {
    case SM_CXSCREEN:
      return w;
    case SM_CYSCREEN:
      return h;
    default:
      return 0;
  }
}

namespace {
std::mutex g_workAreaMutex;
// When set, this replaces the desktop's work area in GetMonitorInfoW.
std::optional<RECT> g_testWorkArea;
// The one monitor's handle: any value that is not null.
HMONITOR const kScreenMonitor = reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(1));
}  // namespace

void win32::SetWorkAreaForTest(const RECT* area) {
  std::lock_guard lock(g_workAreaMutex);
  g_testWorkArea = area != nullptr ? std::optional<RECT>(*area) : std::nullopt;
}

// Every window is on the one monitor.
HMONITOR MonitorFromWindow(HWND, DWORD) { return kScreenMonitor; }

BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
  // cbSize must cover at least MONITORINFO.
  if (monitor != kScreenMonitor || info == nullptr || info->cbSize < sizeof(MONITORINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->rcMonitor = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  info->dwFlags = MONITORINFOF_PRIMARY;
  RECT work{};
  std::optional<RECT> injected;
  {
    std::lock_guard lock(g_workAreaMutex);
    injected = g_testWorkArea;
  }
  // The injected area is used as given. Otherwise the desktop's work area is clipped to the
  // monitor, and the whole monitor is used when the desktop gives none or the clip is empty.
  if (injected) {
    info->rcWork = *injected;
  } else if (!CurrentDesktop().WorkArea(work) ||
             !IntersectRect(&info->rcWork, &work, &info->rcMonitor)) {
    info->rcWork = info->rcMonitor;
  }
  return TRUE;
}
