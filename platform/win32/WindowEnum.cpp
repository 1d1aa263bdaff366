// Enumeration of top-level windows: a thread's, or the whole desktop's.
#include <map>
#include <vector>

#include "GdiInternal.h"
#include "WindowInternal.h"
#include "win32/Window.h"

using namespace win32::detail;

// With a display, the order is the display's stacking: this process's windows are matched by
// native id, and other clients' windows are represented by proxies. Without one, only this
// process's live windows are listed, in table order.
BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam) {
  if (callback == nullptr) return FALSE;
  std::vector<HWND> windows;
  std::vector<win32::gdi::ScreenWindow> screen;
  // If grabbing the display's list fails, enumeration falls back to the table.
  const bool display = CurrentDesktop().HasDisplay() && win32::gdi::GrabTopLevelWindows(screen);
  {
    std::lock_guard lock(WindowsMutex());
    // Maps a native window id to its HWND, for windows of this process that have one.
    std::map<unsigned long, HWND> own;
    for (HWND h : TopLevelWindowsLocked()) {
      Window* w = FindWindowLocked(h);
      if (w == nullptr || w->remote || w->destroying) continue;
      // With a display, an own window without a native window is left out, since only the
      // display's list is walked.
      if (!display)
        windows.push_back(h);
      else if (w->host && w->host->NativeWindow() != 0)
        own[w->host->NativeWindow()] = h;
    }
    // The display's order holds for every client, this process's windows among them.
    for (const auto& s : screen) {
      auto it = own.find(s.xid);
      // A window of another client is represented by a proxy carrying its id, rectangle and mapped
      // state.
      windows.push_back(it != own.end() ? it->second : ForeignProxyLocked(s.xid, s.rect, s.mapped));
    }
  }
  // Callbacks run after the lock is released. The result is TRUE even when a callback stops early.
  for (HWND h : windows) {
    if (!IsWindow(h)) continue;
    if (!callback(h, lParam)) break;
  }
  return TRUE;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC callback, LPARAM lParam) {
  if (callback == nullptr) return FALSE;
  std::vector<HWND> windows;
  {
    std::lock_guard lock(WindowsMutex());
    for (HWND h : TopLevelWindowsLocked()) {
      Window* w = FindWindowLocked(h);
      if (w != nullptr && !w->remote && !w->destroying && w->threadId == threadId)
        windows.push_back(h);
    }
  }
  // The callback may close windows: each is checked again before it is handed over.
  for (HWND h : windows) {
    if (!IsWindow(h)) continue;
    if (!callback(h, lParam)) break;
  }
  // FALSE only when the thread had no windows at collection time, even if every one has closed
  // since.
  return windows.empty() ? FALSE : TRUE;
}

namespace {

// The deepest visible child of w under the screen point, or w itself.
HWND DeepestChildLocked(HWND hwnd, POINT pt) {
  // Descends one level per pass, taking the first visible child in children order whose rectangle
  // holds the point. For example, a point inside child A and A's child B returns B.
  for (;;) {
    Window* w = FindWindowLocked(hwnd);
    if (w == nullptr) return hwnd;
    HWND inner = nullptr;
    for (HWND c : w->children) {
      Window* child = FindWindowLocked(c);
      if (child == nullptr || !child->visible || child->destroying) continue;
      RECT r;
      if (GetWindowRect(c, &r) && PtInRect(&r, pt)) {
        inner = c;
        break;
      }
    }
    if (inner == nullptr) return hwnd;
    hwnd = inner;
  }
}

// Stops enumeration by returning FALSE at the first visible window whose rectangle holds the
// point, and stores that window in the probe.
BOOL FindTopLevelAt(HWND hwnd, LPARAM lParam) {
  auto* probe = reinterpret_cast<std::pair<POINT, HWND>*>(lParam);
  RECT r;
  if (!IsWindowVisible(hwnd) || !GetWindowRect(hwnd, &r) || !PtInRect(&r, probe->first))
    return TRUE;
  probe->second = hwnd;
  return FALSE;
}

}  // namespace

HWND WindowFromPoint(POINT pt) {
  // Off screen the table's order stands for the stacking order, topmost windows first.
  std::pair<POINT, HWND> probe{pt, nullptr};
  if (!CurrentDesktop().HasDisplay()) {
    std::vector<HWND> topmost, others;
    {
      std::lock_guard lock(WindowsMutex());
      for (HWND h : TopLevelWindowsLocked()) {
        Window* w = FindWindowLocked(h);
        if (w != nullptr && !w->remote && !w->destroying)
          ((w->exStyle & WS_EX_TOPMOST) ? topmost : others).push_back(h);
      }
    }
    // All topmost windows come before the others, each group in table order.
    topmost.insert(topmost.end(), others.begin(), others.end());
    for (HWND h : topmost)
      if (!FindTopLevelAt(h, reinterpret_cast<LPARAM>(&probe))) break;
  } else {
    EnumWindows(FindTopLevelAt, reinterpret_cast<LPARAM>(&probe));
  }
  // Null when no top-level window holds the point.
  if (probe.second == nullptr) return nullptr;
  std::lock_guard lock(WindowsMutex());
  return DeepestChildLocked(probe.second, pt);
}
