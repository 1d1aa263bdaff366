#pragma once
// Where the region selector, the broadcast frame, its bar and the full-screen picker put things:
// pure functions of rectangles and points, so the windows only apply what these compute.
#include <vector>

#include "win32/Types.h"

namespace region {

inline constexpr int kBarWidth = 154;
inline constexpr int kBarHeight = 28;
inline constexpr int kEscTipWidth = 88;
inline constexpr int kEscTipHeight = 26;
inline constexpr int kMinSide = 50;
inline constexpr int kFrameGrow = 3;

// The region messages' packing: left and right in the low 16 bits, top and bottom in the high.
void PackRegion(const RECT& r, WPARAM& wParam, LPARAM& lParam);

// One window of the snap list: its rectangle clipped to the screen, and its place from the top.
struct WindowSnapEntry {
  RECT rect;
  int order;
};
// The entry with the smallest order containing pt; the screen when none does.
RECT SnapLookup(const std::vector<WindowSnapEntry>& entries, POINT pt, const RECT& screen);
// Windows in stacking order (top first) to snap entries: invisible ones and those of no area
// are left out; the rest are numbered from 0 and clipped.
struct SnapCandidate {
  RECT rect;
  bool visible;
};
std::vector<WindowSnapEntry> BuildSnapList(const std::vector<SnapCandidate>& windows,
                                           const RECT& screen);

// The rectangle spanned by two points.
RECT SpanRect(POINT a, POINT b);
// A just-drawn rectangle widened and heightened to at least 50 pixels from its left and top.
RECT FinishCreated(RECT r);

// Handles: 0 none, 1 left, 2 top, 3 right, 4 bottom, 5 top-left, 6 top-right, 7 bottom-left,
// 8 bottom-right, 9 move.
enum class Cursor { kNone, kArrow, kSizeWE, kSizeNS, kSizeNWSE, kSizeNESW, kSizeAll };
struct HitResult {
  int handle;
  Cursor cursor;
};
// The handle under p for the rectangle r. overBar: p lies on the control bar; overBarButton: on
// one of its buttons (the cursor is then left alone).
HitResult HitTest(const RECT& r, POINT p, bool overBar, bool overBarButton);
Cursor CursorOfHandle(int handle);
// The rectangle while a handle is dragged: s is the rectangle at the press, p the point,
// current the rectangle now and last the point before (for the move).
RECT DragHandle(int handle, const RECT& s, const RECT& current, POINT p, POINT last, int screenW,
                int screenH);

// The control bar around r on a screen of screenW x screenH.
RECT PlaceControlBar(const RECT& r, int screenW, int screenH);
// The escape tip by r.
RECT PlaceEscTip(const RECT& r, int screenW);

// A rectangle grown by d on every side.
RECT Grow(const RECT& r, int d);
// The intersection with the screen; empty (all zero) when they do not meet.
RECT ClipToScreen(const RECT& r, int screenW, int screenH);

// The full-screen picker.
namespace picker {
inline constexpr int kWidth = 320;
inline constexpr int kHeight = 240;
inline constexpr int kBorder = 8;
inline constexpr int kDeadInset = 48;
// The region centred on the cursor, unclamped.
RECT InitialRegion(POINT cursor);
// One poll with the cursor at p: the region moved to bring p back to the dead zone's edge and
// kept on the screen; false (region unchanged) when p lies in the dead zone.
bool Follow(RECT& region, POINT p, int screenW, int screenH);
// The tip above the frame, or inside it when there is no room above.
RECT TipRect(const RECT& region);
}  // namespace picker

}  // namespace region
