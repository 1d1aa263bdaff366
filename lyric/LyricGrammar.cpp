/*
 * Hand-written matchers for lyric text: a header tag [key:value], line time tags [start,duration],
 * word tags <offset,duration,extra>text, LRC lines [mm:ss.xx]text, and integer parsing that
 * clamps. All of them share Field, which reads a bounded run of digits that must end in a given
 * character, and the tag searches share FindAll, which restarts scanning after each match. Results
 * are views into the input, so they are valid only while the input lives.
 */
#include "LyricGrammar.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace lyric_grammar {
namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsLineBreak(wchar_t c) { return c == L'\r' || c == L'\n'; }
wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? c + (L'a' - L'A') : c; }

// Length of the run of digits starting at pos.
size_t DigitRun(std::wstring_view s, size_t pos) {
  size_t n = 0;
  while (pos + n < s.size() && IsDigit(s[pos + n])) ++n;
  return n;
}

// Reads a run of 1..maxDigits digits at pos that must be followed by `next`; advances pos
// past the terminator.
bool Field(std::wstring_view s, size_t& pos, size_t maxDigits, wchar_t next,
           std::wstring_view& out) {
  const size_t n = DigitRun(s, pos);
  // The run must end before the text does: for "12:" with next ':' the field is "12" and pos moves
  // to 3.
  if (n == 0 || n > maxDigits || pos + n >= s.size() || s[pos + n] != next) return false;
  out = s.substr(pos, n);
  pos += n + 1;
  return true;
}

constexpr size_t kAnyLength = SIZE_MAX;

// The keys in the order of the header pattern's alternatives.
constexpr std::wstring_view kHeaderKeys[] = {L"id",   L"al",    L"ar",   L"ti",     L"by",
                                             L"hash", L"total", L"sign", L"offset", L"album"};

bool KeyAt(std::wstring_view s, size_t pos, std::wstring_view key) {
  // Keys compare ASCII case-insensitively against the lowercase table.
  if (s.size() - pos < key.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    if (AsciiLower(s[pos + i]) != key[i]) return false;
  }
  return true;
}

std::optional<LineTimeTag> LineTimeTagAt(std::wstring_view s, size_t& pos) {
  size_t p = pos + 1;
  LineTimeTag tag;
  if (!Field(s, p, kAnyLength, L',', tag.start)) return std::nullopt;
  while (p < s.size() && s[p] == L' ') ++p;
  if (!Field(s, p, kAnyLength, L']', tag.duration)) return std::nullopt;
  pos = p;
  return tag;
}

std::optional<WordTag> WordTagAt(std::wstring_view s, size_t& pos) {
  size_t p = pos + 1;
  WordTag tag;
  if (!Field(s, p, kAnyLength, L',', tag.offset)) return std::nullopt;
  const size_t durationStart = p;
  while (p < s.size() && s[p] == L'-') ++p;
  std::wstring_view digits;
  if (!Field(s, p, kAnyLength, L',', digits)) return std::nullopt;
  // Leading minus signs stay in the duration, and p - 1 leaves out the comma: "<0,-300,0>" gives
  // duration "-300".
  tag.duration = s.substr(durationStart, p - 1 - durationStart);
  if (!Field(s, p, kAnyLength, L'>', tag.extra)) return std::nullopt;
  // The word's text runs to the next '<' or the end.
  const size_t textEnd = std::min(s.find(L'<', p), s.size());
  tag.text = s.substr(p, textEnd - p);
  pos = textEnd;
  return tag;
}

// Scans left to right for non-overlapping matches that start with `open`.
template <typename Tag, typename MatchAt>
std::vector<Tag> FindAll(std::wstring_view s, wchar_t open, MatchAt matchAt) {
  std::vector<Tag> found;
  size_t pos = s.find(open);
  while (pos != std::wstring_view::npos) {
    size_t end = pos;
    if (auto tag = matchAt(s, end)) {
      found.push_back(*tag);
      // A match resumes the scan after its end; a failed start just tries the next open character.
      pos = s.find(open, end);
    } else {
      pos = s.find(open, pos + 1);
    }
  }
  return found;
}

}  // namespace

