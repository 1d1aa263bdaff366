#include "RenderLyric.h"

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
  cache.Clear();
  return *this;
}

LyricLine::~LyricLine() = default;

std::wstring LyricLine::JoinedText() const {
  std::wstring s;
  for (const auto& w : words) s += w.text;
  return s;
}

Lyric::Lyric() = default;
Lyric::Lyric(const Lyric& other) = default;
Lyric& Lyric::operator=(const Lyric& other) = default;
Lyric::~Lyric() = default;

std::wstring Lyric::GetText() const {
  std::wstring s;
  for (const auto& line : lines) s += line.JoinedText() + L"\r\n";
  return s;
}

}  // namespace velnor_ui
