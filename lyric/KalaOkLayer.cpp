/*
 * Draws one frame of karaoke from the tick alone: Draw finds the line being sung, builds its
 * played and unplayed bitmaps once, and copies the played part up to the sung width and the
 * unplayed rest beside it. In two-row mode it first draws, in the other row, a tip page before the
 * first line, or the countdown dots before a line after a long pause, or the neighbouring line.
 * Draw records tick, line and progress so IsChanged can tell whether a repaint would differ.
 */
#include "KalaOkLayer.h"

#include <algorithm>
#include <cmath>

#include "MusicRender.h"
#include "TextBitmap.h"

namespace velnor_ui {

namespace {
constexpr int kDotMs = 1000;       // one countdown dot
constexpr int kTipPageMs = 3000;   // one tip page
// Also used to turn a row height into text size: the upper row sits kUpperRow heights above the
// bottom.
constexpr float kUpperRow = 2.2f;  // the upper row starts this many heights above the bottom
// Tolerance for treating two floats as equal.
constexpr float kSame = 1.0f / 4096;
}  // namespace

// Default countdown: five filled circles, one per second.
KalaOkLayer::KalaOkLayer(MusicRender* owner) : IRenderLayer(owner) { SetHint(L'\u25CF', 5); }

KalaOkLayer::~KalaOkLayer() = default;

void KalaOkLayer::SetHint(wchar_t character, int seconds) {
  // A negative count gives no countdown; the widths and bitmap are dropped so they are rebuilt for
  // the new text.
  hintCache.text.assign(static_cast<size_t>(std::max(0, seconds)), character);
  hintCache.widths.clear();
  hintCache.bitmap.reset();
}

void KalaOkLayer::ClearCache() {
  hintCache.widths.clear();
  hintCache.bitmap.reset();
  hintSep = 0;
  tipCache.bitmap.reset();
  tipAlpha = 0;
  tipText.clear();
}

int KalaOkLayer::GetFitHeight(float s) const {
  // Two rows of size 30 need floor(2.2 * 36 + 0.5) = 79 pixels; CalcTextSize maps 79 back to 79 /
  // 2.2 - 6, about 29.9.
  return static_cast<int>(std::floor((singleLine ? 1.0f : kUpperRow) * (s + 6) + 0.5f));
}

float KalaOkLayer::CalcTextSize(int h) const {
  return static_cast<float>(h) / (singleLine ? 1.2f : kUpperRow) - 6;
}

int KalaOkLayer::LineEnd(int i) const {
  // Before the first line the gap is measured from time 0.
  if (i < 0) return 0;
  return render->GetLyric()->lines[static_cast<size_t>(i)].End();
}

bool KalaOkLayer::IsNeedHintKala(int i) const {
  const Lyric* lyric = render != nullptr ? render->GetLyric() : nullptr;
  if (hintCache.text.empty() || lyric == nullptr || i < 0 ||
      i >= static_cast<int>(lyric->lines.size()))
    return false;
  // A countdown is due when the gap since the previous line's end is at least the dot count in
  // seconds: 5 dots need 5000 ms.
  return lyric->lines[static_cast<size_t>(i)].start - LineEnd(i - 1) >= GetHintSec() * kDotMs;
}

bool KalaOkLayer::IsSecondLine(int i) const {
  if (singleLine || render == nullptr || render->GetLyric() == nullptr ||
      render->GetLyric()->lines.size() < 2)
    return false;
  int b = i;
  while (b > 0 && !IsNeedHintKala(b)) --b;
  return (i - b) % 2 == 0;
}

SkPoint KalaOkLayer::CalcLineDrawPos(int i, bool needHint, bool secondRow, float played) const {
  const LyricLine& line = render->GetLyric()->lines[static_cast<size_t>(i)];
  const float W = static_cast<float>(render->GetWidth());
  const float H = static_cast<float>(render->GetHeight());
  const float w = static_cast<float>(line.cache.playedBitmap.width());
  const float h = static_cast<float>(line.cache.playedBitmap.height());
  float x, y;
  if (singleLine) {
    x = (W - w) / 2;
    y = (H - h) / 2;
  } else if (secondRow) {
    // In the lower row the first line and lines after a countdown start at the left; others are
    // right-aligned.
    x = (i == 0 || needHint) ? 0 : W - w;
    y = H - h;
  } else {
    x = 0;
    y = H - kUpperRow * h;
  }
  x = std::max(x, 0.0f);
  if (x + played > W) {
    // A long line scrolls left while it is sung, keeping a quarter of the width ahead of the
    // sung point, and stops once its end is in view.
    const float q = W / 4;
    // With W = 800, w = 1200, played = 700: q = 200 and x moves to -100; from played 1100 on, q
    // exceeds w - played and x stays at W - w = -400.
    if (played + q > W) x -= played - W + q;
    if (q > w - played) x = W - w;
  }
  return SkPoint::Make(x, y);
}

void KalaOkLayer::DrawWithAlpha(SkCanvas* canvas, const SkBitmap& bitmap, const SkIRect& src,
                                const SkRect& dst) const {
  if (render->GetAlpha() != 255) {
    SkPaint paint;
    paint.setMaskFilter(new SimpleAlphaMaskFilter(render->GetAlpha()))->unref();
    canvas->drawBitmapRect(bitmap, &src, dst, &paint);
  } else {
    canvas->drawBitmapRect(bitmap, &src, dst);
  }
}

void KalaOkLayer::DrawLine(SkCanvas* canvas, const SkPoint& point, const LyricLine& line,
                           float played) {
  // The played width is rounded to whole pixels: 40.6 gives 41.
  const int a = static_cast<int>(std::floor(played + 0.5f));
  const SkBitmap& done = line.cache.playedBitmap;
  const SkBitmap& todo = line.cache.unplayedBitmap;
  if (a > 0 && !done.drawsNothing()) {
    // Played and unplayed bitmaps may differ in width because they are drawn at different text
    // sizes.
    const int cut = std::min(a, done.width());
    DrawWithAlpha(
        canvas, done, SkIRect::MakeLTRB(0, 0, cut, done.height()),
        SkRect::MakeXYWH(point.fX, point.fY, SkIntToScalar(cut), SkIntToScalar(done.height())));
  }
  if (a < todo.width() && !todo.drawsNothing()) {
    const int from = std::max(a, 0);
    DrawWithAlpha(canvas, todo, SkIRect::MakeLTRB(from, 0, todo.width(), todo.height()),
                  SkRect::MakeXYWH(point.fX + from, point.fY, SkIntToScalar(todo.width() - from),
                                   SkIntToScalar(todo.height())));
  }
}

float KalaOkLayer::CalcHintSep(int i, int tick) const {
  const Lyric* lyric = render != nullptr ? render->GetLyric() : nullptr;
  if (lyric == nullptr || lyric->lines.empty()) return -1;
  if (i < 0 || i >= static_cast<int>(lyric->lines.size())) return -1;
  // Milliseconds left until the line starts, corrected by the lyric offset.
  const int r = lyric->lines[static_cast<size_t>(i)].start - lyric->offset - tick;
  if (r < 0) return 0;
  // Dots shown are the whole seconds left plus one, capped at the dot count: 2300 ms left with 5
  // dots shows 3, and the width returned is that of the first 3 characters.
  const int n = std::min(r / kDotMs + 1, GetHintSec());
  float sum = 0;
  for (int k = 0; k < n && k < static_cast<int>(hintCache.widths.size()); ++k)
    sum += hintCache.widths[static_cast<size_t>(k)];
  return sum;
}

bool KalaOkLayer::CalcTipStrAndAlpha(std::wstring& text, uint8_t& alphaOut, int tick) const {
  const Lyric* lyric = render != nullptr ? render->GetLyric() : nullptr;
  if (lyric == nullptr || lyric->lines.empty()) return false;
  // T is the time before the first line, less the countdown if it is shown.
  const int T = lyric->lines[0].start - lyric->offset - (hintVisible ? GetHintSec() * kDotMs : 0);
  text.clear();
  if (T > 0 && tick < T) {
    // One page every 3000 ms: title, then singer, then lyric maker; after that, no tip.
    switch (tick / kTipPageMs) {
      case 0:
        text = lyric->ti;
        break;
      case 1:
        text = L"演唱：" + lyric->ar;
        break;
      case 2:
        text = L"歌词制作：" + lyric->by;
        break;
      default:
        break;
    }
  }
  if (text.empty()) {
    alphaOut = 255;
    return false;
  }
  // Recorded for IsChanged; the tip itself is drawn opaque.
  const int base = (255 * T / 1500) & 0xFF;
  alphaOut = static_cast<uint8_t>(base * render->GetAlpha() / 255);
  return true;
}

void KalaOkLayer::CreateLineCache(LyricLine& line) {
  // Built once per line; a non-empty cache text marks it done.
  if (!line.cache.text.empty() || line.words.empty()) return;
  line.cache.text = line.JoinedText();
  if (line.cache.text.empty()) return;
  std::vector<float> charWidths;
  // Unplayed text at textSize, played at playedTextSize; charWidths is refilled by each call
  // before being turned into item widths.
  render->InnerCreateTextBitmap(&line.cache.unplayedBitmap, render->TextPaint(render->textSize),
                                render->unplayedColors, line.cache.text, charWidths, 0, 2, nullptr);
  render->CharWidthsToItemWidths(line.cache.unplayedWidths, charWidths, line);
  render->InnerCreateTextBitmap(&line.cache.playedBitmap, render->TextPaint(render->playedTextSize),
                                render->playedColors, line.cache.text, charWidths, 0, 2, nullptr);
  render->CharWidthsToItemWidths(line.cache.playedWidths, charWidths, line);
}

void KalaOkLayer::Draw(SkCanvas* canvas, int tick) {
  if (render == nullptr || canvas == nullptr) return;
  Lyric* lyric = render->GetLyric();
  if (lyric == nullptr) return;
  const int i = render->GetLyricLineIndex(tick);
  if (i < 0) return;
  const bool needHint = IsNeedHintKala(i);
  const bool second = IsSecondLine(i);
  LyricLine& line = lyric->lines[static_cast<size_t>(i)];
  CreateLineCache(line);
  if (line.cache.text.empty() || line.words.empty()) return;
  const float p = render->GetLyricLineSep(line, tick, true, nullptr);
  const float W = static_cast<float>(render->GetWidth());
  const float H = static_cast<float>(render->GetHeight());

  // One-row mode draws only the current line.
  if (!singleLine) {
    std::wstring text;
    uint8_t a = 255;
    if (CalcTipStrAndAlpha(text, a, tick)) {
      tipText = text;
      tipAlpha = a;
      // Rebuilt only when the page's text changes or the bitmap is missing.
      if (text != tipCache.text || tipCache.bitmap.empty()) {
        tipCache.text = text;
        render->CreateSimpleTextCache(tipCache, render->playedTextSize, render->playedColors);
      }
      if (!tipCache.bitmap.drawsNothing()) {
        const float bw = static_cast<float>(tipCache.bitmap.width());
        const float bh = static_cast<float>(tipCache.bitmap.height());
        canvas->drawBitmap(tipCache.bitmap, (W - bw) / 2, H - kUpperRow * bh);
      }
    } else if (needHint && !hintCache.text.empty()) {
      if (hintCache.bitmap.empty())
        render->CreateSimpleTextCache(hintCache, render->playedTextSize, render->playedColors);
      // Kept for IsChanged to compare the countdown against.
      hintSep = CalcHintSep(i, tick);
      const int cut = static_cast<int>(std::floor(hintSep));
      const int bh = hintCache.bitmap.height();
      if (cut > 0 && !hintCache.bitmap.drawsNothing())
        DrawWithAlpha(
            canvas, hintCache.bitmap, SkIRect::MakeLTRB(0, 0, cut, bh),
            SkRect::MakeXYWH(0, H - kUpperRow * bh, SkIntToScalar(cut), SkIntToScalar(bh)));
    } else {
      // The coming line has not started yet (or this is the last line): show the one just
      // sung; else the next one.
      const int count = static_cast<int>(lyric->lines.size());
      const int offset = lyric->offset;
      // Before the current line starts, or at the last line, the previous line is shown; otherwise
      // the next.
      const int j =
          ((i > 0 && tick + offset < line.start) || (i == count - 1 && i != 0)) ? i - 1 : i + 1;
      // The neighbour is skipped when it would fall in the same row as the current line.
      if (j >= 0 && j < count && !(second && IsSecondLine(j))) {
        LyricLine& other = lyric->lines[static_cast<size_t>(j)];
        CreateLineCache(other);
        if (!other.cache.text.empty()) {
          const float otherPlayed =
              j < i ? static_cast<float>(other.cache.playedBitmap.width()) : 0.0f;
          DrawLine(canvas, CalcLineDrawPos(j, false, !second, otherPlayed), other, otherPlayed);
        }
      }
    }
  }

  DrawLine(canvas, CalcLineDrawPos(i, needHint, second, p), line, p);
  lastTick = tick;
  lastLineIndex = i;
  lastSep = p;
}

bool KalaOkLayer::IsChanged(int tick) {
  // Any tick other than the last one drawn counts as a change, so the checks below only run for a
  // repeated tick.
  if (std::abs(tick - lastTick) >= 1) return true;
  const int i = render != nullptr ? render->GetLyricLineIndex(tick) : -1;
  if (i != lastLineIndex) return true;
  if (i < 0) return false;
  const LyricLine& line = render->GetLyric()->lines[static_cast<size_t>(i)];
  const float p = render->GetLyricLineSep(line, tick, true, nullptr);
  // Progress within the line counts only once it moves by more than a pixel.
  if (p > lastSep + 1) return true;
  // Tips and countdown matter only while the first line has not started.
  if (!(i == 0 && std::abs(p) < kSame)) return false;
  std::wstring text;
  uint8_t a = 255;
  if (CalcTipStrAndAlpha(text, a, tick)) return text != tipText || a != tipAlpha;
  return std::abs(CalcHintSep(0, tick) - hintSep) > kSame;
}

}  // namespace velnor_ui
