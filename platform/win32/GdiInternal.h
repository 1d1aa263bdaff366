#pragma once
// GDI objects behind the handles. Bitmaps keep the exact Windows pixel layout (24 or 32 bits,
// rows padded to 4 bytes, bottom-up unless created top-down), so callers that touch the bits
// see what they would see on Windows.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "win32/Types.h"

namespace win32::gdi {

enum class Kind { Bitmap, Pen, Brush, Font, Region, Palette, Dc, Icon };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  bool stock = false;
};

// Pixel memory that reads as zero from the start, had from calloc: a block the allocator
// takes fresh from the kernel is zero already and is left unwritten, so a large bitmap costs
// no memory until drawn on (the screen DC's); a reused block is cleared. The allocator reuses
// freed large blocks once it has seen one freed, so memory that must stay untouched until
// drawn on (a window's surface, made again on every change of size) asks for `kUntouched`:
// pages of its own from the kernel.
class PixelStore {
 public:
  enum Origin { kAllocator, kUntouched };
  PixelStore() = default;
  PixelStore(const PixelStore&) = delete;
  PixelStore& operator=(const PixelStore&) = delete;
  ~PixelStore() { Release(); }

  // Drops what was held and answers `bytes` zero bytes (nullptr for none).
  BYTE* Zeroed(size_t bytes, Origin origin = kAllocator);
  BYTE* data() const { return m_data; }
  size_t size() const { return m_size; }

 private:
  void Release();
  BYTE* m_data = nullptr;
  size_t m_size = 0;
  bool m_mapped = false;
};

struct Bitmap : Object {
  Bitmap() : Object(Kind::Bitmap) {}
  int width = 0;
  int height = 0;
  int bpp = 32;
  bool topDown = true;
  int stride = 0;
  BYTE* bits = nullptr;
  PixelStore storage;
  int selectedCount = 0;
  // Held while the pixels are read or written: a window's surface is drawn by painters on
  // other threads (a video preview) while its host shows it.
  mutable std::mutex lock;

  BYTE* Row(int y) const { return topDown ? bits + y * stride : bits + (height - 1 - y) * stride; }
  void Allocate(int w, int h, int bitsPerPixel, bool topDownRows,
                PixelStore::Origin origin = PixelStore::kAllocator) {
    width = w;
    height = h;
    bpp = bitsPerPixel;
    topDown = topDownRows;
    stride = ((w * bpp + 31) / 32) * 4;
    bits = storage.Zeroed(static_cast<size_t>(stride) * static_cast<size_t>(h > 0 ? h : 0), origin);
  }
};

struct Pen : Object {
  Pen() : Object(Kind::Pen) {}
  int style = 0;
  int width = 1;
  COLORREF color = 0;
};

struct Brush : Object {
  Brush() : Object(Kind::Brush) {}
  bool null = false;
  COLORREF color = 0;
};

struct Font : Object {
  Font() : Object(Kind::Font) {}
  LONG height = 0;
  LONG width = 0;
  LONG weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  std::wstring face;
};

// A region as runs of covered pixels along each row of its bounding box. A window's shape is
// its size, so a mask of a byte a pixel would cost the start a page fault per 4 096 pixels.
struct Region : Object {
  Region() : Object(Kind::Region) {}
  // x from left up to right (exclusive), relative to box.left.
  struct Run {
    int left = 0, right = 0;
  };
  RECT box{0, 0, 0, 0};
  // Row y's runs are runs[rowStart[y - box.top]] up to runs[rowStart[y - box.top + 1]], left to
  // right, never empty nor touching; rowStart has one entry more than the box has rows.
  std::vector<Run> runs;
  std::vector<uint32_t> rowStart;
  bool Contains(int x, int y) const {
    if (x < box.left || y < box.top || x >= box.right || y >= box.bottom) return false;
    const size_t row = static_cast<size_t>(y - box.top);
    const int at = x - box.left;
    for (uint32_t i = rowStart[row]; i < rowStart[row + 1]; ++i) {
      if (at < runs[i].left) return false;
      if (at < runs[i].right) return true;
    }
    return false;
  }
  void Normalise();                 // shrinks the box to the covered pixels
  std::vector<RECT> Rects() const;  // row runs, for hosts that take rectangles
};

