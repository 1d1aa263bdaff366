// The order of songs over list layouts, the follow-up by play mode and the label's width rule.
#include "PlayOrder.h"

#include <gtest/gtest.h>

namespace {

// One table row: the song count of each list, the starting spot as {list, index}, the step, and
// the spot expected, or none.
struct StepCase {
  const char* what;
  std::vector<int> counts;
  SongSpot from;
  PlayStep step;
  std::optional<SongSpot> expected;
};

// In-list steps wrap within the list; across steps pass over empty lists and wrap around all of
// them. With counts {2,0,3,0}, a previous-across step from {0,0} skips lists 3 and 1 and lands on
// {2,2}. An empty layout, an index past its list's count or a negative index yields no spot.
TEST(PlayOrderTest, StepsOverListLayouts) {
  using S = SongSpot;
  const StepCase cases[] = {
      {"next inside the list", {3}, S{0, 0}, PlayStep::kNextInList, S{0, 1}},
      {"next in list wraps", {2, 4}, S{0, 1}, PlayStep::kNextInList, S{0, 0}},
      {"prev in list wraps", {2, 4}, S{1, 0}, PlayStep::kPrevInList, S{1, 3}},
      {"one song repeats in list", {1}, S{0, 0}, PlayStep::kNextInList, S{0, 0}},
      {"next across skips empty lists", {2, 0, 0, 3}, S{0, 1}, PlayStep::kNextAcross, S{3, 0}},
      {"next across wraps to the first list", {0, 2, 3}, S{2, 2}, PlayStep::kNextAcross, S{1, 0}},
      {"next across with one non-empty list", {0, 3, 0}, S{1, 2}, PlayStep::kNextAcross, S{1, 0}},
      {"prev across skips empty lists", {2, 0, 3}, S{2, 0}, PlayStep::kPrevAcross, S{0, 1}},
      {"prev across wraps to the last list", {2, 0, 3, 0}, S{0, 0}, PlayStep::kPrevAcross, S{2, 2}},
      {"prev across with one non-empty list", {0, 3}, S{1, 0}, PlayStep::kPrevAcross, S{1, 2}},
      {"prev inside the list", {3}, S{0, 2}, PlayStep::kPrevAcross, S{0, 1}},
      {"no lists", {}, S{0, 0}, PlayStep::kNextAcross, std::nullopt},
      {"spot outside its list", {2, 2}, S{1, 2}, PlayStep::kNextAcross, std::nullopt},
      {"negative spot", {2}, S{0, -1}, PlayStep::kNextInList, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, StepSong(c.counts, c.from, c.step)) << c.what;
}

// The table maps mode 0 to none, 1 to same, 2 to next, 3 to random, and 4 or -1 to none. Only mode
// 2 writes the step: next across when lists switch automatically, next in list otherwise.
TEST(PlayOrderTest, FollowUpByPlayModeAndListSwitch) {
  struct Case {
    int mode;
    bool autoSwitch;
    FollowUp expected;
    PlayStep step;
  };
  const Case cases[] = {
      {0, true, FollowUp::kNone, PlayStep::kPrevAcross},
      {1, true, FollowUp::kSame, PlayStep::kPrevAcross},
      {2, true, FollowUp::kNext, PlayStep::kNextAcross},
      {2, false, FollowUp::kNext, PlayStep::kNextInList},
      {3, false, FollowUp::kRandom, PlayStep::kPrevAcross},
      {4, true, FollowUp::kNone, PlayStep::kPrevAcross},
      {-1, true, FollowUp::kNone, PlayStep::kPrevAcross},
  };
  for (const auto& c : cases) {
    // The step is seeded with kPrevAcross so the cases can tell that every mode but 2 leaves it
    // untouched.
    PlayStep step = PlayStep::kPrevAcross;
    EXPECT_EQ(c.expected, FollowUpByPlayMode(c.mode, c.autoSwitch, &step)) << c.mode;
    EXPECT_EQ(c.step, step) << c.mode;
  }
}

// 39 and 40 Latin letters give 234 and 240, so each byte counts 6. A Chinese character takes two
// bytes in code page 936, so "我的歌x" counts 3*12+6 = 42. The empty name counts 0.
TEST(PlayOrderTest, WidthCountsCodePage936Bytes) {
  EXPECT_EQ(234, SongNameWidth(std::wstring(39, L'a')));
  EXPECT_EQ(240, SongNameWidth(std::wstring(40, L'a')));
  EXPECT_EQ(12 * 3 + 6, SongNameWidth(L"我的歌x"));
  EXPECT_EQ(0, SongNameWidth(L""));
}

}  // namespace
