#pragma once
// Lyrics, renderers and canvas probes shared by the renderer tests. The font is pinned to the
// installed CJK face so that measurements do not depend on fallback.
#include <functional>
#include <string>
#include <vector>

#include "DIBCanvas.h"
#include "MusicRender.h"
#include "RenderLyric.h"

namespace rendertest {

constexpr SkColor kUnplayed = 0xFF0000FF;  // blue
constexpr SkColor kPlayed = 0xFFFF0000;    // red
constexpr const char* kFace = "WenQuanYi Micro Hei";

struct WordSpec {
  int offset;
  int duration;
  const wchar_t* text;
};
struct LineSpec {
  int start;
  int duration;
  std::vector<WordSpec> words;
};

// A render-side lyric built the way callers build one, endTime included.
inline velnor_ui::Lyric* MakeLyric(const std::vector<LineSpec>& lines, int offset = 0) {
  auto* lyric = new velnor_ui::Lyric();
  lyric->ti = L"Song";
  lyric->ar = L"Singer";
  lyric->by = L"Maker";
  lyric->offset = offset;
  for (const auto& spec : lines) {
    velnor_ui::LyricLine line;
    line.start = spec.start;
    line.duration = spec.duration;
    for (const auto& w : spec.words) line.words.push_back({w.offset, w.duration, w.text, 0});
    lyric->endTime = std::max(lyric->endTime, line.End());
    lyric->lines.push_back(line);
  }
  return lyric;
}

inline void Configure(velnor_ui::MusicRender& render, int w, int h, float size = 24) {
  render.SetPos(w, h);
  render.SetFontTypeface(kFace, SkTypeface::kNormal);
  render.SetFontPlayInfo({kUnplayed}, size, {kPlayed}, size);
}

// Pixels whose colour is mostly the given primary (glyph interiors; edges and glow are black).
enum class Ink { Any, Red, Blue };
inline bool Is(const SkBitmap& b, int x, int y, Ink ink) {
  const SkColor c = b.getColor(x, y);
  const unsigned a = SkColorGetA(c), r = SkColorGetR(c), bl = SkColorGetB(c);
  switch (ink) {
    case Ink::Any:
      return a > 40;
    case Ink::Red:
      return a > 200 && r > 150 && bl < 60;
    case Ink::Blue:
      return a > 200 && bl > 150 && r < 60;
  }
  return false;
}

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
  bool empty() const { return count == 0; }
};
// Bounding box of the ink of a kind inside rows [y0, y1).
inline Box InkBox(const SkBitmap& b, Ink ink, int y0 = 0, int y1 = -1) {
  Box box;
  if (y1 < 0) y1 = b.height();
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < b.width(); ++x)
      if (Is(b, x, y, ink)) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
        ++box.count;
      }
  return box;
}

}  // namespace rendertest
