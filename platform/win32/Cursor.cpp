// The built-in cursors and the current one. Each cursor is a stock icon with its own picture
// (drawn into grabbed frames) and its IDC_ number, which the desktop turns into its own shape.
#include <array>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

#include "GdiInternal.h"
#include "WindowInternal.h"
#include "win32/Gdi.h"

using namespace win32::gdi;

namespace {

constexpr int kSize = 32;

// Pictures row by row: 'B' outline, 'W' fill, anything else clear.
constexpr const char* kArrowRows[] = {
    "B",         "BB",        "BWB",        "BWWB",        "BWWWB",       "BWWWWB",   "BWWWWWB",
    "BWWWWWWB",  "BWWWWWWWB", "BWWWWWWWWB", "BWWWWWWWWWB", "BWWWWWWBBBB", "BWWWBWWB", "BWWBBWWB",
    "BWB  BWWB", "BB   BWWB", "B     BWWB", "      BWWB",  "       BB",
};
constexpr const char* kHandRows[] = {
    "     BB",          "    BWWB",         "    BWWB",         "    BWWB",
    "    BWWB",         "    BWWBBB",       "    BWWBWWBBB",    "    BWWBWWBWWBB",
    " BB BWWBWWBWWBWB", "BWWBBWWWWWWWWBWB", "BWWWBWWWWWWWWWWB", " BWWBWWWWWWWWWWB",
    "  BWWWWWWWWWWWWB", "  BWWWWWWWWWWWB",  "   BWWWWWWWWWWB",  "   BWWWWWWWWWB",
    "    BWWWWWWWWB",   "    BWWWWWWWWB",   "    BBBBBBBBBB",
};

using Canvas = std::array<std::array<char, kSize>, kSize>;

void Line(Canvas& c, int x0, int y0, int x1, int y1) {
  const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  for (int i = 0; i <= steps; ++i) {
    const int x = x0 + (steps == 0 ? 0 : (x1 - x0) * i / steps);
    const int y = y0 + (steps == 0 ? 0 : (y1 - y0) * i / steps);
    c[static_cast<size_t>(y)][static_cast<size_t>(x)] = 'B';
  }
}

// A line with an arrowhead at each end; (dx, dy) is the unit direction from the first end.
void DoubleArrow(Canvas& c, int x0, int y0, int x1, int y1) {
  Line(c, x0, y0, x1, y1);
  const int dx = (x1 > x0) - (x1 < x0), dy = (y1 > y0) - (y1 < y0);
  // The head's two barbs: the direction turned by 135 degrees either way, 4 pixels long.
  for (int end = 0; end < 2; ++end) {
    const int x = end == 0 ? x0 : x1, y = end == 0 ? y0 : y1;
    const int fx = end == 0 ? dx : -dx, fy = end == 0 ? dy : -dy;
    const int ax = fx - fy, ay = fy + fx, bx = fx + fy, by = fy - fx;
    auto clamp = [](int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
    Line(c, x, y, x + 4 * clamp(ax), y + 4 * clamp(ay));
    Line(c, x, y, x + 4 * clamp(bx), y + 4 * clamp(by));
  }
}

// A drawn shape gets a white edge around its black lines, so it shows on any background.
void Outline(Canvas& c) {
  Canvas out = c;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      if (c[static_cast<size_t>(y)][static_cast<size_t>(x)] == 'B') continue;
      bool near = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < kSize && ny < kSize &&
              c[static_cast<size_t>(ny)][static_cast<size_t>(nx)] == 'B')
            near = true;
        }
      if (near) out[static_cast<size_t>(y)][static_cast<size_t>(x)] = 'W';
    }
  c = out;
}

Canvas FromRows(const char* const* rows, size_t count) {
  Canvas c{};
  for (size_t r = 0; r < count; ++r)
    for (size_t col = 0; rows[r][col] != '\0'; ++col) c[r][col] = rows[r][col];
  return c;
}

Canvas Picture(WORD id) {
  Canvas c{};
  switch (id) {
    case 32512:
      return FromRows(kArrowRows, std::size(kArrowRows));
    case 32649:
      return FromRows(kHandRows, std::size(kHandRows));
    case 32513:  // I-beam
      Line(c, 8, 2, 8, 18);
      Line(c, 5, 2, 11, 2);
      Line(c, 5, 18, 11, 18);
      break;
    case 32514:  // hourglass
      Line(c, 4, 2, 16, 2);
      Line(c, 4, 20, 16, 20);
      Line(c, 5, 3, 15, 19);
      Line(c, 15, 3, 5, 19);
      break;
    case 32642:
      DoubleArrow(c, 3, 3, 17, 17);
      break;
    case 32643:
      DoubleArrow(c, 17, 3, 3, 17);
      break;
    case 32644:
      DoubleArrow(c, 2, 10, 20, 10);
      break;
    case 32645:
      DoubleArrow(c, 10, 2, 10, 20);
      break;
    case 32646:
      DoubleArrow(c, 2, 11, 20, 11);
      DoubleArrow(c, 11, 2, 11, 20);
      break;
    default:
      break;
  }
  Outline(c);
  return c;
}

HCURSOR MakeCursor(WORD id) {
  const Canvas c = Picture(id);
  auto color = std::make_shared<Bitmap>();
  color->Allocate(kSize, kSize, 32, true);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const char v = c[static_cast<size_t>(y)][static_cast<size_t>(x)];
      if (v != 'B' && v != 'W') continue;
      BYTE* p = color->Row(y) + x * 4;
      p[0] = p[1] = p[2] = v == 'W' ? 255 : 0;
      p[3] = 255;
    }
  auto icon = std::make_shared<Icon>();
  icon->color = color;
  icon->stock = true;
  icon->cursorId = id;
  return reinterpret_cast<HCURSOR>(Register(icon));
}

constexpr WORD kBuiltIn[] = {32512, 32513, 32514, 32642, 32643, 32644, 32645, 32646, 32649};

std::atomic<HCURSOR> g_current{nullptr};

}  // namespace

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  if (instance != nullptr || (reinterpret_cast<ULONG_PTR>(name) >> 16) != 0) return nullptr;
  static const std::map<WORD, HCURSOR> cursors = [] {
    std::map<WORD, HCURSOR> made;
    for (WORD id : kBuiltIn) made[id] = MakeCursor(id);
    return made;
  }();
  auto it = cursors.find(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
  return it != cursors.end() ? it->second : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  WORD id = 0;
  if (cursor != nullptr) {
    auto icon = LookupAs<Icon>(reinterpret_cast<HGDIOBJ>(cursor), Kind::Icon);
    if (!icon) return g_current.load();
    id = icon->cursorId != 0 ? icon->cursorId : 32512;
  }
  const HCURSOR before = g_current.exchange(cursor);
  // Shown again even when unchanged: the pointer may be over another window by now. Only the
  // main thread reaches the desktop (its first use decides which desktop the process has).
  if (win32::detail::IsMainThread()) win32::detail::CurrentDesktop().ShowCursor(id);
  return before;
}

HCURSOR GetCursor() { return g_current.load(); }
