#pragma once
// The groups that the grammar's regular expressions and the parser's hand-written matchers
// find in one line, side by side, for the tests and the fuzzer to compare.
#include <regex>
#include <string>
#include <vector>

#include "LyricGrammar.h"
#include "LyricLine.h"
#include "LyricParser.h"

namespace grammar_groups {

using Groups = std::vector<std::wstring>;

struct LineGroups {
  Groups header, times, words, lrc;
  bool operator==(const LineGroups&) const = default;
};

inline Groups AllMatches(const std::wstring& line, const std::wregex& re,
                         std::initializer_list<int> ids) {
  Groups out;
  for (std::wsregex_iterator it(line.begin(), line.end(), re), end; it != end; ++it) {
    for (int id : ids) out.push_back((*it)[id].str());
  }
  return out;
}

// Only for short lines: the regex engine recurses once per character.
inline LineGroups ByPatterns(const std::wstring& line) {
  LineGroups g;
  std::wsmatch m;
  if (std::regex_match(line, m, LyricParser::zwlHeaderRegex_)) g.header = {m[1], m[12]};
  g.times = AllMatches(line, LyricParser::zwlLineTimeRegex_, {1, 2});
  g.words = AllMatches(line, LyricLine::zwlWordRegex_, {1, 2, 3, 4});
  if (std::regex_search(line, m, LyricLine::lrcLineRegex_)) g.lrc = {m[3], m[4], m[5], m[6]};
  return g;
}

inline LineGroups ByMatchers(const std::wstring& line) {
  using namespace lyric_grammar;
  LineGroups g;
  if (auto h = MatchHeaderLine(line)) g.header = {std::wstring(h->key), std::wstring(h->value)};
  for (const auto& t : FindLineTimeTags(line)) {
    g.times.insert(g.times.end(), {std::wstring(t.start), std::wstring(t.duration)});
  }
  for (const auto& w : FindWordTags(line)) {
    g.words.insert(g.words.end(), {std::wstring(w.offset), std::wstring(w.duration),
                                   std::wstring(w.extra), std::wstring(w.text)});
  }
  if (auto l = MatchLrcLine(line)) {
    g.lrc = {std::wstring(l->minutes), std::wstring(l->seconds), std::wstring(l->hundredths),
             std::wstring(l->text)};
  }
  return g;
}

}  // namespace grammar_groups
