// GDI objects, device contexts, bitmaps and pixel transfers.
#include "win32/Gdi.h"

#include <cairo.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <type_traits>

#include "GdiInternal.h"
#include "WindowInternal.h"
#include "win32/Error.h"
#include "win32/Strings.h"
#include "win32/ThreadCheck.h"

namespace win32::gdi {
namespace {

// A function-local static, so the mutex exists on first use whatever the order of static
// initialisation. It guards every access to Objects().
std::mutex& ObjectsMutex() {
  static std::mutex m;
  return m;
}

// Each handle is the object's own address. The map holds the owning shared_ptr, so erasing an
// entry drops only the table's reference. Copies returned by Lookup keep the object alive.
std::map<HGDIOBJ, std::shared_ptr<Object>>& Objects() {
  static std::map<HGDIOBJ, std::shared_ptr<Object>> objects;
  return objects;
}

// Built once on first call. Each stock object is registered with stock set, so DeleteObject keeps
// it and LiveGdiObjectCount skips it. An index without an entry gives nullptr.
HGDIOBJ Stock(int index) {
  static const std::map<int, HGDIOBJ> stock = [] {
    std::map<int, HGDIOBJ> m;
    auto brush = [](COLORREF c, bool null) {
      auto b = std::make_shared<Brush>();
      b->color = c;
      b->null = null;
      b->stock = true;
      return Register(b);
    };
    auto pen = [](COLORREF c, int style) {
      auto p = std::make_shared<Pen>();
      p->color = c;
      p->style = style;
      p->stock = true;
      return Register(p);
    };
    m[WHITE_BRUSH] = brush(RGB(255, 255, 255), false);
    m[LTGRAY_BRUSH] = brush(RGB(192, 192, 192), false);
    m[GRAY_BRUSH] = brush(RGB(128, 128, 128), false);
    m[DKGRAY_BRUSH] = brush(RGB(64, 64, 64), false);
    m[BLACK_BRUSH] = brush(RGB(0, 0, 0), false);
    m[NULL_BRUSH] = brush(0, true);
    m[WHITE_PEN] = pen(RGB(255, 255, 255), PS_SOLID);
    m[BLACK_PEN] = pen(RGB(0, 0, 0), PS_SOLID);
    m[NULL_PEN] = pen(0, PS_NULL);
    auto font = DefaultFont();
    font->stock = true;
    // SYSTEM_FONT and DEFAULT_GUI_FONT share one handle.
    m[SYSTEM_FONT] = m[DEFAULT_GUI_FONT] = Register(font);
    auto pal = std::make_shared<Palette>();
    pal->stock = true;
    m[DEFAULT_PALETTE] = Register(pal);
    // A memory DC starts with a 1 x 1 bitmap selected.
    auto one = std::make_shared<Bitmap>();
    one->Allocate(1, 1, 32, true);
    one->stock = true;
    // Key -1 is internal: GetStockObject rejects negative indices, so only CreateCompatibleDC
    // reaches this bitmap.
    m[-1] = Register(one);
    return m;
  }();
  auto it = stock.find(index);
  return it == stock.end() ? nullptr : it->second;
}

// One 32-bit top-down bitmap, sized from the screen metrics at first call and shared by every
// screen DC. It is never registered, so no handle names it.
std::shared_ptr<Bitmap> ScreenSurface() {
  static std::shared_ptr<Bitmap> screen = [] {
    auto b = std::make_shared<Bitmap>();
    b->Allocate(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 32, true);
    return b;
  }();
  return screen;
}

// Every new DC starts with a black pen, a white brush and the system font. Its handle is the Dc's
// address.
HDC NewDc(std::shared_ptr<Dc> dc) {
  dc->pen = Stock(BLACK_PEN);
  dc->brush = Stock(WHITE_BRUSH);
  dc->font = Stock(SYSTEM_FONT);
  return static_cast<HDC>(Register(dc));
}

// Reads pixel (x, y) as BGRA (24-bit pixels read with alpha 0).
inline void ReadPixel(const Bitmap& b, int x, int y, BYTE out[4]) {
  // Pixels are 3 or 4 bytes, bpp / 8, from the start of row y.
  const BYTE* p = b.Row(y) + x * (b.bpp / 8);
  out[0] = p[0];
  out[1] = p[1];
  out[2] = p[2];
  out[3] = b.bpp == 32 ? p[3] : 0;
}

inline void WritePixel(Bitmap& b, int x, int y, const BYTE in[4]) {
  BYTE* p = b.Row(y) + x * (b.bpp / 8);
  p[0] = in[0];
  p[1] = in[1];
  p[2] = in[2];
  // A 24-bit destination has no alpha byte, so in[3] is dropped.
  if (b.bpp == 32) p[3] = in[3];
}

// Transfer recognises this exact lambda type and turns unscaled 32-bit to 32-bit copies into one
// memcpy per row.
constexpr auto CopyPixel = [](const BYTE* s, BYTE* d) {
  std::memcpy(d, s, 4);
  return true;
};

// Source rectangle sampling for every transfer: destination pixel -> source pixel, nearest. fn
// gets the two pixels as BGRA and changes the destination's only when it answers true.
template <typename Fn>
void Transfer(Bitmap& dst, int x, int y, int cx, int cy, const Bitmap& src, int x1, int y1, int cx1,
              int cy1, Fn&& fn) {
  // An empty extent on either side transfers nothing.
  if (cx == 0 || cy == 0 || cx1 == 0 || cy1 == 0) return;
  const int adx = std::abs(cx), ady = std::abs(cy);
  const int asx = std::abs(cx1), asy = std::abs(cy1);
  // A negative extent runs left or up from its origin. For example, cx = -4 at x = 10 covers
  // columns 6 to 9. When only one side is negative, that axis is read in reverse.
  const bool mirrorX = (cx < 0) != (cx1 < 0), mirrorY = (cy < 0) != (cy1 < 0);
  if (cx < 0) x += cx;
  if (cy < 0) y += cy;
  if (cx1 < 0) x1 += cx1;
  if (cy1 < 0) y1 += cy1;
  // Unscaled transfers (the common case) need no division per pixel.
  const bool sameX = adx == asx, sameY = ady == asy;
  const int srcBytes = src.bpp / 8, dstBytes = dst.bpp / 8;
  for (int j = 0; j < ady; ++j) {
    const int dy = y + j;
    if (dy < 0 || dy >= dst.height) continue;
    // Nearest sampling in 64-bit arithmetic, so the product cannot overflow int. With ady = 4 and
    // asy = 2, rows 0 to 3 read source rows 0, 0, 1, 1.
    int sj = sameY ? j : static_cast<int>(static_cast<long long>(j) * asy / ady);
    // Mirroring flips the index within the source extent: with asy = 3, row 0 reads source row 2.
    if (mirrorY) sj = asy - 1 - sj;
    const int sy = y1 + sj;
    if (sy < 0 || sy >= src.height) continue;
    const BYTE* srcRow = src.Row(sy);
    BYTE* dstRow = dst.Row(dy);
    // As ReadPixel and WritePixel, on rows found once.
    auto pixel = [&](const BYTE* sp, BYTE* dp) {
      BYTE s[4] = {sp[0], sp[1], sp[2], srcBytes == 4 ? sp[3] : BYTE{0}};
      BYTE d[4] = {dp[0], dp[1], dp[2], dstBytes == 4 ? dp[3] : BYTE{0}};
      if (fn(s, d)) {
        dp[0] = d[0];
        dp[1] = d[1];
        dp[2] = d[2];
        if (dstBytes == 4) dp[3] = d[3];
      }
    };
    if (sameX && !mirrorX) {
      // Column i is source column x1 + i: the edges are cut once for the row.
      const int first = std::max({0, -x, -x1});
      const int last = std::min({adx, dst.width - x, src.width - x1});
      // memcpy needs two distinct buffers, so a transfer within one bitmap takes the per-pixel
      // path. BitBlt hands in a snapshot instead.
      if (srcBytes == 4 && dstBytes == 4 && &src != &dst) {
        // Whole BGRA pixels of two bitmaps: no copies to go through, and a plain copy is one
        // block copy of the row.
        if constexpr (std::is_same_v<std::decay_t<Fn>, std::decay_t<decltype(CopyPixel)>>) {
          if (first < last)
            std::memcpy(dstRow + (x + first) * 4, srcRow + (x1 + first) * 4,
                        static_cast<size_t>(last - first) * 4);
        } else {
          // Here fn works on the bitmaps' own bytes. Its answer is not consulted, so a pixel it
          // leaves alone stays as it was.
          for (int i = first; i < last; ++i) fn(srcRow + (x1 + i) * 4, dstRow + (x + i) * 4);
        }
      } else {
        for (int i = first; i < last; ++i)
          pixel(srcRow + (x1 + i) * srcBytes, dstRow + (x + i) * dstBytes);
      }
      continue;
    }
    // Scaled or mirrored rows clip and sample each column separately.
    for (int i = 0; i < adx; ++i) {
      const int dx = x + i;
      if (dx < 0 || dx >= dst.width) continue;
      int si = sameX ? i : static_cast<int>(static_cast<long long>(i) * asx / adx);
      if (mirrorX) si = asx - 1 - si;
      const int sx = x1 + si;
      if (sx < 0 || sx >= src.width) continue;
      pixel(srcRow + sx * srcBytes, dstRow + dx * dstBytes);
    }
  }
}

// An object rather than a function, so that every transfer inlines the copy.
std::shared_ptr<Bitmap> TargetOf(HDC hdc, std::shared_ptr<Dc>* out = nullptr) {
  // Null for an unknown handle or a window whose surface cannot be found. The Dc is handed back
  // through out only on success.
  auto dc = LookupDc(hdc);
  if (!dc) return nullptr;
  if (out) *out = dc;
  return CurrentTarget(*dc);
}

// Window DCs push their drawing to the window. Screen and memory DCs have nothing to present.
void Present(const Dc& dc) {
  if (dc.window != nullptr) win32::detail::PresentWindow(dc.window, nullptr);
}

// Handles the raster operations that need no source, ignoring the CAPTUREBLT bit. A null or
// missing brush makes PATCOPY succeed without drawing. Any other operation answers false, and the
// callers then fail. Callers hold the pixel lock.
bool BlitRop(const Dc& dst, Bitmap& target, int x, int y, int cx, int cy, DWORD rop) {
  COLORREF color;
  switch (rop & ~CAPTUREBLT) {
    case BLACKNESS:
      color = 0;
      break;
    case WHITENESS:
      color = RGB(255, 255, 255);
      break;
    case PATCOPY: {
      auto b = LookupAs<Brush>(dst.brush, Kind::Brush);
      if (!b || b->null) return true;
      color = b->color;
      break;
    }
    default:
      return false;
  }
  FillSolid(target, RECT{x, y, x + cx, y + cy}, color);
  return true;
}

// Sets one field of a DC and answers the old value (fail when the DC is unknown).
template <typename T>
T Exchange(HDC hdc, T Dc::*field, T value, T fail) {
  // For example, SetBkMode(hdc, 2) on a DC whose mode is 1 stores 2 and answers 1, while an
  // unknown DC answers the fail value.
  auto dc = LookupDc(hdc);
  if (!dc) return fail;
  const T old = (*dc).*field;
  (*dc).*field = value;
  return old;
}

}  // namespace

// Frees storage the way Zeroed obtained it. The reset fields make a second Release do nothing.
void PixelStore::Release() {
  if (m_mapped)
    munmap(m_data, m_size);
  else
    std::free(m_data);
  m_data = nullptr;
  m_size = 0;
  m_mapped = false;
}

// Any previous storage is released first, so earlier pointers into it become invalid. A request
// for zero bytes leaves the store empty and answers nullptr.
BYTE* PixelStore::Zeroed(size_t bytes, Origin origin) {
  Release();
  if (bytes == 0) return nullptr;
  // Below a few pages a mapping of its own saves nothing.
  if (origin == kUntouched && bytes >= 16 * 4096) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    m_data = static_cast<BYTE*>(p);
    m_mapped = true;
  } else {
    m_data = static_cast<BYTE*>(std::calloc(bytes, 1));
    if (m_data == nullptr) throw std::bad_alloc();
  }
  m_size = bytes;
  return m_data;
}

