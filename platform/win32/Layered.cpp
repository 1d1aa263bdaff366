// Layered windows: a colour key cuts the window's shape from what it paints; an alpha value is
// handed to the desktop as the window's opacity.
#include <algorithm>
#include <cstring>

#include "GdiInternal.h"
#include "WindowInternal.h"
#include "win32/Error.h"
#include "win32/Gdi.h"
#include "win32/Module.h"

namespace win32::detail {
namespace {

// Row runs of the pixels that show; hidden(p) tells of the pixel at p.
template <typename Hidden>
std::vector<RECT> ShownRuns(const gdi::Bitmap& surface, Hidden hidden) {
  // Bytes per pixel, so a 32-bit surface steps 4 bytes at a time; hidden() is handed the address
  // of the pixel's first byte.
  const int step = surface.bpp / 8;
  std::vector<RECT> runs;
  // Held for the whole scan, so every row is read under the same lock on the surface.
  gdi::PixelLock hold(surface);
  for (int y = 0; y < surface.height; ++y) {
    const BYTE* row = surface.Row(y);
    // Each pass skips a stretch of hidden pixels, then takes the stretch of shown ones after it; a
    // row hidden, shown, shown, hidden, shown gives the runs [1,3) and [4,5).
    for (int x = 0; x < surface.width;) {
      while (x < surface.width && hidden(row + x * step)) ++x;
      const int start = x;
      while (x < surface.width && !hidden(row + x * step)) ++x;
      // A row that ends on hidden pixels leaves an empty stretch, which is not kept; each run is
      // one pixel high, with right and bottom exclusive.
      if (x > start) runs.push_back(RECT{start, y, x, y + 1});
    }
  }
  return runs;
}

std::vector<RECT> UnkeyedRuns(const gdi::Bitmap& surface, COLORREF key) {
  // A COLORREF holds red in its low byte, while the surface stores blue, green, red; a key of
  // 0x8000FF gives r=255, g=0, b=128 and matches pixel bytes 128, 0, 255.
  const BYTE r = key & 0xFF, g = (key >> 8) & 0xFF, b = (key >> 16) & 0xFF;
  return ShownRuns(surface, [&](const BYTE* p) { return p[0] == b && p[1] == g && p[2] == r; });
}

// The four-iterator std::equal answers false when the counts differ, so runs of different lengths
// never compare equal.
bool SameRuns(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameRect);
}

}  // namespace

// Copies the surface and key under the lock, scans without it, then checks again before storing
// the shape and handing it to the host.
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
  // The scan runs with WindowsMutex released; the shared_ptr keeps the surface alive even if the
  // window lets go of it meanwhile.
  std::vector<RECT> runs = UnkeyedRuns(*surface, key);
  std::lock_guard lock(WindowsMutex());
  Window* w = FindWindowLocked(hwnd);
  // The flags or key may have changed while unlocked; a different key makes the scan stale, so
  // nothing is stored.
  if (w == nullptr || !(w->layeredFlags & LWA_COLORKEY) || w->layeredKey != key) return;
  // An empty shape is never treated as unchanged, so the first scan after
  // SetLayeredWindowAttributes clears keyedShape always reaches the host.
  if (SameRuns(runs, w->keyedShape) && !w->keyedShape.empty()) return;
  w->keyedShape = std::move(runs);
  // The lambda captures its own copy of the shape, so the host call does not read the window's
  // field.
  CallHostUnlocked(*w, [shape = w->keyedShape](Host& host) { host.SetShape(&shape); });
}

}  // namespace win32::detail

using namespace win32::detail;

