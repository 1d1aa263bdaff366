// Regions as pixel masks: rectangles, rounded rectangles and their combinations, and the
// window shape they give.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "GdiInternal.h"
#include "WindowInternal.h"
#include "win32/Gdi.h"

namespace win32::gdi {
namespace {

std::shared_ptr<Region> MakeRegion(RECT box) {
  auto r = std::make_shared<Region>();
  if (box.left > box.right) std::swap(box.left, box.right);
  if (box.top > box.bottom) std::swap(box.top, box.bottom);
  r->box = box;
  r->mask.assign(
      static_cast<size_t>(box.right - box.left) * static_cast<size_t>(box.bottom - box.top), 1);
  return r;
}

int Complexity(const Region& r) {
  if (IsRectEmpty(&r.box)) return NULLREGION;
  return std::all_of(r.mask.begin(), r.mask.end(), [](BYTE b) { return b != 0; }) ? SIMPLEREGION
                                                                                  : COMPLEXREGION;
}

}  // namespace

void Region::Normalise() {
  const int w = std::max<LONG>(0, box.right - box.left);
  const int h = std::max<LONG>(0, box.bottom - box.top);
  // Covered columns and rows, read from the mask row by row.
  int l = w, t = h, r = 0, b = 0;
  for (int y = 0; y < h; ++y) {
    const BYTE* row = mask.data() + static_cast<size_t>(y) * w;
    const BYTE* first = std::find_if(row, row + w, [](BYTE v) { return v != 0; });
    if (first == row + w) continue;
    const BYTE* last =
        std::find_if(std::make_reverse_iterator(row + w), std::make_reverse_iterator(first + 1),
                     [](BYTE v) { return v != 0; })
            .base();
    l = std::min(l, static_cast<int>(first - row));
    r = std::max(r, static_cast<int>(last - row));
    t = std::min(t, y);
    b = y + 1;
  }
  if (l >= r || t >= b) {
    box = RECT{0, 0, 0, 0};
    mask.clear();
    return;
  }
  if (l == 0 && t == 0 && r == w && b == h) return;  // already tight
  std::vector<BYTE> m(static_cast<size_t>(r - l) * static_cast<size_t>(b - t));
  for (int y = t; y < b; ++y)
    std::copy_n(mask.data() + static_cast<size_t>(y) * w + l, r - l,
                m.data() + static_cast<size_t>(y - t) * (r - l));
  box = RECT{box.left + l, box.top + t, box.left + r, box.top + b};
  mask.swap(m);
}

std::vector<RECT> Region::Rects() const {
  std::vector<RECT> out;
  for (int y = box.top; y < box.bottom; ++y) {
    int x = box.left;
    while (x < box.right) {
      while (x < box.right && !Contains(x, y)) ++x;
      const int start = x;
      while (x < box.right && Contains(x, y)) ++x;
      if (x > start) out.push_back(RECT{start, y, x, y + 1});
    }
  }
  return out;
}

}  // namespace win32::gdi

using namespace win32::gdi;

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto r = MakeRegion(RECT{left, top, right, bottom});
  r->Normalise();
  return static_cast<HRGN>(Register(r));
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ew, int eh) {
  auto r = MakeRegion(RECT{left, top, right, bottom});
  const int w = r->box.right - r->box.left, h = r->box.bottom - r->box.top;
  const double rx = std::min(std::abs(ew), w) / 2.0, ry = std::min(std::abs(eh), h) / 2.0;
  if (rx > 0 && ry > 0) {
    // Pixel centres outside the corner ellipses are cut away. Only the corner boxes can hold
    // such pixels: a centre within the straight edges' band lies inside.
    const int cornerW = std::min(w, static_cast<int>(std::ceil(rx)));
    const int cornerH = std::min(h, static_cast<int>(std::ceil(ry)));
    for (int y = 0; y < h; ++y) {
      if (y == cornerH && h - cornerH > y) y = h - cornerH;
      for (int x = 0; x < w; ++x) {
        if (x == cornerW && w - cornerW > x) x = w - cornerW;
        const double px = x + 0.5, py = y + 0.5;
        const double cx = px < rx ? rx : (px > w - rx ? w - rx : px);
        const double cy = py < ry ? ry : (py > h - ry ? h - ry : py);
        const double dx = (px - cx) / rx, dy = (py - cy) / ry;
        if (dx * dx + dy * dy > 1.0) r->mask[static_cast<size_t>(y) * w + x] = 0;
      }
    }
  }
  r->Normalise();
  return static_cast<HRGN>(Register(r));
}

int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  auto d = LookupAs<Region>(dst, Kind::Region);
  auto ra = LookupAs<Region>(a, Kind::Region);
  auto rb = mode == RGN_COPY ? ra : LookupAs<Region>(b, Kind::Region);
  if (!d || !ra || !rb || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  RECT box;
  UnionRect(&box, &ra->box, &rb->box);
  Region out;
  out.box = box;
  const int w = box.right - box.left;
  out.mask.assign(
      static_cast<size_t>(w) * static_cast<size_t>(std::max<LONG>(0, box.bottom - box.top)), 0);
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) {
      const bool ia = ra->Contains(x, y), ib = rb->Contains(x, y);
      bool in = false;
      switch (mode) {
        case RGN_AND:
          in = ia && ib;
          break;
        case RGN_OR:
          in = ia || ib;
          break;
        case RGN_XOR:
          in = ia != ib;
          break;
        case RGN_DIFF:
          in = ia && !ib;
          break;
        default:
          in = ia;
          break;
      }
      out.mask[static_cast<size_t>(y - box.top) * w + (x - box.left)] = in ? 1 : 0;
    }
  out.Normalise();
  d->box = out.box;
  d->mask.swap(out.mask);
  return Complexity(*d);
}

BOOL PtInRegion(HRGN region, int x, int y) {
  auto r = LookupAs<Region>(region, Kind::Region);
  return r && r->Contains(x, y) ? TRUE : FALSE;
}

int GetRgnBox(HRGN region, LPRECT rect) {
  auto r = LookupAs<Region>(region, Kind::Region);
  if (!r || rect == nullptr) return ERROR;
  *rect = r->box;
  return Complexity(*r);
}

int OffsetRgn(HRGN region, int dx, int dy) {
  auto r = LookupAs<Region>(region, Kind::Region);
  if (!r) return ERROR;
  if (!IsRectEmpty(&r->box)) OffsetRect(&r->box, dx, dy);
  return Complexity(*r);
}

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
  auto r = region != nullptr ? LookupAs<Region>(region, Kind::Region) : nullptr;
  if (region != nullptr && !r) return 0;
  {
    std::lock_guard lock(win32::detail::WindowsMutex());
    auto* w = win32::detail::FindWindowLocked(hwnd);
    if (w == nullptr || w->remote) return 0;
    w->region = r;
  }
  std::vector<RECT> rects;
  if (r) rects = r->Rects();
  win32::detail::RunOnOwnerThread(hwnd, [&]() -> LRESULT {
    std::lock_guard lock(win32::detail::WindowsMutex());
    auto* w = win32::detail::FindWindowLocked(hwnd);
    if (w != nullptr && w->host) w->host->SetShape(r ? &rects : nullptr);
    return 0;
  });
  if (region != nullptr) DeleteObject(region);  // the window owns it now
  if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
  return 1;
}