// Keyed by address, so registering the same object again keeps a single entry. The table shares
// ownership until the handle is erased.
HGDIOBJ Register(std::shared_ptr<Object> obj) {
  HGDIOBJ h = obj.get();
  std::lock_guard lock(ObjectsMutex());
  Objects()[h] = std::move(obj);
  return h;
}

// Returns a shared copy, so the object outlives a concurrent DeleteObject for as long as the
// caller holds it.
std::shared_ptr<Object> Lookup(HGDIOBJ handle) {
  if (handle == nullptr) return nullptr;
  std::lock_guard lock(ObjectsMutex());
  auto it = Objects().find(handle);
  return it == Objects().end() ? nullptr : it->second;
}

// Window DCs fetch the window's surface on every call and store it, so drawing goes to the
// window's current surface. On failure dc.target is left as it was and nullptr is returned.
std::shared_ptr<Bitmap> CurrentTarget(Dc& dc) {
  if (dc.window != nullptr) {
    HWND owner;
    std::shared_ptr<Bitmap> current;
    if (!win32::detail::WindowSurface(dc.window, current, owner)) return nullptr;
    dc.target = std::move(current);
  }
  return dc.target;
}

std::shared_ptr<Dc> LookupDc(HDC hdc) { return LookupAs<Dc>(static_cast<HGDIOBJ>(hdc), Kind::Dc); }

