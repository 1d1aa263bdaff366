// Icons: a colour picture drawn through its mask, or by its alpha when it has one.
#include <algorithm>

#include "GdiInternal.h"
#include "win32/Gdi.h"

using namespace win32::gdi;

namespace {

// The icon gets pixels of its own, the whole padded block of stride times height bytes. A handle
// that is not a bitmap gives null.
std::shared_ptr<Bitmap> CopyOf(HBITMAP handle) {
  auto src = LookupAs<Bitmap>(handle, Kind::Bitmap);
  if (!src) return nullptr;
  auto copy = std::make_shared<Bitmap>();
  copy->Allocate(src->width, src->height, src->bpp, src->topDown);
  std::copy(src->bits, src->bits + static_cast<size_t>(src->stride) * src->height, copy->bits);
  return copy;
}

// A 32-bit picture counts as having alpha only when some pixel's fourth byte is non-zero. An
// all-zero alpha channel, as Blend leaves, falls back to the mask.
bool HasAlpha(const Bitmap& b) {
  if (b.bpp != 32) return false;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x)
      if (b.Row(y)[x * 4 + 3] != 0) return true;
  return false;
}

}  // namespace

HICON CreateIconIndirect(const ICONINFO* info) {
  if (info == nullptr || info->hbmColor == nullptr) return nullptr;
  auto icon = std::make_shared<Icon>();
  icon->color = CopyOf(info->hbmColor);
  // A handle given as the mask that is not a bitmap ends as null, just like no mask.
  icon->mask = info->hbmMask != nullptr ? CopyOf(info->hbmMask) : nullptr;
  // This is checked after both copies, so a bad colour handle fails before anything is registered.
  if (!icon->color) return nullptr;
  return reinterpret_cast<HICON>(Register(icon));
}

BOOL DestroyIcon(HICON icon) {
  // The kind is checked first, so a handle of another kind never reaches DeleteObject.
  auto o = LookupAs<Icon>(reinterpret_cast<HGDIOBJ>(icon), Kind::Icon);
  if (!o) return FALSE;
  return DeleteObject(reinterpret_cast<HGDIOBJ>(icon));
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON handle) {
  auto dc = LookupDc(hdc);
  auto icon = LookupAs<Icon>(reinterpret_cast<HGDIOBJ>(handle), Kind::Icon);
  const std::shared_ptr<Bitmap> target = dc ? CurrentTarget(*dc) : nullptr;
  if (!target || !icon) return FALSE;
  Bitmap& dst = *target;
  const Bitmap& src = *icon->color;
  // Both bitmaps are locked together, because other threads may paint the target surface.
  PixelLock hold(dst, &src);
  const bool alpha = HasAlpha(src);
  const int step = src.bpp / 8, dstep = dst.bpp / 8;
  for (int j = 0; j < src.height; ++j) {
    const int dy = y + j;
    if (dy < 0 || dy >= dst.height) continue;
    for (int i = 0; i < src.width; ++i) {
      const int dx = x + i;
      if (dx < 0 || dx >= dst.width) continue;
      const BYTE* s = src.Row(j) + i * step;
      BYTE* d = dst.Row(dy) + dx * dstep;
      // Alpha wins over the mask. Without alpha, a mask pixel with any of its first three bytes
      // non-zero makes the pixel transparent. Pixels beyond the mask's size are drawn opaque.
      int a = 255;
      if (alpha) {
        a = s[3];
      } else if (icon->mask && j < icon->mask->height && i < icon->mask->width) {
        const BYTE* m = icon->mask->Row(j) + i * (icon->mask->bpp / 8);
        if (m[0] != 0 || m[1] != 0 || m[2] != 0) a = 0;
      }
      if (a == 0) continue;
      // The blend rounds to nearest. For example, s 200 over d 100 at a 128 gives (25600 + 12700 +
      // 127) / 255 = 150.
      for (int k = 0; k < 3; ++k)
        d[k] = static_cast<BYTE>((s[k] * a + d[k] * (255 - a) + 127) / 255);
      // Target alpha builds up as a + d(255 - a) / 255. For example, a 128 over d 0 gives 128.
      if (dst.bpp == 32) d[3] = static_cast<BYTE>(a + (d[3] * (255 - a) + 127) / 255);
    }
  }
  return TRUE;
}
