// Layered windows: a colour key cuts the window's shape from what it paints; an alpha value is
// handed to the desktop as the window's opacity.
#include <algorithm>

#include "GdiInternal.h"
#include "WindowInternal.h"
#include "win32/Error.h"
#include "win32/Module.h"

namespace win32::detail {
namespace {

// Row runs of the pixels that are not the key colour.
std::vector<RECT> UnkeyedRuns(const gdi::Bitmap& surface, COLORREF key) {
  const BYTE r = key & 0xFF, g = (key >> 8) & 0xFF, b = (key >> 16) & 0xFF;
  const int step = surface.bpp / 8;
  std::vector<RECT> runs;
  gdi::PixelLock hold(surface);
  for (int y = 0; y < surface.height; ++y) {
    const BYTE* row = surface.Row(y);
    auto keyed = [&](int x) {
      const BYTE* p = row + x * step;
      return p[0] == b && p[1] == g && p[2] == r;
    };
    for (int x = 0; x < surface.width;) {
      while (x < surface.width && keyed(x)) ++x;
      const int start = x;
      while (x < surface.width && !keyed(x)) ++x;
      if (x > start) runs.push_back(RECT{start, y, x, y + 1});
    }
  }
  return runs;
}

bool SameRuns(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameRect);
}

}  // namespace

void ApplyColorKey(HWND hwnd) {
  std::shared_ptr<gdi::Bitmap> surface;
  COLORREF key;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd);
    if (w == nullptr || !(w->layeredFlags & LWA_COLORKEY) || !w->surface) return;
    surface = w->surface;
    key = w->layeredKey;
  }
  std::vector<RECT> runs = UnkeyedRuns(*surface, key);
  std::lock_guard lock(WindowsMutex());
  Window* w = FindWindowLocked(hwnd);
  if (w == nullptr || !(w->layeredFlags & LWA_COLORKEY) || w->layeredKey != key) return;
  if (SameRuns(runs, w->keyedShape) && !w->keyedShape.empty()) return;
  w->keyedShape = std::move(runs);
  if (w->host) w->host->SetShape(&w->keyedShape);
}

}  // namespace win32::detail

using namespace win32::detail;

namespace {

// The window, when it is one of ours and layered; else null with the last error set.
Window* LayeredWindowLocked(HWND hwnd) {
  Window* w = LookupWindowLocked(hwnd);
  if (w == nullptr || w->remote) return nullptr;
  if (!(w->exStyle & WS_EX_LAYERED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return w;
}

}  // namespace

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
  bool wasKeyed;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = LayeredWindowLocked(hwnd);
    if (w == nullptr) return FALSE;
    wasKeyed = (w->layeredFlags & LWA_COLORKEY) != 0;
    w->layeredFlags = flags & (LWA_COLORKEY | LWA_ALPHA);
    w->layeredKey = key & 0xFFFFFFu;
    w->layeredAlpha = alpha;
    w->keyedShape.clear();
  }
  RunOnOwnerThread(hwnd, [&]() -> LRESULT {
    {
      std::lock_guard lock(WindowsMutex());
      Window* w = FindWindowLocked(hwnd);
      if (w == nullptr || !w->host) return 0;
      w->host->SetOpacity((flags & LWA_ALPHA) ? alpha : 255);
      if (wasKeyed && !(flags & LWA_COLORKEY)) {
        // Back to the window's own region, if it has one.
        std::vector<RECT> rects;
        if (w->region) rects = w->region->Rects();
        w->host->SetShape(w->region ? &rects : nullptr);
      }
    }
    ApplyColorKey(hwnd);
    return 0;
  });
  return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
  std::lock_guard lock(WindowsMutex());
  Window* w = LayeredWindowLocked(hwnd);
  if (w == nullptr) return FALSE;
  if (key != nullptr) *key = w->layeredKey;
  if (alpha != nullptr) *alpha = w->layeredAlpha;
  if (flags != nullptr) *flags = w->layeredFlags;
  return TRUE;
}

namespace {

// Programs look it up by name, as it was not in every version of the system.
const bool kRegistered = [] {
  win32::RegisterSystemExport(L"user32", "SetLayeredWindowAttributes",
                              reinterpret_cast<FARPROC>(&SetLayeredWindowAttributes));
  return true;
}();

}  // namespace