// Coverage of zero or less, or a pixel outside the bitmap, changes nothing. The colour is
// reordered to B, G, R to match the pixel bytes.
void Blend(Bitmap& bmp, int x, int y, COLORREF color, int coverage) {
  if (coverage <= 0 || x < 0 || y < 0 || x >= bmp.width || y >= bmp.height) return;
  const int c[3] = {GetBValue(color), GetGValue(color), GetRValue(color)};
  BlendPixel(bmp.Row(y) + x * (bmp.bpp / 8), bmp.bpp, c, coverage);
}

// The rectangle is clipped to the bitmap, and an empty or inverted one draws nothing. On 32-bit
// bitmaps alpha is written as 0.
void FillSolid(Bitmap& bmp, const RECT& rect, COLORREF color) {
  const int l = std::max<LONG>(0, rect.left), t = std::max<LONG>(0, rect.top);
  const int r = std::min<LONG>(bmp.width, rect.right), b = std::min<LONG>(bmp.height, rect.bottom);
  const BYTE px[4] = {GetBValue(color), GetGValue(color), GetRValue(color), 0};
  if (l >= r || t >= b) return;
  // One row pixel by pixel, the others copied from it.
  for (int x = l; x < r; ++x) WritePixel(bmp, x, t, px);
  const int bytes = bmp.bpp / 8;
  const BYTE* first = bmp.Row(t) + l * bytes;
  for (int y = t + 1; y < b; ++y)
    std::memcpy(bmp.Row(y) + l * bytes, first, static_cast<size_t>(r - l) * bytes);
}

}  // namespace win32::gdi

using namespace win32::gdi;