namespace {

// The window, when it is one of ours and layered; else null with the last error set.
Window* LayeredWindowLocked(HWND hwnd) {
  // A remote window gives null without the last error being set here.
  Window* w = LookupWindowLocked(hwnd);
  if (w == nullptr || w->remote) return nullptr;
  if (!(w->exStyle & WS_EX_LAYERED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return w;
}

}  // namespace

// Stores the attributes under the lock, then updates the host on the window's owner thread and
// reshapes it by colour key.
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
  bool wasKeyed;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = LayeredWindowLocked(hwnd);
    if (w == nullptr) return FALSE;
    // Recorded before the flags are overwritten, so the host step can tell that a key which used
    // to shape the window has been dropped.
    wasKeyed = (w->layeredFlags & LWA_COLORKEY) != 0;
    // Flag bits other than colour key and alpha are dropped, and the key is cut to its 24 colour
    // bits.
    w->layeredFlags = flags & (LWA_COLORKEY | LWA_ALPHA);
    w->layeredKey = key & 0xFFFFFFu;
    w->layeredAlpha = alpha;
    // Clearing the shape makes ApplyColorKey send its scan even when it matches the old one;
    // dropping the picture ends any UpdateLayeredWindow content.
    w->keyedShape.clear();
    w->layeredPicture.reset();
  }
  RunOnOwnerThread(hwnd, [&]() -> LRESULT {
    {
      std::lock_guard lock(WindowsMutex());
      Window* w = FindWindowLocked(hwnd);
      if (w == nullptr || !w->host) return 0;
      // Back to the window's own region, if it has one, when the key no longer shapes it.
      const bool reshape = wasKeyed && !(flags & LWA_COLORKEY);
      const bool regioned = w->region != nullptr;
      std::vector<RECT> rects;
      // The region's rectangles are copied while the lock is held, so the host call can use them
      // afterwards.
      if (reshape && regioned) rects = w->region->Rects();
      CallHostUnlocked(*w, [=](Host& host) {
        // Without LWA_ALPHA the window is fully opaque, whatever alpha was passed.
        host.SetOpacity((flags & LWA_ALPHA) ? alpha : 255);
        // When there is no region, null is passed as the shape.
        if (reshape) host.SetShape(regioned ? &rects : nullptr);
      });
    }
    // Called after the inner block has closed, because ApplyColorKey takes WindowsMutex itself; it
    // does nothing unless a colour key is set and the window has a surface.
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

// The picture of psize pixels from the source bitmap at src, premultiplied, with its alpha as
// the flags and the blend ask; null when the source cannot give them.
std::shared_ptr<win32::gdi::Bitmap> MakeLayeredPicture(HDC hdcSrc, POINT src, SIZE size,
                                                       COLORREF key, const BLENDFUNCTION* blend,
                                                       DWORD flags) {
  auto dc = win32::gdi::LookupDc(hdcSrc);
  if (!dc) return nullptr;
  std::shared_ptr<win32::gdi::Bitmap> source = win32::gdi::CurrentTarget(*dc);
  // Only a 32-bit source is read, and the whole src rectangle must lie inside it; the caller has
  // already rejected a non-positive size.
  if (!source || source->bpp != 32 || src.x < 0 || src.y < 0 || src.x + size.cx > source->width ||
      src.y + size.cy > source->height)
    return nullptr;
  // Per-pixel alpha needs ULW_ALPHA, a blend and AC_SRC_ALPHA together; the constant alpha comes
  // from the blend only under ULW_ALPHA, and is 255 otherwise.
  const bool perPixel =
      (flags & ULW_ALPHA) && blend != nullptr && (blend->AlphaFormat & AC_SRC_ALPHA);
  const int constant = (flags & ULW_ALPHA) && blend != nullptr ? blend->SourceConstantAlpha : 255;
  const BYTE kr = key & 0xFF, kg = (key >> 8) & 0xFF, kb = (key >> 16) & 0xFF;
  auto picture = std::make_shared<win32::gdi::Bitmap>();
  picture->Allocate(size.cx, size.cy, 32, true);
  win32::gdi::PixelLock hold(*source);
  for (int y = 0; y < size.cy; ++y) {
    const BYTE* in = source->Row(src.y + y) + src.x * 4;
    BYTE* out = picture->Row(y);
    for (int x = 0; x < size.cx; ++x, in += 4, out += 4) {
      // ULW_OPAQUE ignores the source's alpha byte; a colour-keyed pixel then gets alpha 0, so its
      // colour and alpha both come out 0.
      int alpha = perPixel && !(flags & ULW_OPAQUE) ? in[3] : 255;
      if ((flags & ULW_COLORKEY) && in[0] == kb && in[1] == kg && in[2] == kr) alpha = 0;
      // A premultiplied source keeps its colours; an opaque one is scaled here.
      const int scale = perPixel ? constant : alpha * constant / 255;
      for (int c = 0; c < 3; ++c) out[c] = static_cast<BYTE>(alpha == 0 ? 0 : in[c] * scale / 255);
      out[3] = static_cast<BYTE>(alpha * constant / 255);
    }
  }
  return picture;
}

}  // namespace

// Validates and builds the picture before moving anything, moves and sizes the window, stores the
// picture and its alpha-derived shape, then presents it on the owner thread.
BOOL UpdateLayeredWindow(HWND hwnd, HDC hdcDst, POINT* pptDst, SIZE* psize, HDC hdcSrc,
                         POINT* pptSrc, COLORREF crKey, BLENDFUNCTION* pblend, DWORD dwFlags) {
  RECT rect;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = LayeredWindowLocked(hwnd);
    if (w == nullptr) return FALSE;
    rect = w->rect;
  }
  // Without psize, the window's current size is the picture size.
  const SIZE size =
      psize != nullptr ? *psize : SIZE{rect.right - rect.left, rect.bottom - rect.top};
  std::shared_ptr<win32::gdi::Bitmap> picture;
  // With no source DC the call only moves or sizes the window.
  if (hdcSrc != nullptr) {
    if (size.cx <= 0 || size.cy <= 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    picture = MakeLayeredPicture(hdcSrc, pptSrc != nullptr ? *pptSrc : POINT{0, 0}, size, crKey,
                                 pblend, dwFlags);
    if (!picture) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  if (pptDst != nullptr || psize != nullptr) {
    UINT move = SWP_NOZORDER | SWP_NOACTIVATE;
    // A missing point or size is left alone through SWP_NOMOVE or SWP_NOSIZE.
    if (pptDst == nullptr) move |= SWP_NOMOVE;
    if (psize == nullptr) move |= SWP_NOSIZE;
    SetWindowPos(hwnd, nullptr, pptDst != nullptr ? pptDst->x : 0,
                 pptDst != nullptr ? pptDst->y : 0, size.cx, size.cy, move);
  }
  if (!picture) return TRUE;
  // Pixels whose alpha is 0 are cut out of the window's shape.
  std::vector<RECT> shown = ShownRuns(*picture, [](const BYTE* p) { return p[3] == 0; });
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd);
    if (w == nullptr) return FALSE;
    // Zero flags turn off attribute-driven keying, so ApplyColorKey returns early and
    // GetLayeredWindowAttributes then reports 0.
    w->layeredFlags = 0;
    w->layeredPicture = picture;
    w->keyedShape = std::move(shown);
  }
  RunOnOwnerThread(hwnd, [&]() -> LRESULT {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd);
    if (w == nullptr) return 0;
    CallHostUnlocked(*w, [shape = w->keyedShape, size](Host& host) {
      host.UsePerPixelAlpha();
      host.SetShape(&shape);
      host.Present(RECT{0, 0, size.cx, size.cy});
    });
    return 0;
  });
  return TRUE;
}