// An icon keeps its own copies of the colour and mask pictures it was made from.
struct Icon : Object {
  Icon() : Object(Kind::Icon) {}
  std::shared_ptr<Bitmap> color;
  std::shared_ptr<Bitmap> mask;
  WORD cursorId = 0;  // a built-in cursor's IDC_ number
};

struct Palette : Object {
  Palette() : Object(Kind::Palette) {}
};

struct Dc : Object {
  Dc() : Object(Kind::Dc) {}
  std::shared_ptr<Bitmap> target;
  HGDIOBJ bitmap = nullptr;  // the selected bitmap's handle (memory DCs)
  HGDIOBJ pen = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ font = nullptr;
  HWND window = nullptr;  // window DCs show their drawing when released
  bool screen = false;
  COLORREF textColor = 0;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = 2;
  int stretchMode = 3;
  POINT pos{0, 0};
};

// Locks the pixels of one bitmap, or of two (source and destination) without deadlock.
class PixelLock {
 public:
  explicit PixelLock(const Bitmap& a, const Bitmap* b = nullptr) : first_(a.lock, std::defer_lock) {
    if (b != nullptr && b != &a) {
      second_ = std::unique_lock(b->lock, std::defer_lock);
      std::lock(first_, second_);
    } else {
      first_.lock();
    }
  }

 private:
  std::unique_lock<std::mutex> first_, second_;
};

// The bitmap a DC draws into now: a window DC follows its window's current surface, which a
// resize replaces. Null when the window is gone.
std::shared_ptr<Bitmap> CurrentTarget(Dc& dc);

// Handles are the objects' addresses, valid while registered.
HGDIOBJ Register(std::shared_ptr<Object> obj);
std::shared_ptr<Object> Lookup(HGDIOBJ handle);
template <typename T>
std::shared_ptr<T> LookupAs(HGDIOBJ handle, Kind kind) {
  auto o = Lookup(handle);
  return o && o->kind == kind ? std::static_pointer_cast<T>(o) : nullptr;
}
std::shared_ptr<Dc> LookupDc(HDC hdc);

// Writes colour at coverage (0..255) into the bitmap: 32-bit pixels get alpha 0, as GDI leaves.
void Blend(Bitmap& bmp, int x, int y, COLORREF color, int coverage);
// The same for a pixel known to lie inside its bitmap; bgr is the colour's blue, green, red.
inline void BlendPixel(BYTE* p, int bpp, const int bgr[3], int coverage) {
  if (coverage == 255) {  // (c 255 + 127) / 255 is c
    for (int k = 0; k < 3; ++k) p[k] = static_cast<BYTE>(bgr[k]);
  } else {
    for (int k = 0; k < 3; ++k)
      p[k] = static_cast<BYTE>((bgr[k] * coverage + p[k] * (255 - coverage) + 127) / 255);
  }
  if (bpp == 32) p[3] = 0;
}
void FillSolid(Bitmap& bmp, const RECT& rect, COLORREF color);

// Text, in GdiText.cpp.
SIZE MeasureText(const Font* font, const std::wstring& text);
void DrawTextLine(Dc& dc, const Font* font, const std::wstring& text, int x, int y);

// The default GUI font (12 px, the CJK face).
std::shared_ptr<Font> DefaultFont();

// Reads the display's root window into the screen surface at (x, y); false without a display.
bool GrabScreen(Bitmap& screen, int x, int y, int w, int h);
// The pointer on the screen, asked over the grab's own connection (safe from any thread); false
// without a display.
bool GrabCursorPos(POINT& pt);
// The display's top-level windows in stacking order, top first: X id, screen rectangle and
// whether it is mapped. False without a display.
struct ScreenWindow {
  unsigned long xid;
  RECT rect;
  bool mapped;
};
bool GrabTopLevelWindows(std::vector<ScreenWindow>& windows);
// Bits a pixel of the display's default depth takes; 0 without a display.
int ScreenBitsPerPixel();
// Runs fn with that connection (an Xlib Display*) under its lock; false without a display.
bool WithGrabDisplay(const std::function<bool(void* display)>& fn);

}  // namespace win32::gdi
