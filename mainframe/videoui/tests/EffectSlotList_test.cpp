// The applied-effect rows: which kind each row shows after a sequence of changes.
#include "EffectSlotList.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

struct Step {
  char op;  // 'a' add kind, 'k' remove kind, 'r' remove row
  // value is the kind for 'a' and 'k' steps and the row index for an 'r' step.
  int value;
};

// Reads rows 0 to 4, one per kind 0 to 4, so a whole layout compares in one EXPECT_EQ. The cases
// expect -1 for a row that shows no kind.
std::vector<int> Rows(const CEffectSlotList& list) {
  std::vector<int> rows;
  for (int r = 0; r < 5; ++r) rows.push_back(list.KindAtRow(r));
  return rows;
}

// The used slots' orders are exactly 0 .. count - 1.
void ExpectInvariant(const CEffectSlotList& list) {
  // A multiset keeps a duplicated order as two entries, so two slots sharing an order fail the
  // comparison instead of merging.
  std::multiset<int> orders;
  for (int k = 0; k < 5; ++k)
    if (list.IsUsed(k)) {
      orders.insert(list.OrderOf(k));
    } else {
      EXPECT_EQ(list.OrderOf(k), -1);
    }
  std::multiset<int> expected;
  for (int i = 0; i < list.Count(); ++i) expected.insert(i);
  EXPECT_EQ(orders, expected);
}

TEST(EffectSlotList, SequencesPlaceTheKindsInTheirRows) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<int> rows;
  };
  // Newest kind takes row 0: adding 0, 1 and 3 gives rows {3, 1, 0}. Adding 1 again lifts it to
  // row 0 and pushes 3 down, giving {1, 3, 0}, with the count still 3.
  const Case cases[] = {
      {"beautify, pendant, subtitle", {{'a', 0}, {'a', 1}, {'a', 3}}, {3, 1, 0, -1, -1}},
      {"pendant again goes to the top",
       {{'a', 0}, {'a', 1}, {'a', 3}, {'a', 1}},
       {1, 3, 0, -1, -1}},
      {"row 1 of three deleted", {{'a', 0}, {'a', 1}, {'a', 3}, {'r', 1}}, {3, 0, -1, -1, -1}},
      {"top row deleted", {{'a', 0}, {'a', 1}, {'a', 3}, {'r', 0}}, {1, 0, -1, -1, -1}},
      {"kind not applied removed", {{'a', 2}, {'k', 4}}, {2, -1, -1, -1, -1}},
      {"empty row deleted", {{'a', 2}, {'r', 3}}, {2, -1, -1, -1, -1}},
      {"all five", {{'a', 0}, {'a', 1}, {'a', 2}, {'a', 3}, {'a', 4}}, {4, 3, 2, 1, 0}},
      {"all removed", {{'a', 0}, {'a', 1}, {'k', 0}, {'k', 1}}, {-1, -1, -1, -1, -1}},
      {"middle kind removed", {{'a', 0}, {'a', 1}, {'a', 2}, {'k', 1}}, {2, 0, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEffectSlotList list;
    list.Init(nullptr);
    for (const Step& s : c.steps) {
      // Each kind's text is "t" and its number, for example L"t3".
      if (s.op == 'a') list.Add(s.value, L"t" + std::to_wstring(s.value));
      if (s.op == 'k') list.RemoveKind(s.value);
      if (s.op == 'r') list.RemoveRow(s.value);
      // Checked after every step, so a step that breaks the orders fails even if a later one
      // repairs them.
      ExpectInvariant(list);
    }
    EXPECT_EQ(Rows(list), c.rows);
    int used = 0;
    // The expected count is the number of rows that show a kind.
    for (int r : c.rows) used += r >= 0 ? 1 : 0;
    EXPECT_EQ(list.Count(), used);
  }
}

TEST(EffectSlotList, KeepsTheWholeTextAndClearsIt) {
  CEffectSlotList list;
  list.Init(nullptr);
  const std::wstring longName = L"a_resource_name_longer_than_fifteen";
  list.Add(1, longName);
  EXPECT_EQ(list.TextOf(1), longName);
  list.Add(1, L"rose");
  EXPECT_EQ(list.TextOf(1), L"rose");
  list.RemoveKind(1);
  EXPECT_EQ(list.TextOf(1), L"");
  // Kind 7 is outside 0 to 4 and is ignored; the count stays 0 because kind 1 was removed just
  // before.
  list.Add(7, L"no such kind");
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
