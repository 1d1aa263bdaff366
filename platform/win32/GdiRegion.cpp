// Regions as runs along rows: rectangles, rounded rectangles and their combinations, and the
// window shape they give.
#include <algorithm>
#include <cmath>

#include "GdiInternal.h"
#include "WindowInternal.h"
#include "win32/Gdi.h"

namespace win32::gdi {
namespace {

// Appends a run to the row being built, joined to the last one when they touch.
void AddRun(Region& r, size_t rowBegin, int left, int right) {
  // Empty and inverted runs are dropped, so no row ever holds an empty run.
  if (left >= right) return;
  // rowBegin marks where the current row's runs start. Without it, a row's first run could merge
  // into the last run of the row before. Within a row, [0,4) then [4,9) become [0,9).
  if (r.runs.size() > rowBegin && r.runs.back().right == left) {
    r.runs.back().right = right;
    return;
  }
  r.runs.push_back(Region::Run{left, right});
}

// EndRow must be called once for each row, even a row with no runs, so that rowStart ends up one
// entry longer than the row count.
void EndRow(Region& r) { r.rowStart.push_back(static_cast<uint32_t>(r.runs.size())); }

// A region whose box is given and none of whose rows has been built yet.
std::shared_ptr<Region> StartRegion(RECT box) {
  auto r = std::make_shared<Region>();
  // Inverted coordinates are swapped, so (10,10,0,0) gives the same box as (0,0,10,10).
  if (box.left > box.right) std::swap(box.left, box.right);
  if (box.top > box.bottom) std::swap(box.top, box.bottom);
  r->box = box;
  r->rowStart.reserve(static_cast<size_t>(box.bottom - box.top) + 1);
  r->rowStart.push_back(0);
  return r;
}

// The region is SIMPLEREGION only when every row holds exactly one run spanning the full box
// width. That test is exact only after Normalise has tightened the box.
int Complexity(const Region& r) {
  if (IsRectEmpty(&r.box)) return NULLREGION;
  const int w = r.box.right - r.box.left;
  const size_t rows = r.rowStart.size() - 1;
  bool whole = r.runs.size() == rows;
  for (size_t i = 0; whole && i < r.runs.size(); ++i)
    whole = r.runs[i].left == 0 && r.runs[i].right == w;
  return whole ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

// Finds the first and last covered rows and the widest reach of their runs, then rebuilds the runs
// relative to the new left edge. For example, a box (10,10)-(20,20) whose only runs are [3,8) on
// rows 2 to 4 becomes (13,12)-(18,15).
void Region::Normalise() {
  const int h = std::max<LONG>(0, box.bottom - box.top);
  // Covered rows and the columns their runs reach.
  int l = 0, t = -1, r = 0, b = 0;
  for (int y = 0; y < h; ++y) {
    if (rowStart[y] == rowStart[y + 1]) continue;
    const int first = runs[rowStart[y]].left, last = runs[rowStart[y + 1] - 1].right;
    if (t < 0) {
      t = y;
      l = first;
      r = last;
    }
    l = std::min(l, first);
    r = std::max(r, last);
    b = y + 1;
  }
  // With no covered pixel, the box becomes the empty box at the origin and rowStart holds only 0.
  if (t < 0) {
    box = RECT{0, 0, 0, 0};
    runs.clear();
    rowStart.assign(1, 0);
    return;
  }
  if (l == 0 && t == 0 && r == box.right - box.left && b == h) return;  // already tight
  std::vector<Run> kept;
  std::vector<uint32_t> starts{0};
  for (int y = t; y < b; ++y) {
    for (uint32_t i = rowStart[y]; i < rowStart[y + 1]; ++i)
      kept.push_back(Run{runs[i].left - l, runs[i].right - l});
    starts.push_back(static_cast<uint32_t>(kept.size()));
  }
  box = RECT{box.left + l, box.top + t, box.left + r, box.top + b};
  runs.swap(kept);
  rowStart.swap(starts);
}

// Each run becomes one rectangle one pixel high, and rows are not merged. A plain 100-row
// rectangle therefore gives 100 rectangles.
std::vector<RECT> Region::Rects() const {
  std::vector<RECT> out;
  out.reserve(runs.size());
  for (int y = box.top; y < box.bottom; ++y) {
    const size_t row = static_cast<size_t>(y - box.top);
    for (uint32_t i = rowStart[row]; i < rowStart[row + 1]; ++i)
      out.push_back(RECT{box.left + runs[i].left, y, box.left + runs[i].right, y + 1});
  }
  return out;
}

}  // namespace win32::gdi

using namespace win32::gdi;

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto r = StartRegion(RECT{left, top, right, bottom});
  const int w = r->box.right - r->box.left, h = r->box.bottom - r->box.top;
  // A zero width or height leaves no covered pixel, and Normalise then empties the box.
  for (int y = 0; y < h; ++y) {
    AddRun(*r, r->runs.size(), 0, w);
    EndRow(*r);
  }
  r->Normalise();
  return static_cast<HRGN>(Register(r));
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ew, int eh) {
  auto r = StartRegion(RECT{left, top, right, bottom});
  const int w = r->box.right - r->box.left, h = r->box.bottom - r->box.top;
  // The radii are half the given diameters, clamped to the box. For example, ew 20 on a box 12
  // wide gives rx 6. Negative diameters count by their size.
  const double rx = std::min(std::abs(ew), w) / 2.0, ry = std::min(std::abs(eh), h) / 2.0;
  // Pixel centres outside the corner ellipses are cut away. Only the corner boxes can hold
  // such pixels: a centre within the straight edges' band lies inside. The shape is convex, so
  // a row keeps one run between its cut ends.
  const bool round = rx > 0 && ry > 0;
  const int cornerW = std::min(w, static_cast<int>(std::ceil(rx)));
  const int cornerH = std::min(h, static_cast<int>(std::ceil(ry)));
  // The cut test clamps the pixel centre into the inner rectangle [rx, w - rx] by [ry, h - ry].
  // The centre lies outside a corner ellipse only when its distance from the clamped point, scaled
  // by the radii, exceeds 1.
  const auto cut = [&](int x, int y) {
    if (x >= cornerW && x < w - cornerW) return false;
    const double px = x + 0.5, py = y + 0.5;
    const double cx = px < rx ? rx : (px > w - rx ? w - rx : px);
    const double cy = py < ry ? ry : (py > h - ry ? h - ry : py);
    const double dx = (px - cx) / rx, dy = (py - cy) / ry;
    return dx * dx + dy * dy > 1.0;
  };
  for (int y = 0; y < h; ++y) {
    int first = 0, last = w;
    // Each end is scanned inward up to the first kept pixel. A row that is cut entirely ends with
    // first equal to last, and AddRun adds nothing for it.
    if (round && (y < cornerH || y >= h - cornerH)) {
      while (first < w && cut(first, y)) ++first;
      while (last > first && cut(last - 1, y)) --last;
    }
    AddRun(*r, r->runs.size(), first, last);
    EndRow(*r);
  }
  r->Normalise();
  return static_cast<HRGN>(Register(r));
}

// The result is built over the union of both boxes, row by row. Every run edge of both regions in
// that row is gathered, sorted and made unique. Each span between neighbouring edges is then
// decided by its left pixel. For example, a [0,5) and b [3,8) under RGN_XOR give [0,3) and [5,8).
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  auto d = LookupAs<Region>(dst, Kind::Region);
  auto ra = LookupAs<Region>(a, Kind::Region);
  // RGN_COPY reads a for both regions, so b may be any value.
  auto rb = mode == RGN_COPY ? ra : LookupAs<Region>(b, Kind::Region);
  if (!d || !ra || !rb || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  RECT box;
  UnionRect(&box, &ra->box, &rb->box);
  const auto out = StartRegion(box);
  const auto edges = [](const Region& r, int y, std::vector<int>& xs) {
    if (y < r.box.top || y >= r.box.bottom) return;
    const size_t row = static_cast<size_t>(y - r.box.top);
    for (uint32_t i = r.rowStart[row]; i < r.rowStart[row + 1]; ++i) {
      xs.push_back(r.box.left + r.runs[i].left);
      xs.push_back(r.box.left + r.runs[i].right);
    }
  };
  std::vector<int> xs;
  for (int y = box.top; y < box.bottom; ++y) {
    // Between two neighbouring edges of either region, both are the same on every pixel.
    xs.assign({static_cast<int>(box.left), static_cast<int>(box.right)});
    edges(*ra, y, xs);
    edges(*rb, y, xs);
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    const size_t rowBegin = out->runs.size();
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      const bool ia = ra->Contains(xs[i], y), ib = rb->Contains(xs[i], y);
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
      if (in) AddRun(*out, rowBegin, xs[i] - box.left, xs[i + 1] - box.left);
    }
    EndRow(*out);
  }
  out->Normalise();
  // The result is built apart and only then moved into dst. dst may therefore also be a or b,
  // which are fully read before dst changes.
  d->box = out->box;
  d->runs.swap(out->runs);
  d->rowStart.swap(out->rowStart);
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
  // Runs are relative to the box, so only the box moves. An empty region stays at the origin.
  if (!IsRectEmpty(&r->box)) OffsetRect(&r->box, dx, dy);
  return Complexity(*r);
}

// Answers 0 for a handle that is not a region, an unknown window or a remote window. A null region
// clears the shape.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
  auto r = region != nullptr ? LookupAs<Region>(region, Kind::Region) : nullptr;
  if (region != nullptr && !r) return 0;
  {
    std::lock_guard lock(win32::detail::WindowsMutex());
    auto* w = win32::detail::FindWindowLocked(hwnd);
    if (w == nullptr || w->remote) return 0;
    // w->region is a shared pointer and keeps the Region object alive after its handle is deleted
    // below.
    w->region = r;
  }
  std::vector<RECT> rects;
  if (r) rects = r->Rects();
  // The host is told on the window's owner thread and under the windows lock. The window is looked
  // up again there because it may have gone in between.
  win32::detail::RunOnOwnerThread(hwnd, [&]() -> LRESULT {
    std::lock_guard lock(win32::detail::WindowsMutex());
    auto* w = win32::detail::FindWindowLocked(hwnd);
    if (w != nullptr)
      win32::detail::CallHostUnlocked(
          *w, [&](win32::detail::Host& host) { host.SetShape(r ? &rects : nullptr); });
    return 0;
  });
  if (region != nullptr) DeleteObject(region);  // the window owns it now
  if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
  return 1;
}
