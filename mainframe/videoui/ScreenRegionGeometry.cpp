/*
 * Pure rectangle arithmetic for the region selector, its frame, control bar, escape tip and the
 * full-screen picker, so the windows only apply what these return. Rectangles are half-open: a
 * point on right or bottom counts as outside. Handles 1 to 9 link HitTest, CursorOfHandle and
 * DragHandle: HitTest finds the handle under the cursor, and DragHandle rebuilds the rectangle
 * from the one at the press. The picker functions keep a 320x240 region following the cursor.
 */
#include "ScreenRegionGeometry.h"

#include <algorithm>

namespace region {

namespace {

bool Contains(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

// Each side is masked to 16 bits, so a negative side wraps; {left 10, top 20, right 330, bottom
// 260} gives wParam 0x0014000A and lParam 0x0104014A.
void PackRegion(const RECT& r, WPARAM& wParam, LPARAM& lParam) {
  const auto lo = [](LONG v) { return static_cast<DWORD>(v) & 0xFFFFu; };
  wParam = static_cast<WPARAM>((lo(r.top) << 16) | lo(r.left));
  lParam = static_cast<LPARAM>((lo(r.bottom) << 16) | lo(r.right));
}

// Overlapping windows resolve to the topmost, since order 0 is the top of the stack.
RECT SnapLookup(const std::vector<WindowSnapEntry>& entries, POINT pt, const RECT& screen) {
  const WindowSnapEntry* best = nullptr;
  for (const WindowSnapEntry& e : entries)
    if (Contains(e.rect, pt) && (best == nullptr || e.order < best->order)) best = &e;
  return best != nullptr ? best->rect : screen;
}

std::vector<WindowSnapEntry> BuildSnapList(const std::vector<SnapCandidate>& windows,
                                           const RECT& screen) {
  std::vector<WindowSnapEntry> out;
  for (const SnapCandidate& w : windows) {
    // Skipped windows take no number, so orders stay consecutive.
    if (!w.visible || w.rect.right <= w.rect.left || w.rect.bottom <= w.rect.top) continue;
    RECT clipped{std::max(w.rect.left, screen.left), std::max(w.rect.top, screen.top),
                 std::min(w.rect.right, screen.right), std::min(w.rect.bottom, screen.bottom)};
    // A window wholly off the screen collapses to zero width or height; it still gets an entry,
    // but the half-open Contains never matches it.
    if (clipped.right < clipped.left) clipped.right = clipped.left;
    if (clipped.bottom < clipped.top) clipped.bottom = clipped.top;
    out.push_back({clipped, static_cast<int>(out.size())});
  }
  return out;
}

RECT SpanRect(POINT a, POINT b) {
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Grows right and bottom only: a 20x80 rectangle at (10,10) becomes 10,10..60,90.
RECT FinishCreated(RECT r) {
  if (r.right - r.left < kMinSide) r.right = r.left + kMinSide;
  if (r.bottom - r.top < kMinSide) r.bottom = r.top + kMinSide;
  return r;
}

Cursor CursorOfHandle(int handle) {
  switch (handle) {
    case 1:
    case 3:
      return Cursor::kSizeWE;
    case 2:
    case 4:
      return Cursor::kSizeNS;
    case 5:
    case 8:
      return Cursor::kSizeNWSE;
    case 6:
    case 7:
      return Cursor::kSizeNESW;
    case 9:
      return Cursor::kSizeAll;
    default:
      return Cursor::kArrow;
  }
}

HitResult HitTest(const RECT& r, POINT p, bool overBar, bool overBarButton) {
  if (Contains(r, p)) {
    // Each edge band is 4 pixels inside r: x from left to left+3, or from right-4 to right-1.
    const bool left = p.x<r.left + 4, right = p.x> r.right - 5;
    const bool top = p.y<r.top + 4, bottom = p.y> r.bottom - 5;
    // Corners are tested before edges, and left before right, so on a rectangle narrower than 8
    // pixels the left handles win.
    int handle = 9;
    if (left && top)
      handle = 5;
    else if (left && bottom)
      handle = 7;
    else if (left)
      handle = 1;
    else if (right && top)
      handle = 6;
    else if (right && bottom)
      handle = 8;
    else if (right)
      handle = 3;
    else if (top)
      handle = 2;
    else if (bottom)
      handle = 4;
    return {handle, CursorOfHandle(handle)};
  }
  // Handle 0 with kNone tells the caller to leave the cursor alone over a bar button; the rest of
  // the bar moves the rectangle.
  if (overBar) return overBarButton ? HitResult{0, Cursor::kNone} : HitResult{9, Cursor::kSizeAll};
  return {0, Cursor::kArrow};
}

RECT DragHandle(int handle, const RECT& s, const RECT& current, POINT p, POINT last, int screenW,
                int screenH) {
  RECT r = s;
  // Each edge stops kMinSide short of the opposite edge of the press rectangle: with s 100..300,
  // dragging left to 280 gives left 250.
  const auto moveLeft = [&] { r.left = std::min(p.x, s.right - kMinSide); };
  const auto moveTop = [&] { r.top = std::min(p.y, s.bottom - kMinSide); };
  const auto moveRight = [&] { r.right = std::max(p.x, s.left + kMinSide); };
  const auto moveBottom = [&] { r.bottom = std::max(p.y, s.top + kMinSide); };
  switch (handle) {
    case 1:
      moveLeft();
      break;
    case 2:
      moveTop();
      break;
    case 3:
      moveRight();
      break;
    case 4:
      moveBottom();
      break;
    case 5:
      moveTop();
      moveLeft();
      break;
    case 6:
      moveRight();
      moveTop();
      break;
    case 7:
      moveBottom();
      moveLeft();
      break;
    case 8:
      moveBottom();
      moveRight();
      break;
    // The move works from current and the last point, not from s, so each call adds only the
    // latest step.
    case 9: {
      r = current;
      const LONG dx = p.x - last.x, dy = p.y - last.y;
      r.left += dx;
      r.right += dx;
      r.top += dy;
      r.bottom += dy;
      const LONG w = r.right - r.left, h = r.bottom - r.top;
      // Clamping restores the saved width and height, so the rectangle slides back onto the screen
      // without changing size.
      if (r.top < 0) r.top = 0, r.bottom = h;
      if (r.left < 0) r.left = 0, r.right = w;
      if (r.right > screenW) r.right = screenW, r.left = screenW - w;
      if (r.bottom > screenH) r.bottom = screenH, r.top = screenH - h;
      break;
    }
    default:
      // Handle 0 and unknown handles leave the rectangle as it is.
      return current;
  }
  return r;
}

RECT PlaceControlBar(const RECT& r, int screenW, int screenH) {
  RECT bar{};
  // Horizontally, the bar spans a wide enough rectangle; otherwise it is kBarWidth long,
  // right-aligned when it would pass the screen's right edge.
  if (r.right - r.left >= kBarWidth) {
    bar.left = r.left;
    bar.right = r.right;
  } else if (r.left + kBarWidth > screenW) {
    bar.left = r.right - kBarWidth;
    bar.right = r.right;
  } else {
    bar.left = r.left;
    bar.right = r.left + kBarWidth;
  }
  // Vertically, the bar goes above, else below; with no room either way it sits inside r's
  // bottom-right corner, replacing the horizontal choice. Example: r 0,0..800,600 on 1920x1080
  // gives 0,600..800,628.
  if (r.top >= kBarHeight) {
    bar.top = r.top - kBarHeight;
    bar.bottom = r.top;
  } else if (r.bottom + kBarHeight > screenH) {
    bar = RECT{r.right - kBarWidth, r.bottom - kBarHeight, r.right, r.bottom};
  } else {
    bar.top = r.bottom;
    bar.bottom = r.bottom + kBarHeight;
  }
  return bar;
}

RECT PlaceEscTip(const RECT& r, int screenW) {
  // No room above, so the tip goes inside r: 88x24 at a 3-pixel inset.
  if (r.top < kEscTipHeight) return RECT{r.left + 3, r.top + 3, r.left + 91, r.top + 27};
  // Above r, 24 pixels high with a 2-pixel gap; right-aligned when it would pass the screen's
  // right edge.
  RECT tip{r.left, r.top - kEscTipHeight, r.left + kEscTipWidth, r.top - 2};
  if (r.left + kEscTipWidth > screenW) {
    tip.left = r.right - kEscTipWidth;
    tip.right = r.right;
  }
  return tip;
}

RECT Grow(const RECT& r, int d) { return RECT{r.left - d, r.top - d, r.right + d, r.bottom + d}; }

RECT ClipToScreen(const RECT& r, int screenW, int screenH) {
  RECT c{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, screenW),
         std::min<LONG>(r.bottom, screenH)};
  // Any rectangle that does not meet the screen comes back all zero.
  if (c.right <= c.left || c.bottom <= c.top) return RECT{0, 0, 0, 0};
  return c;
}

namespace picker {

RECT InitialRegion(POINT cursor) {
  const LONG left = cursor.x - kWidth / 2, top = cursor.y - kHeight / 2;
  return RECT{left, top, left + kWidth, top + kHeight};
}

// Example: region 100..420 gives a dead zone of 148..372; a cursor at x 400 moves it by 28, to
// 128..448.
bool Follow(RECT& r, POINT p, int screenW, int screenH) {
  const LONG deadLeft = r.left + kDeadInset, deadRight = r.right - kDeadInset;
  const LONG deadTop = r.top + kDeadInset, deadBottom = r.bottom - kDeadInset;
  if (p.x >= deadLeft && p.x < deadRight && p.y >= deadTop && p.y < deadBottom) return false;
  // Each outer cell moves the region in its direction; the middle row or column keeps it.
  LONG dx = 0, dy = 0;
  if (p.x < deadLeft)
    dx = p.x - deadLeft;
  else if (p.x >= deadRight)
    dx = p.x - deadRight;
  if (p.y < deadTop)
    dy = p.y - deadTop;
  else if (p.y >= deadBottom)
    dy = p.y - deadBottom;
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
  // Clamping keeps kBorder pixels of screen around the region and keeps its size. It still returns
  // true when the clamp cancels the move.
  if (r.left < kBorder) r.left = kBorder, r.right = kBorder + kWidth;
  if (r.top < kBorder) r.top = kBorder, r.bottom = kBorder + kHeight;
  if (r.right > screenW - kBorder) r.left = screenW - kBorder - kWidth, r.right = screenW - kBorder;
  if (r.bottom > screenH - kBorder)
    r.top = screenH - kBorder - kHeight, r.bottom = screenH - kBorder;
  return true;
}

RECT TipRect(const RECT& r) {
  // The tip is 98x22, placed 10 pixels above the region when its top stays on screen, else 2
  // pixels inside it.
  if (r.top - 32 <= 0) return RECT{r.left + 2, r.top + 2, r.left + 100, r.top + 24};
  return RECT{r.left + 2, r.top - 32, r.left + 100, r.top - 10};
}

}  // namespace picker

}  // namespace region