std::optional<HeaderTag> MatchHeaderLine(std::wstring_view line) {
  // Trailing line breaks end the line; any other break means no match.
  size_t end = line.size();
  while (end > 0 && IsLineBreak(line[end - 1])) --end;
  const std::wstring_view body = line.substr(0, end);
  // The line must end with ']', after any trailing line breaks.
  if (body.size() < 2 || body.back() != L']') return std::nullopt;
  for (wchar_t c : body) {
    if (IsLineBreak(c)) return std::nullopt;
  }
  // The leading ".*" is greedy: the last "[" that starts a tag wins.
  const size_t close = body.size() - 1;
  for (size_t open = body.rfind(L'[', close - 1); open != std::wstring_view::npos;
       open = open == 0 ? std::wstring_view::npos : body.rfind(L'[', open - 1)) {
    for (std::wstring_view key : kHeaderKeys) {
      const size_t colon = open + 1 + key.size();
      // Table order is safe: for "[album:x]" the key "al" fails because the character after it is
      // 'b', so "album" matches.
      if (colon < close && body[colon] == L':' && KeyAt(body, open + 1, key)) {
        // The key keeps the case as written; the value may be empty: "[ti:Song]" gives "ti" and
        // "Song".
        return HeaderTag{body.substr(open + 1, key.size()),
                         body.substr(colon + 1, close - colon - 1)};
      }
    }
  }
  return std::nullopt;
}

std::vector<LineTimeTag> FindLineTimeTags(std::wstring_view line) {
  return FindAll<LineTimeTag>(line, L'[', LineTimeTagAt);
}

std::vector<WordTag> FindWordTags(std::wstring_view line) {
  return FindAll<WordTag>(line, L'<', WordTagAt);
}

std::optional<LrcLine> MatchLrcLine(std::wstring_view line) {
  LrcLine result;
  size_t pos = 0;
  bool anyTag = false;
  // Several leading time tags are allowed; the last one's time is kept: "[01:02.03][01:10.50]Hi"
  // gives 01, 10, 50 and "Hi".
  while (pos < line.size() && line[pos] == L'[') {
    size_t p = pos + 1;
    LrcLine tag;
    if (!Field(line, p, 3, L':', tag.minutes) || !Field(line, p, 2, L'.', tag.seconds) ||
        !Field(line, p, 2, L']', tag.hundredths)) {
      // A malformed tag ends the tags, and what follows becomes the text.
      break;
    }
    result.minutes = tag.minutes;
    result.seconds = tag.seconds;
    result.hundredths = tag.hundredths;
    anyTag = true;
    pos = p;
  }
  if (!anyTag) return std::nullopt;
  // The text runs to the first line break; only line breaks may follow it.
  size_t textEnd = pos;
  while (textEnd < line.size() && !IsLineBreak(line[textEnd])) ++textEnd;
  for (size_t i = textEnd; i < line.size(); ++i) {
    if (!IsLineBreak(line[i])) return std::nullopt;
  }
  result.text = line.substr(pos, textEnd - pos);
  return result;
}

int ParseDigits(std::wstring_view digits) {
  int64_t value = 0;
  for (wchar_t c : digits) {
    if (!IsDigit(c)) break;
    // Stops at the first non-digit and holds at INT_MAX on overflow.
    value = std::min<int64_t>(value * 10 + (c - L'0'), INT_MAX);
  }
  return static_cast<int>(value);
}

int ParseLeadingInt(std::wstring_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  const int64_t magnitude = ParseDigits(text.substr(i));
  return static_cast<int>(negative ? -magnitude : magnitude);
}

}  // namespace lyric_grammar