// A null window gives a screen DC on the shared surface. An unknown window fails with
// ERROR_INVALID_WINDOW_HANDLE.
HDC GetDC(HWND hwnd) {
  auto dc = std::make_shared<Dc>();
  if (hwnd == nullptr) {
    dc->target = ScreenSurface();
    dc->screen = true;
  } else {
    HWND owner;
    if (!win32::detail::WindowSurface(hwnd, dc->target, owner)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    dc->window = hwnd;
  }
  return NewDc(dc);
}

// The window argument is not used: the DC's own window is presented before the DC is deleted.
int ReleaseDC(HWND, HDC hdc) {
  auto dc = LookupDc(hdc);
  if (!dc) return 0;
  Present(*dc);
  DeleteDC(hdc);
  return 1;
}

// Only the driver name "DISPLAY", in any case, is accepted. The result is a screen DC and the
// other arguments are ignored.
HDC CreateDCW(LPCWSTR driver, LPCWSTR, LPCWSTR, const void*) {
  if (driver == nullptr || !win32::detail::EqualNoCase(driver, L"DISPLAY")) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return GetDC(nullptr);
}

// The argument is ignored. Every memory DC starts on the shared stock 1 x 1 bitmap.
HDC CreateCompatibleDC(HDC) {
  auto dc = std::make_shared<Dc>();
  dc->bitmap = Stock(-1);
  dc->target = LookupAs<Bitmap>(dc->bitmap, Kind::Bitmap);
  return NewDc(dc);
}

// Erasing the entry drops the table's reference. The Dc itself lives on while any Lookup copy is
// held.
BOOL DeleteDC(HDC hdc) {
  auto dc = LookupDc(hdc);
  if (!dc) return FALSE;
  if (auto b = LookupAs<Bitmap>(dc->bitmap, Kind::Bitmap)) --b->selectedCount;
  std::lock_guard lock(ObjectsMutex());
  Objects().erase(static_cast<HGDIOBJ>(hdc));
  return TRUE;
}

// The DC is ignored. Indices not listed answer 0.
int GetDeviceCaps(HDC, int index) {
  switch (index) {
    case BITSPIXEL: {
      // The display's own depth when there is one (the off-screen desktop is 32-bit).
      const int bits = ScreenBitsPerPixel();
      return bits > 0 ? bits : 32;
    }
    case PLANES:
      return 1;
    case HORZRES:
      return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES:
      return GetSystemMetrics(SM_CYSCREEN);
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    default:
      return 0;
  }
}

// Accepts only 24-bit BI_RGB or 32-bit BI_RGB or BI_BITFIELDS. A negative height means top-down,
// so biHeight = -100 gives 100 rows stored top-down. *bits stays null on any failure.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD) {
  if (bits != nullptr) *bits = nullptr;
  if (info == nullptr) return nullptr;
  const auto& h = info->bmiHeader;
  const int bpp = h.biBitCount;
  if (h.biWidth <= 0 || h.biHeight == 0 || (bpp != 24 && bpp != 32) ||
      (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && bpp == 32))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto b = std::make_shared<Bitmap>();
  b->Allocate(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight, bpp, h.biHeight < 0);
  if (bits != nullptr) *bits = b->bits;
  return static_cast<HBITMAP>(Register(b));
}

// Always 32-bit and top-down, whatever the DC's format.
HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  auto b = std::make_shared<Bitmap>();
  b->Allocate(width, height, 32, true);
  return static_cast<HBITMAP>(Register(b));
}

// Bitmaps go only into memory DCs. The selection count moves from the old bitmap to the new one,
// and the DC draws on the new one at once.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  auto dc = LookupDc(hdc);
  auto o = Lookup(obj);
  if (!dc || !o) return nullptr;
  HGDIOBJ old = nullptr;
  switch (o->kind) {
    case Kind::Bitmap: {
      if (dc->window != nullptr || dc->screen) return nullptr;
      old = dc->bitmap;
      if (auto ob = LookupAs<Bitmap>(old, Kind::Bitmap)) --ob->selectedCount;
      dc->bitmap = obj;
      dc->target = std::static_pointer_cast<Bitmap>(o);
      ++dc->target->selectedCount;
      return old;
    }
    case Kind::Pen:
      old = dc->pen;
      dc->pen = obj;
      return old;
    case Kind::Brush:
      old = dc->brush;
      dc->brush = obj;
      return old;
    case Kind::Font:
      old = dc->font;
      dc->font = obj;
      return old;
    // Regions are not kept. The answer is the SIMPLEREGION value cast to a handle.
    case Kind::Region:
      return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(SIMPLEREGION));
    default:
      return nullptr;
  }
}

// DC handles are refused; they go through DeleteDC. Stock objects report success and stay
// registered.
BOOL DeleteObject(HGDIOBJ obj) {
  auto o = Lookup(obj);
  if (!o || o->kind == Kind::Dc) return FALSE;
  if (o->stock) return TRUE;
  // A bitmap still selected into a DC stays alive with it; the handle goes either way.
  std::lock_guard lock(ObjectsMutex());
  Objects().erase(obj);
  return TRUE;
}

// Only bitmaps are described. A null buffer asks for the size needed, and a buffer too small gets
// 0.
int GetObjectW(HGDIOBJ obj, int size, LPVOID out) {
  auto o = Lookup(obj);
  if (!o) return 0;
  if (o->kind == Kind::Bitmap) {
    if (out == nullptr) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    auto b = std::static_pointer_cast<Bitmap>(o);
    BITMAP bm{0, b->width, b->height, b->stride, 1, static_cast<WORD>(b->bpp), b->bits};
    std::memcpy(out, &bm, sizeof(bm));
    return sizeof(BITMAP);
  }
  return 0;
}

