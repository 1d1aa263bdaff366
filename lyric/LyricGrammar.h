#pragma once
// Matchers for the lines of ZWL and LRC lyrics. They accept exactly the lines of the parser's
// regular-expression constants and give the same groups, but walk each line once without
// recursion: a downloaded lyric may hold a line of any length, and the standard library's
// regex engine recurses once per character, which overflows the stack on long lines.
#include <optional>
#include <string_view>
#include <vector>

namespace lyric_grammar {

// A header line, "[" key ":" value "]" after anything, matched against the whole line.
struct HeaderTag {
  std::wstring_view key;  // as written (any letter case)
  std::wstring_view value;
};
std::optional<HeaderTag> MatchHeaderLine(std::wstring_view line);

// Every "[" start "," duration "]" of a ZWL line, left to right.
struct LineTimeTag {
  std::wstring_view start;
  std::wstring_view duration;
};
std::vector<LineTimeTag> FindLineTimeTags(std::wstring_view line);

// Every "<" offset "," duration "," extra ">" text of a ZWL line, left to right.
struct WordTag {
  std::wstring_view offset;
  std::wstring_view duration;  // may start with any number of '-'
  std::wstring_view extra;
  std::wstring_view text;
};
std::vector<WordTag> FindWordTags(std::wstring_view line);

// An LRC line: one or more "[" mm ":" ss "." xx "]" tags at its start, then its text. The
// time fields are those of the last tag.
struct LrcLine {
  std::wstring_view minutes;
  std::wstring_view seconds;
  std::wstring_view hundredths;
  std::wstring_view text;
};
std::optional<LrcLine> MatchLrcLine(std::wstring_view line);

// Decimal digits as an int, saturating at INT_MAX.
int ParseDigits(std::wstring_view digits);
// A signed decimal number at the start of the text (after blanks), as _wtoi reads it: the
// value of the leading digits, 0 when there are none; saturates at +-INT_MAX.
int ParseLeadingInt(std::wstring_view text);

}  // namespace lyric_grammar
