/*
 * Draws the lyric as a scrolling list of lines. Each line's unplayed bitmap is cached on the line
 * itself, while the current line's larger played and unplayed bitmaps live in currentCache. Draw
 * clamps the tick and picks the current line. It lays that line out first, then walks upward and
 * downward from it, drawing list lines with an alpha set by their distance. The current line's
 * bitmaps are built in three steps by BuildStep. BuildNextAhead runs one of those steps per quiet
 * frame for the following line, so a line change can take over the finished build instead of
 * building it within one frame.
 */
#include "VertLyricLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "MusicRender.h"
#include "TextBitmap.h"

namespace velnor_ui {

namespace {
// Half-opaque alpha for the outermost shown line; during a change fadeStep runs from 0 up to this
// value.
constexpr int kEdgeAlpha = 127;

// Draws the src part of the bitmap stretched into dst: plainly at alpha 255 or above, through an
// alpha mask filter between 1 and 254, and not at all at 0 or below; unref drops the creation
// reference so the paint holds the filter.
void DrawScaled(SkCanvas* canvas, const SkBitmap& bitmap, const SkIRect& src, const SkRect& dst,
                int alpha) {
  if (alpha <= 0 || bitmap.drawsNothing() || src.isEmpty() || dst.isEmpty()) return;
  if (alpha >= 255) {
    canvas->drawBitmapRect(bitmap, &src, dst);
    return;
  }
  SkPaint paint;
  paint.setMaskFilter(new SimpleAlphaMaskFilter(static_cast<uint8_t>(alpha)))->unref();
  canvas->drawBitmapRect(bitmap, &src, dst, &paint);
}
}  // namespace

VertLyricLayer::VertLyricLayer(MusicRender* owner) : IRenderLayer(owner) {}

VertLyricLayer::~VertLyricLayer() = default;

// Both builds return to index -1, so the next Draw rebuilds the current line; the list bitmaps
// cached on the lines are kept.
void VertLyricLayer::ClearCache() {
  currentCache = CurrentBuild{};
  next = CurrentBuild{};
}

// A non-empty cached text marks the line as built, so each line is rendered once; a line whose
// joined text is empty stops at the second check every call.
void VertLyricLayer::BuildLineCache(LyricLine& line) {
  if (!line.cache.text.empty() || line.words.empty()) return;
  line.cache.text = line.JoinedText();
  if (line.cache.text.empty()) return;
  std::vector<float> charWidths;
  render->InnerCreateSampleTextBitmap(&line.cache.unplayedBitmap,
                                      render->TextPaint(render->textSize), render->unplayedColors,
                                      line.cache.text, charWidths, render->upDownSpace, 0, nullptr);
  render->CharWidthsToItemWidths(line.cache.unplayedWidths, charWidths, line);
}

// The ahead build is taken only when finished with the same padding and text; otherwise all three
// steps run here, in this frame.
void VertLyricLayer::BuildCurrentCache(int i) {
  if (i == currentCache.index) return;
  const LyricLine& line = render->GetLyric()->lines[static_cast<size_t>(i)];
  // Built ahead for the same text and spacing: ready.
  if (next.index == i && next.step == kBuilt && next.pad == render->upDownSpace &&
      next.cache.text == line.JoinedText()) {
    currentCache = std::move(next);
    next = CurrentBuild{};
    return;
  }
  currentCache = CurrentBuild{};
  currentCache.index = i;
  while (currentCache.step < kBuilt) BuildStep(currentCache);
}

// One stage per call, with step advanced before the switch: 0 takes the padding, text and mask, 1
// makes the unplayed bitmap, 2 makes the played one and frees the mask. Empty text jumps straight
// to kBuilt with no bitmaps, which DrawCurrentLine then skips.
void VertLyricLayer::BuildStep(CurrentBuild& build) const {
  const LyricLine& line = render->GetLyric()->lines[static_cast<size_t>(build.index)];
  switch (build.step++) {
    case 0:
      build.pad = render->upDownSpace;
      build.cache.text = line.JoinedText();
      if (build.cache.text.empty()) {
        build.step = kBuilt;
        return;
      }
      build.mask =
          render->CreateTextMask(render->TextPaint(render->playedTextSize), build.cache.text);
      return;
    case 1:
      render->CreateSampleTextBitmap(&build.cache.unplayedBitmap, render->unplayedColors,
                                     build.mask, build.pad);
      render->CharWidthsToItemWidths(build.cache.unplayedWidths, build.mask.widths, line);
      return;
    default:
      render->CreateSampleTextBitmap(&build.cache.playedBitmap, render->playedColors, build.mask,
                                     build.pad);
      render->CharWidthsToItemWidths(build.cache.playedWidths, build.mask.widths, line);
      build.mask = TextMask{};
      return;
  }
}

// Restarts when the target line changed, and does nothing after the last line.
void VertLyricLayer::BuildNextAhead(int i) {
  const Lyric* lyric = render->GetLyric();
  if (i + 1 >= static_cast<int>(lyric->lines.size())) return;
  if (next.index != i + 1) {
    next = CurrentBuild{};
    next.index = i + 1;
  }
  if (next.step < kBuilt) BuildStep(next);
}

void VertLyricLayer::Draw(SkCanvas* canvas, int tick) {
  if (render == nullptr || canvas == nullptr) return;
  Lyric* lyric = render->GetLyric();
  if (lyric == nullptr) return;
  // The maximum is negative when the offset lies past the end: then the tick is 0.
  tick = std::max(0, std::min(tick, lyric->GetMaxTick()));
  int i = render->GetLyricLineIndex(tick);
  // A negative index means no line is found for this tick.
  if (i < 0) return;
  // The last sung line stays current until the next one starts.
  if (i > 0 && tick + lyric->offset < lyric->lines[static_cast<size_t>(i)].start) --i;
  LyricLine& line = lyric->lines[static_cast<size_t>(i)];
  BuildLineCache(line);
  BuildCurrentCache(i);

  const int H = render->GetHeight();
  const int C = currentCache.cache.playedBitmap.height();
  const int L = line.cache.unplayedBitmap.height();
  // In compact mode the current line plus one list line end at the bottom: with H 300, C 40 and L
  // 30, base is 250, the current line spans 230 to 270 and the line below 270 to 300.
  const int base = compactMode != 0 ? H - (C + 2 * L) / 2 : H / 2;
  // Before the first line starts d is negative, and it is clamped to 0 below.
  const int d = tick + lyric->offset - line.start;
  int y, next, shrink, fadeStep;
  if (d >= kChangeMs) {
    shrink = 0;
    y = base - C / 2;
    fadeStep = kEdgeAlpha;
    DrawCurrentLine(canvas, i, tick, y, 0);
    next = y + C;
  } else {
    const int dd = std::max(0, d);
    shrink = (C - L) - (C - L) * dd / kChangeMs;
    fadeStep = dd * kEdgeAlpha / kChangeMs;
    y = base - (i > 0 ? C * dd / kChangeMs - C / 2 : (C / 2) * dd / kChangeMs);
    DrawCurrentLine(canvas, i, tick, y, shrink);
    next = y + C - shrink;
  }

  // Lines kept on each side; an empty line (an instrumental break) has no height to divide by.
  const int k =
      compactMode != 0 ? 2 : (L > 0 ? static_cast<int>(std::floor((H - L) * 0.5 / L)) : 0);

  int top = y;
  const int firstAbove = compactMode != 0 ? std::max(0, i - 2) : 0;
  for (int j = i - 1; j >= firstAbove; --j) {
    const int n = i - j;
    // Lines beyond k are hidden. The line at k fades from 127 to 0 during the change and the one
    // at k - 1 from 255 to 128; closer lines stay opaque.
    const int a = n > k ? 0 : n == k ? kEdgeAlpha - fadeStep : n == k - 1 ? 255 - fadeStep : 255;
    LyricLine& above = lyric->lines[static_cast<size_t>(j)];
    BuildLineCache(above);
    // The line just left grows back from the current line's size.
    const int grow = j == i - 1 ? shrink : 0;
    top -= above.cache.unplayedBitmap.height() + grow;
    DrawListLine(canvas, above, top, true, grow, a);
    if (top <= 0) break;
  }

  const int count = static_cast<int>(lyric->lines.size());
  // Below the current line only mode 1 caps the list at two lines; the loop also stops once next
  // reaches H.
  const int lastBelow = compactMode == 1 ? std::min(count - 1, i + 2) : count - 1;
  for (int j = i + 1; j <= lastBelow && next < H; ++j) {
    const int n = j - i;
    // Mirrors the fade above: the line at k fades in from 0 to 127 and the one at k - 1 from 127
    // to 254.
    const int a = n > k ? 0 : n == k ? fadeStep : n == k - 1 ? fadeStep + kEdgeAlpha : 255;
    LyricLine& below = lyric->lines[static_cast<size_t>(j)];
    BuildLineCache(below);
    DrawListLine(canvas, below, next, false, 0, a);
    next += below.cache.unplayedBitmap.height();
  }

  if (dragShown) DrawDragMarker(canvas, tick);
  // Spread over the quiet frames between line changes, the next line's bitmaps cost no frame
  // much.
  if (d >= kChangeMs) BuildNextAhead(i);
}

// Scales to the bitmap's height plus shrink, keeping the aspect. A line wider than the view shows
// its end when above and its start when below. The alpha is scaled by the renderer's: 128 with
// alpha 200 gives 100.
void VertLyricLayer::DrawListLine(SkCanvas* canvas, const LyricLine& line, int y,
                                  bool rightAlignWide, int shrink, int lineAlpha) const {
  const SkBitmap& bm = line.cache.unplayedBitmap;
  if (bm.drawsNothing() || lineAlpha <= 0) return;
  const float W = static_cast<float>(render->GetWidth());
  const float h = static_cast<float>(bm.height()) + shrink;
  if (h <= 0) return;
  const float w = bm.width() * h / bm.height();
  float x = align == 0 ? 0 : (W - w) / 2;
  if (w > W) x = rightAlignWide ? W - w : 0;
  DrawScaled(canvas, bm, SkIRect::MakeWH(bm.width(), bm.height()),
             SkRect::MakeXYWH(x, SkIntToScalar(y), w, h), lineAlpha * render->GetAlpha() / 255);
}

void VertLyricLayer::DrawCurrentLine(SkCanvas* canvas, int i, int tick, int y, int shrink) const {
  const SkBitmap& done = currentCache.cache.playedBitmap;
  const SkBitmap& todo = currentCache.cache.unplayedBitmap;
  if (done.drawsNothing()) return;
  const LyricLine& line = render->GetLyric()->lines[static_cast<size_t>(i)];
  const float p = render->GetLyricLineSep(line, tick, true, &currentCache.cache.playedWidths);
  const float W = static_cast<float>(render->GetWidth());
  const int bw = done.width(), bh = done.height();
  const float h = static_cast<float>(bh - shrink);
  if (h <= 0) return;
  const float scale = h / bh;
  const float w = bw * scale;
  float x = (align == 1 && w <= W) ? (W - w) / 2 : 0;
  // A wide line scrolls to keep the sung point in view, but no further than its end.
  if (W <= bw && p > W / 2) x = std::max(x - (p - W / 2), W - bw);
  // Rounded and clamped to 0..bw so both source rectangles stay inside the bitmap.
  const int a = std::clamp(static_cast<int>(std::floor(p + 0.5f)), 0, bw);
  const int played = render->GetPlayedAlpha();
  DrawScaled(canvas, done, SkIRect::MakeLTRB(0, 0, a, bh),
             SkRect::MakeXYWH(x, SkIntToScalar(y), a * scale, h), played);
  if (!todo.drawsNothing())
    DrawScaled(canvas, todo, SkIRect::MakeLTRB(a, 0, todo.width(), todo.height()),
               SkRect::MakeXYWH(x + a * scale, SkIntToScalar(y), (todo.width() - a) * scale, h),
               played);
}

void VertLyricLayer::DrawDragMarker(SkCanvas* canvas, int tick) const {
  const int W = render->GetWidth(), H = render->GetHeight();
  SkPaint paint;
  paint.setColor(render->GetDrawDragLineColor());
  canvas->drawLine(0, SkIntToScalar(H / 2), SkIntToScalar(W - 1), SkIntToScalar(H / 2), paint);
  char text[32];
  // "%d:%0.2d": the zero flag adds nothing to the precision, which pads to two digits.
  std::snprintf(text, sizeof(text), "%d:%.2d", tick / 60000, tick / 1000 % 60);
  SkTypeface* face = SkTypeface::CreateFromName("宋体", SkTypeface::kNormal);
  paint.setTypeface(face);
  face->unref();
  paint.setTextSize(12);
  paint.setAntiAlias(true);
  canvas->drawText(text, std::char_traits<char>::length(text), 1, SkIntToScalar(H / 2 - 1), paint);
}

}  // namespace velnor_ui
