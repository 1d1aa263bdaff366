/*
 * Implements the render-side lyric model. Copying a line carries its timing and words but never
 * its draw cache, and line ends and the maximum tick use saturating sums so that extreme file
 * times cannot wrap. MakeRenderLyric turns a parsed document into a new Lyric: header first, then
 * each line with its words in order, while tracking the largest line end as endTime.
 */
#include "RenderLyric.h"

#include <algorithm>

#include "CodePage.h"
#include "LyricParser.h"

namespace velnor_ui {

void LineDrawCache::Clear() {
  text.clear();
  unplayedWidths.clear();
  playedWidths.clear();
  unplayedBitmap.reset();
  playedBitmap.reset();
}

LyricLine::LyricLine() = default;

LyricLine::LyricLine(const LyricLine& other)
    : start(other.start), duration(other.duration), words(other.words) {}

LyricLine& LyricLine::operator=(const LyricLine& other) {
  if (this == &other) return *this;
  start = other.start;
  duration = other.duration;
  words = other.words;
  // Without this, a line given new words would keep the widths and bitmaps built for its old text;
  // an empty cache text makes the layers build it again.
  cache.Clear();
  return *this;
}

LyricLine::~LyricLine() = default;

std::wstring LyricLine::JoinedText() const {
  std::wstring s;
  for (const auto& w : words) s += w.text;
  return s;
}

int LyricLine::End() const { return SaturatedSum(start, duration); }

Lyric::Lyric() = default;
Lyric::Lyric(const Lyric& other) = default;
Lyric& Lyric::operator=(const Lyric& other) = default;
Lyric::~Lyric() = default;

// Example: endTime 2147483000 with offset -1000 would pass INT_MAX, so the result is INT_MAX
// rather than a wrapped negative tick.
int Lyric::GetMaxTick() const { return SaturatedSum(endTime, -static_cast<long long>(offset)); }

std::wstring Lyric::GetText() const {
  std::wstring s;
  for (const auto& line : lines) s += line.JoinedText() + L"\r\n";
  return s;
}

Lyric* MakeRenderLyric(const ::LyricParser& parser) {
  const LyricHeader header = parser.GetHeader();
  auto* lyric = new Lyric;
  lyric->id = header.id;
  lyric->hash = velnor::WideToGBK(header.hash);
  lyric->ar = header.ar;
  lyric->ti = header.ti;
  lyric->by = header.by;
  lyric->sign = header.sign;
  lyric->al = header.al;
  lyric->total = header.total;
  lyric->offset = header.offset;
  lyric->lines.reserve(static_cast<size_t>(parser.GetLineCount()));
  for (int i = 0; i < parser.GetLineCount(); ++i) {
    const ::LyricLine line = parser.GetLine(i);
    LyricLine out;
    out.start = line.GetStartTime();
    out.duration = line.GetDuration();
    for (int j = 0; j < line.GetUnitCount(); ++j) {
      const LyricUnit unit = line.GetUnit(j);
      out.words.push_back({unit.offset, unit.duration, unit.text, unit.extra});
    }
    // endTime starts from the member default of 0, so a document whose line ends are all negative
    // leaves it at 0.
    lyric->endTime = std::max(lyric->endTime, out.End());
    lyric->lines.push_back(std::move(out));
  }
  return lyric;
}

}  // namespace velnor_ui
