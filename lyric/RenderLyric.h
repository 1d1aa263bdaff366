#pragma once
// The renderer's own lyric model. Callers fill it from a LyricParser document and hand it to
// MusicRender::SetLyric; its fields are public because callers set them directly, and their
// order is part of the library's boundary.
#include <climits>
#include <string>
#include <vector>

#include "Export.h"
#include "skia/SkBitmap.h"

class LyricParser;

namespace velnor_ui {

struct VERSADO_API LyricWord {
  int offset = 0;    // ms from the line's start
  int duration = 0;  // ms
  std::wstring text;
  int extra = 0;  // third number of a ZWL word tag, copied and not used
};

// What the layers build for a line; an empty text means it has not been built.
struct VERSADO_API LineDrawCache {
  std::wstring text;
  std::vector<float> unplayedWidths;  // one item width per word
  std::vector<float> playedWidths;
  SkBitmap unplayedBitmap;
  SkBitmap playedBitmap;
  void Clear();
};

class VERSADO_API LyricLine {
 public:
  LyricLine();
  // Copies start, duration and words; the copy's cache starts empty.
  LyricLine(const LyricLine& other);
  LyricLine& operator=(const LyricLine& other);  // and empties this line's cache
  ~LyricLine();

  std::wstring JoinedText() const;
  // start + duration, held within int: a line near the end of the time scale never ends before
  // it starts.
  int End() const;

  int start = 0;     // ms from the start of the song
  int duration = 0;  // ms
  std::vector<LyricWord> words;
  LineDrawCache cache;
};

class VERSADO_API Lyric {
 public:
  Lyric();
  Lyric(const Lyric& other);
  Lyric& operator=(const Lyric& other);
  ~Lyric();

  // endTime - offset, held within int.
  int GetMaxTick() const;
  // Every line's words joined, each line followed by CR LF.
  std::wstring GetText() const;

  std::wstring id;
  std::string hash;  // the header's hash in code page 936
  std::wstring ar;   // artist
  std::wstring ti;   // title
  std::wstring by;   // lyric maker
  std::wstring sign;
  std::wstring al;  // album
  int total = 0;
  int offset = 0;  // ms, added to the play tick everywhere in the renderer
  std::vector<LyricLine> lines;
  int endTime = 0;  // largest start + duration over the lines, kept by the caller
};

// a + b, or the int nearest to it when the sum lies outside int: lyric times come from files and
// may lie anywhere in int.
constexpr int SaturatedSum(long long a, long long b) {
  const long long sum = a + b;
  return sum > INT_MAX ? INT_MAX : (sum < INT_MIN ? INT_MIN : static_cast<int>(sum));
}

// A new render-side lyric of a loaded document: its header (the hash in code page 936), one
// line per document line with its words in order, and the largest line end. The caller hands
// it to MusicRender::SetLyric.
VERSADO_API Lyric* MakeRenderLyric(const ::LyricParser& parser);

}  // namespace velnor_ui
