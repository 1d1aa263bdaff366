/*
 * Checks the lyric grammar helpers in two ways. For each edge-case line it compares the groups
 * found by the grammar's patterns with those found by the hand-written matchers, one group at a
 * time. It also pins how the number readers clamp on overflow and stop at the first character that
 * is not a digit.
 */
#include "LyricGrammar.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "GrammarGroups.h"

namespace {

// The hand-written matchers must accept exactly the lines of the grammar's patterns and give
// the same groups; these lines sit on the patterns' edges.
TEST(LyricGrammar, MatchersAgreeWithThePatterns) {
  // Each entry probes one boundary: a byte-order mark, mixed-case keys, nested or stray brackets,
  // trailing CR or LF, empty values, spaces inside tags, and negative or oversized numbers. The
  // NUL case passes its length 8 explicitly because a plain literal would end at the NUL.
  const std::wstring lines[] = {
      // header lines
      L"\uFEFF[id:$00001234]", L"[AR:Name]", L"[ar:a]b]", L"[ti:a[ar:b]", L"x[album:X]", L"[al:]",
      L"[al:x]\r\n", L"[al:x]\r\ny", L"[al:x\r]", L"[ti:x] ", L"[tix]", L"[offset:-500]",
      L"[ALBUM:z]", L"[al:b][ar:c]", L"[[ti:x]", L"]", L"", L"[", L"[ti:]]", L"[Hash:ab:cd]",
      L"[sign:[by:]", L"[total:]x]", L"[id:a\nb]", std::wstring(L"[ti:a\0b]", 8),
      // ZWL line and word tags
      L"[12340,2870]<0,350,0>Some<350,420,0> words", L"[1,  2][3,4]", L"[1,2", L"[,2]", L"[1 ,2]",
      L"[99999999999,1]<1,2,3>", L"[1,2][[3,4]]", L"<100,-20,0>la", L"<100,--20,0>la", L"<1,2,3>",
      L"<1,2,3><4,5,6>b", L"<1,2>x<3,4,5>y", L"<<1,2,3>z", L"<1,-,3>", L"<1,2,3>a\r\n", L"<1,2,3>>",
      L"[0,0]<a,1,2>",
      // LRC lines
      L"[00:12.30][01:05.00]text", L"[00:01.5]x\r", L"[1000:00.00]x", L"[00:001.00]x",
      L"[00:01.00]a\rb", L"[00:01.00]\r\n\r", L"x[00:01.00]", L"[00:01.00][bad]t", L"[0:0.0]",
      L"[00:01.00][00:02.0", L"[00:01.000]x", L"[00:01.00]\n", L"[ti:x][00:01.00]"};
  for (const auto& line : lines) {
    // The trace prints the line escaped, so a failure names the input even when it holds control
    // characters.
    SCOPED_TRACE(testing::PrintToString(line));
    const auto want = grammar_groups::ByPatterns(line);
    const auto got = grammar_groups::ByMatchers(line);
    // Each group is compared on its own, so a failure shows which part of the grammar disagrees.
    EXPECT_EQ(got.header, want.header);
    EXPECT_EQ(got.times, want.times);
    EXPECT_EQ(got.words, want.words);
    EXPECT_EQ(got.lrc, want.lrc);
  }
}

TEST(LyricGrammar, NumbersSaturateAndReadLeadingDigits) {
  using lyric_grammar::ParseDigits;
  using lyric_grammar::ParseLeadingInt;
  EXPECT_EQ(ParseDigits(L"12340"), 12340);
  // Twenty digits overflow int, and the reader clamps to INT_MAX instead of wrapping.
  EXPECT_EQ(ParseDigits(L"99999999999999999999"), INT_MAX);
  // The cases expect one leading space and one sign to be accepted, digits read up to the first
  // other character, and 0 when no digit follows. Overflow clamps to INT_MAX, or to -INT_MAX
  // rather than INT_MIN.
  const std::pair<std::wstring, int> cases[] = {{L"-500", -500},
                                                {L"12abc", 12},
                                                {L"abc", 0},
                                                {L" +7", 7},
                                                {L"", 0},
                                                {L"-", 0},
                                                {L"99999999999", INT_MAX},
                                                {L"-99999999999", -INT_MAX}};
  for (const auto& [text, value] : cases)
    EXPECT_EQ(ParseLeadingInt(text), value) << testing::PrintToString(text);
}

}  // namespace
