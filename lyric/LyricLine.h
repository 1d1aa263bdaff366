#pragma once
// One timed word and one lyric line of the lyric document. Times are integer milliseconds.
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Export.h"

// One timed word.
struct VERSADO_API LyricUnit {
  int offset = 0;     // start of the word, counted from the start of its line
  int duration = 0;   // never negative after parsing
  int extra = 0;      // third number of a ZWL word tag: kept and written back, not interpreted
  std::wstring text;  // spaces included
};

class LyricParser;

class VERSADO_API LyricLine {
 public:
  // The grammar of ZWL word tags (offset, duration, extra, text) and of LRC lines (time tags,
  // the last tag's minutes, seconds and hundredths in groups 3-5, text in group 6). Parsing
  // uses the equivalent matchers of LyricGrammar.h.
  static const std::wregex zwlWordRegex_;
  static const std::wregex lrcLineRegex_;

  LyricLine();
  LyricLine(const LyricLine& other);  // copies every unit into a new unit
  LyricLine& operator=(const LyricLine& other);
  ~LyricLine();

  int GetStartTime() const { return startTime; }
  int GetDuration() const { return duration; }
  int GetUnitCount() const { return static_cast<int>(units.size()); }
  LyricUnit GetUnit(int i) const;  // a default unit when i is out of range
  // The line in ZWL form ("[start,duration]" then "<offset,duration,extra>text" per word);
  // rebuilt from the units when empty.
  std::wstring GetContent();
  // The words joined; rebuilt from the units when empty.
  std::wstring GetText();

  void SetStartTime(int start) { startTime = start; }
  void SetDuration(int length) { duration = length; }
  void SetText(const std::wstring& words);  // and forgets the ZWL form

  // Replaces the units with the word tags of a ZWL line, which becomes the content. The
  // line's duration must be set first: words are fitted into it.
  bool ParseLine(const std::wstring& line);
  // Takes the start time (the last tag's) and the text of an LRC line as one unit; false when
  // the line is not an LRC line.
  bool ParseLrcLine(const std::wstring& line);
  void UpdateContent();
  void UpdateText();

 private:
  friend class LyricParser;

  bool ParseWord(const std::wstring& line);
  void FormatLyricUnits();

  std::vector<std::shared_ptr<LyricUnit>> units;
  int startTime;
  int duration;
  std::wstring content;
  std::wstring text;
};