// Negative indices are refused, so the internal -1 bitmap never leaves this file.
HGDIOBJ GetStockObject(int index) { return index < 0 ? nullptr : Stock(index); }

namespace {

// The colours of indexed pictures: black and white; the 16 colours of the classic display; red,
// green and blue in 3, 3 and 2 bits.
constexpr BYTE kSixteen[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                  {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                  {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                  {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

// Writes 2^bpp entries into the caller's table.
void FillPalette(int bpp, RGBQUAD* table) {
  for (int i = 0; i < (1 << bpp); ++i) {
    BYTE r = 0, g = 0, b = 0;
    if (bpp == 1) {
      r = g = b = i == 0 ? 0 : 255;
    } else if (bpp == 4) {
      r = kSixteen[i][0], g = kSixteen[i][1], b = kSixteen[i][2];
    } else {
      // 8-bit indices hold red in bits 7 to 5, green in bits 4 to 2 and blue in bits 1 to 0. For
      // example, 0xE3 gives red 255, green 0 and blue 255.
      r = static_cast<BYTE>((i >> 5) * 255 / 7);
      g = static_cast<BYTE>(((i >> 2) & 7) * 255 / 7);
      b = static_cast<BYTE>((i & 3) * 255 / 3);
    }
    table[i] = RGBQUAD{b, g, r, 0};
  }
}

// The palette entry nearest to a BGRA pixel.
int PaletteIndex(int bpp, const BYTE px[4]) {
  const int b = px[0], g = px[1], r = px[2];
  // The weights sum to 1000, so the threshold is a luma of 128: grey (128, 128, 128) scores
  // exactly 128000 and maps to white.
  if (bpp == 1) return r * 299 + g * 587 + b * 114 >= 128000 ? 1 : 0;
  if (bpp == 8)
    return ((r * 7 + 127) / 255) << 5 | ((g * 7 + 127) / 255) << 2 | (b * 3 + 127) / 255;
  // For 4 bits, the nearest entry by squared distance wins. The strict comparison keeps the lower
  // index on ties.
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < 16; ++i) {
    const int dr = r - kSixteen[i][0], dg = g - kSixteen[i][1], db = b - kSixteen[i][2];
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) best = i, bestDistance = distance;
  }
  return best;
}

}  // namespace

// With no buffer, the header is filled with the bitmap's own format and the answer is 1. Otherwise
// rows are converted to the requested depth, the requested width must equal the bitmap's, and the
// answer is the number of rows written.
int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT) {
  auto b = LookupAs<Bitmap>(bitmap, Kind::Bitmap);
  if (!b || info == nullptr) return 0;
  auto& h = info->bmiHeader;
  // Reached only when no pixel buffer is given.
  if (bits == nullptr) {
    h.biWidth = b->width;
    h.biHeight = b->topDown ? -b->height : b->height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(b->bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(b->stride * b->height);
    return 1;
  }
  const int bpp = h.biBitCount;
  const bool indexed = bpp == 1 || bpp == 4 || bpp == 8;
  if ((bpp != 24 && bpp != 32 && !indexed) || h.biWidth != b->width) return 0;
  // The colour table follows the header, as long as the caller made the block.
  if (indexed)
    FillPalette(bpp, reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(info) + h.biSize));
  const bool topDown = h.biHeight < 0;
  // Rows are padded to whole 32-bit words. For example, width 10 at 4 bpp needs 40 bits, so each
  // row takes 8 bytes.
  const int stride = ((b->width * bpp + 31) / 32) * 4;
  // A start past the last row gives a count of zero or less, so no row is written.
  const int count = std::min<int>(static_cast<int>(lines), b->height - static_cast<int>(start));
  PixelLock hold(*b);
  auto* out = static_cast<BYTE*>(bits);
  for (int i = 0; i < count; ++i) {
    // Scan line numbers count from the bottom for bottom-up requests, from the top otherwise.
    const int scan = static_cast<int>(start) + i;
    // For a bottom-up request, scan 0 is the bitmap's bottom row.
    const int y = topDown ? scan : b->height - 1 - scan;
    BYTE* row = out + static_cast<size_t>(i) * stride;
    // The row is cleared first because indices are ORed into it.
    if (indexed) std::memset(row, 0, static_cast<size_t>(stride));
    for (int x = 0; x < b->width; ++x) {
      BYTE px[4];
      ReadPixel(*b, x, y, px);
      if (!indexed) {
        std::memcpy(row + x * (bpp / 8), px, static_cast<size_t>(bpp / 8));
        continue;
      }
      // Indices are packed from the most significant bits of each byte.
      const int index = PaletteIndex(bpp, px);
      // For example, at 4 bpp pixel 2 fills the high nibble of byte 1, and pixel 3 the low nibble.
      const int bit = x * bpp;
      row[bit / 8] |= static_cast<BYTE>(index << (8 - bpp - bit % 8));
    }
  }
  return count;
}

// Drawing lands in the bitmaps as each call runs, so there is nothing to flush.
BOOL GdiFlush() { return TRUE; }

// Any operation other than SRCCOPY never looks at the source DC.
BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop) {
  std::shared_ptr<Dc> d;
  auto db = TargetOf(dst, &d);
  if (!db) return FALSE;
  if ((rop & ~CAPTUREBLT) != SRCCOPY) {
    PixelLock hold(*db);
    return BlitRop(*d, *db, x, y, cx, cy, rop) ? TRUE : FALSE;
  }
  std::shared_ptr<Dc> s;
  auto sb = TargetOf(src, &s);
  if (!sb) return FALSE;
  // The screen's picture comes from the display itself when there is one.
  if (s->screen && sb == ScreenSurface()) {
    PixelLock grab(*sb);
    GrabScreen(*sb, x1, y1, cx, cy);
  }
  PixelLock hold(*db, sb.get());
  // The copy borrows the snapshot's buffer for this call only. Because it is a distinct Bitmap,
  // the one-memcpy path stays open.
  if (sb == db) {
    // Overlapping copies within one bitmap read from a snapshot.
    Bitmap copy;
    copy.width = sb->width;
    copy.height = sb->height;
    copy.bpp = sb->bpp;
    copy.topDown = sb->topDown;
    copy.stride = sb->stride;
    std::vector<BYTE> snapshot(sb->bits, sb->bits + static_cast<size_t>(sb->stride) * sb->height);
    copy.bits = snapshot.data();
    Transfer(*db, x, y, cx, cy, copy, x1, y1, cx, cy, CopyPixel);
    return TRUE;
  }
  Transfer(*db, x, y, cx, cy, *sb, x1, y1, cx, cy, CopyPixel);
  return TRUE;
}