namespace win32::detail {

// Hands back a shared reference, so the caller can read the pixels after WindowsMutex is released.
bool WindowLayeredPicture(HWND hwnd, std::shared_ptr<win32::gdi::Bitmap>& picture) {
  std::lock_guard lock(WindowsMutex());
  Window* w = FindWindowLocked(hwnd);
  if (w == nullptr || !w->layeredPicture) return false;
  picture = w->layeredPicture;
  return true;
}

}  // namespace win32::detail

bool win32::GetLayeredPicture(HWND hwnd, std::vector<uint32_t>& pixels, SIZE& size) {
  std::shared_ptr<win32::gdi::Bitmap> picture;
  if (!WindowLayeredPicture(hwnd, picture)) return false;
  size = SIZE{picture->width, picture->height};
  // Each 4-byte pixel becomes one uint32_t; the products are taken in size_t, not int.
  pixels.resize(static_cast<size_t>(picture->width) * static_cast<size_t>(picture->height));
  win32::gdi::PixelLock hold(*picture);
  for (int y = 0; y < picture->height; ++y)
    std::memcpy(pixels.data() + static_cast<size_t>(y) * picture->width, picture->Row(y),
                static_cast<size_t>(picture->width) * 4);
  return true;
}

namespace {

// Programs look it up by name, as it was not in every version of the system.
const bool kRegistered = [] {
  // Runs during static initialisation; kRegistered exists only to run this lambda.
  win32::RegisterSystemExport(L"user32", "SetLayeredWindowAttributes",
                              reinterpret_cast<FARPROC>(&SetLayeredWindowAttributes));
  return true;
}();

}  // namespace