// The mode is only stored; Transfer always samples nearest. The previous mode is answered, or 0
// for an unknown DC.
int SetStretchBltMode(HDC hdc, int mode) { return Exchange<int>(hdc, &Dc::stretchMode, mode, 0); }

// Like BitBlt but with separate source extents, and with no screen grab or snapshot.
BOOL StretchBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, int cx1, int cy1,
                DWORD rop) {
  std::shared_ptr<Dc> d;
  auto db = TargetOf(dst, &d);
  if (!db) return FALSE;
  if ((rop & ~CAPTUREBLT) != SRCCOPY) {
    PixelLock hold(*db);
    return BlitRop(*d, *db, x, y, cx, cy, rop) ? TRUE : FALSE;
  }
  auto sb = TargetOf(src);
  if (!sb) return FALSE;
  PixelLock hold(*db, sb.get());
  Transfer(*db, x, y, cx, cy, *sb, x1, y1, cx1, cy1, CopyPixel);
  return TRUE;
}

// The caller's buffer is wrapped in a Bitmap view without copying, with rows padded to four bytes.
// The answer is the destination height |cy|.
int StretchDIBits(HDC dst, int x, int y, int cx, int cy, int x1, int y1, int cx1, int cy1,
                  const void* bits, const BITMAPINFO* info, UINT, DWORD rop) {
  auto db = TargetOf(dst);
  if (!db || bits == nullptr || info == nullptr) return 0;
  const auto& h = info->bmiHeader;
  if ((h.biBitCount != 24 && h.biBitCount != 32) || h.biWidth <= 0 || h.biHeight == 0) return 0;
  if ((rop & ~CAPTUREBLT) != SRCCOPY) return 0;
  Bitmap view;
  view.width = h.biWidth;
  view.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  view.bpp = h.biBitCount;
  view.topDown = h.biHeight < 0;
  view.stride = ((view.width * view.bpp + 31) / 32) * 4;
  view.bits = static_cast<BYTE*>(const_cast<void*>(bits));
  // The source origin of a bottom-up DIB is its lower-left corner.
  const int sy = view.topDown ? y1 : view.height - y1 - cy1;
  PixelLock hold(*db);
  Transfer(*db, x, y, cx, cy, view, x1, sy, cx1, cy1, CopyPixel);
  return std::abs(cy);
}

// Negative extents are refused, so there is no mirroring, and the source rectangle must lie wholly
// inside the source bitmap. Per-pixel alpha applies only with AC_SRC_ALPHA and a 32-bit source.
BOOL AlphaBlend(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, int cx1, int cy1,
                BLENDFUNCTION blend) {
  auto db = TargetOf(dst);
  auto sb = TargetOf(src);
  if (!db || !sb || cx < 0 || cy < 0 || cx1 < 0 || cy1 < 0 || blend.BlendOp != AC_SRC_OVER)
    return FALSE;
  // Both rectangle checks happen before any pixel is touched.
  if (x1 < 0 || y1 < 0 || x1 + cx1 > sb->width || y1 + cy1 > sb->height) return FALSE;
  const int ca = blend.SourceConstantAlpha;
  const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0 && sb->bpp == 32;
  PixelLock hold(*db, sb.get());
  // On 32-bit bitmaps the lambdas below write straight into the destination; for 24-bit ones they
  // write into copies.
  if (ca == 255) {
    // The same sums without the constant alpha, which then scales nothing ((v 255 + 127) / 255
    // is v); an opaque source pixel is a copy, a transparent one an addition.
    Transfer(*db, x, y, cx, cy, *sb, x1, y1, cx1, cy1, [&](const BYTE* s, BYTE* d) {
      const int sa = perPixel ? s[3] : 255;
      if (sa == 255) {
        std::memcpy(d, s, 4);
        return true;
      }
      if (sa == 0) {  // the destination stays whole: (v 255 + 127) / 255 is v
        // The sum saturates: source 100 over destination 200 gives 255.
        for (int k = 0; k < 4; ++k) d[k] = static_cast<BYTE>(std::min(255, s[k] + d[k]));
        return true;
      }
      // For example, with sa = 128, source 60 over destination 200 gives 60 + 100 = 160.
      for (int k = 0; k < 4; ++k)
        d[k] = static_cast<BYTE>(std::min(255, s[k] + (d[k] * (255 - sa) + 127) / 255));
      return true;
    });
    return TRUE;
  }
  Transfer(*db, x, y, cx, cy, *sb, x1, y1, cx1, cy1, [&](const BYTE* s, BYTE* d) {
    // Premultiplied source-over: colour and alpha scaled by the constant alpha, then the
    // destination keeps (1 - source alpha) of itself.
    const int sa = perPixel ? (s[3] * ca + 127) / 255 : ca;
    for (int k = 0; k < 3; ++k) {
      const int sc = (s[k] * ca + 127) / 255;
      d[k] = static_cast<BYTE>(std::min(255, sc + (d[k] * (255 - sa) + 127) / 255));
    }
    d[3] =
        static_cast<BYTE>(std::min(255, (s[3] * ca + 127) / 255 + (d[3] * (255 - sa) + 127) / 255));
    return true;
  });
  return TRUE;
}

// The key is compared on the B, G and R bytes only. Matching pixels leave the destination as it
// was.
BOOL TransparentBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, int cx1,
                    int cy1, UINT transparent) {
  auto db = TargetOf(dst);
  auto sb = TargetOf(src);
  if (!db || !sb) return FALSE;
  const BYTE kb = GetBValue(transparent), kg = GetGValue(transparent), kr = GetRValue(transparent);
  PixelLock hold(*db, sb.get());
  Transfer(*db, x, y, cx, cy, *sb, x1, y1, cx1, cy1, [&](const BYTE* s, BYTE* d) {
    if (s[0] == kb && s[1] == kg && s[2] == kr) return false;
    std::memcpy(d, s, 4);
    return true;
  });
  return TRUE;
}

// A width below 1 becomes 1.
HPEN CreatePen(int style, int width, COLORREF color) {
  auto p = std::make_shared<Pen>();
  p->style = style;
  p->width = std::max(1, width);
  p->color = color;
  return static_cast<HPEN>(Register(p));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto b = std::make_shared<Brush>();
  b->color = color;
  return static_cast<HBRUSH>(Register(b));
}

// A null brush succeeds without drawing. An unknown brush handle answers 0.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  auto db = TargetOf(hdc);
  // Like Windows, a small integer stands for a system colour plus one; treat those as white.
  auto b = LookupAs<Brush>(brush, Kind::Brush);
  if (!db || rect == nullptr || !b) return 0;
  PixelLock hold(*db);
  if (!b->null) FillSolid(*db, *rect, b->color);
  return 1;
}

// The interior is inset by the pen width, then four bands of that width are drawn. With (0, 0, 10,
// 10) and a 2-wide pen, the interior is 2 to 8 and the border covers the rest.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  std::shared_ptr<Dc> dc;
  auto db = TargetOf(hdc, &dc);
  if (!db) return FALSE;
  auto pen = LookupAs<Pen>(dc->pen, Kind::Pen);
  auto brush = LookupAs<Brush>(dc->brush, Kind::Brush);
  // A missing or PS_NULL pen gives no border, and the brush fills the whole rectangle.
  const int w = pen && pen->style != PS_NULL ? pen->width : 0;
  PixelLock hold(*db);
  if (brush && !brush->null)
    FillSolid(*db, RECT{left + w, top + w, right - w, bottom - w}, brush->color);
  if (w > 0) {
    // The pen lies inside the rectangle, which excludes its right and bottom edges.
    FillSolid(*db, RECT{left, top, right, top + w}, pen->color);
    FillSolid(*db, RECT{left, bottom - w, right, bottom}, pen->color);
    FillSolid(*db, RECT{left, top, left + w, bottom}, pen->color);
    FillSolid(*db, RECT{right - w, top, right, bottom}, pen->color);
  }
  return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  auto dc = LookupDc(hdc);
  if (!dc) return FALSE;
  if (old != nullptr) *old = dc->pos;
  dc->pos = POINT{x, y};
  return TRUE;
}

// The current position moves to (x, y) even when nothing is drawn.
BOOL LineTo(HDC hdc, int x, int y) {
  std::shared_ptr<Dc> dc;
  auto db = TargetOf(hdc, &dc);
  if (!db) return FALSE;
  auto pen = LookupAs<Pen>(dc->pen, Kind::Pen);
  if (pen && pen->style != PS_NULL) {
    PixelLock hold(*db);
    // Bresenham, last point excluded, as GDI draws lines; wide pens stamp a square.
    int x0 = dc->pos.x, y0 = dc->pos.y;
    const int dx = std::abs(x - x0), dy = -std::abs(y - y0);
    const int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
    int err = dx + dy;
    // The square starts half a width before the point. Width 3 covers x0 - 1 to x0 + 1, and width
    // 4 covers x0 - 1 to x0 + 2.
    const int half = (pen->width - 1) / 2;
    // A line of zero length draws nothing.
    while (x0 != x || y0 != y) {
      FillSolid(*db, RECT{x0 - half, y0 - half, x0 - half + pen->width, y0 - half + pen->width},
                pen->color);
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
  }
  // The next LineTo continues from this end point.
  dc->pos = POINT{x, y};
  return TRUE;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  // 0xFFFFFFFF is answered for an unknown DC.
  return Exchange<COLORREF>(hdc, &Dc::textColor, color, 0xFFFFFFFFu);
}

COLORREF GetTextColor(HDC hdc) {
  auto dc = LookupDc(hdc);
  return dc ? dc->textColor : 0xFFFFFFFFu;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  return Exchange<COLORREF>(hdc, &Dc::bkColor, color, 0xFFFFFFFFu);
}

int SetBkMode(HDC hdc, int mode) { return Exchange<int>(hdc, &Dc::bkMode, mode, 0); }

// The update rectangle falls back to the whole client area. The erase flag is read and cleared
// under the windows lock, and the window is validated before its DC is made. fErase ends up true
// when WM_ERASEBKGND answers 0.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  if (ps == nullptr || !win32::CheckWindowThread(hwnd, "BeginPaint")) return nullptr;
  std::memset(ps, 0, sizeof(*ps));
  RECT update{};
  if (!GetUpdateRect(hwnd, &update, FALSE)) GetClientRect(hwnd, &update);
  bool erase = false;
  {
    std::lock_guard lock(win32::detail::WindowsMutex());
    if (win32::detail::Window* w = win32::detail::FindWindowLocked(hwnd)) {
      // The flag is consumed, so a second BeginPaint without a new request does not erase.
      erase = w->eraseWanted;
      w->eraseWanted = false;
    }
  }
  ValidateRect(hwnd, nullptr);
  HDC hdc = GetDC(hwnd);
  ps->hdc = hdc;
  ps->rcPaint = update;
  // A window that erases nothing itself is told so, to paint its background.
  if (erase && hdc != nullptr)
    ps->fErase =
        win32::detail::CallProc(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0;
  return hdc;
}

// Presents only the painted rectangle, where ReleaseDC presents the whole window, then deletes the
// DC.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (ps == nullptr || ps->hdc == nullptr || !win32::CheckWindowThread(hwnd, "EndPaint"))
    return FALSE;
  auto dc = LookupDc(ps->hdc);
  // Screen and memory DCs have nothing to present.
  if (dc && dc->window != nullptr) win32::detail::PresentWindow(hwnd, &ps->rcPaint);
  DeleteDC(ps->hdc);
  return TRUE;
}

namespace win32 {

namespace {
// cairo's 32-bit pixels are native-endian words, so on a little-endian host their bytes are B, G,
// R, A, the order ReadPixel gives.
bool SavePng(const gdi::Bitmap& b, const std::wstring& path, bool withAlpha) {
  cairo_surface_t* s = cairo_image_surface_create(
      withAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, b.width, b.height);
  // cairo requires a flush before its pixel data is touched directly and mark_dirty afterwards.
  cairo_surface_flush(s);
  BYTE* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < b.height; ++y) {
    BYTE* out = data + y * stride;
    for (int x = 0; x < b.width; ++x) {
      BYTE px[4];
      gdi::ReadPixel(b, x, y, px);
      std::memcpy(out + x * 4, px, 4);
      // RGB24 ignores the fourth byte; 255 makes it opaque anyway.
      if (!withAlpha) out[x * 4 + 3] = 255;
    }
  }
  cairo_surface_mark_dirty(s);
  const bool ok = cairo_surface_write_to_png(s, ToUtf8(path).c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}
}  // namespace

// The negative height makes the section top-down.
HBITMAP CreateDib32(HDC hdc, int width, int height, void** bits) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  return CreateDIBSection(hdc, &bi, DIB_RGB_COLORS, bits, nullptr, 0);
}

bool SaveBitmapPng(HBITMAP bitmap, const std::wstring& path, bool withAlpha) {
  auto b = gdi::LookupAs<gdi::Bitmap>(bitmap, gdi::Kind::Bitmap);
  // Alpha is kept only when the bitmap actually has it.
  return b && SavePng(*b, path, withAlpha && b->bpp == 32);
}

// The copy is the raw rows, including row padding, taken under the pixel lock.
bool ReadWindowPixels(HWND hwnd, std::vector<BYTE>& pixels, int& width, int& height) {
  std::shared_ptr<gdi::Bitmap> s;
  HWND owner;
  if (!detail::WindowSurface(hwnd, s, owner)) return false;
  gdi::PixelLock hold(*s);
  width = s->width;
  height = s->height;
  pixels.assign(s->bits, s->bits + static_cast<size_t>(s->stride) * s->height);
  return true;
}

bool SaveWindowPng(HWND hwnd, const std::wstring& path) {
  std::shared_ptr<gdi::Bitmap> s;
  HWND owner;
  if (!detail::WindowSurface(hwnd, s, owner)) return false;
  gdi::PixelLock hold(*s);
  return SavePng(*s, path, false);
}

// DCs count as live objects too, while stock objects do not.
size_t LiveGdiObjectCount() {
  std::lock_guard lock(gdi::ObjectsMutex());
  size_t live = 0;
  for (const auto& [handle, object] : gdi::Objects())
    if (!object->stock) ++live;
  return live;
}

}  // namespace win32
