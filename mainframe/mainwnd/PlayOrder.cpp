/*
 * Plain rules for what plays next, kept apart from the window code. StepSong walks the song counts
 * of the lists, FollowUpByPlayMode maps a play mode to that step, and SongNameWidth sizes the name
 * label.
 */
#include "PlayOrder.h"

#include "win32/Strings.h"

namespace {

// Modulo kept in [0, size) for negative values, e.g. Wrap(-1, 5) = (-1 + 5) % 5 = 4; size must be
// above 0.
int Wrap(int value, int size) { return (value % size + size) % size; }

}  // namespace

// Example: counts {3,0,2}, from {0,2}, kNextAcross gives inside 3, which is past the end. Hop 1
// finds list 1 empty, and hop 2 gives {2,0}; kPrevAcross from {2,0} likewise gives {0,2}.
std::optional<SongSpot> StepSong(const std::vector<int>& counts, SongSpot from, PlayStep step) {
  const int lists = static_cast<int>(counts.size());
  if (from.list < 0 || from.list >= lists || from.index < 0 || from.index >= counts[from.list])
    return std::nullopt;
  const bool forward = step == PlayStep::kNextInList || step == PlayStep::kNextAcross;
  const int delta = forward ? 1 : -1;
  const int inside = from.index + delta;
  if (inside >= 0 && inside < counts[from.list]) return SongSpot{from.list, inside};
  // The start spot was checked to be a song, so this list's count is above 0 and Wrap is defined
  // here.
  if (step == PlayStep::kNextInList || step == PlayStep::kPrevInList)
    return SongSpot{from.list, Wrap(inside, counts[from.list])};
  // Past the end of the list: the neighbours in that direction, then round from the far end,
  // which comes back to the same list last.
  for (int hop = 1; hop <= lists; ++hop) {
    const int list = forward ? from.list + hop : from.list - hop;
    const int wrapped = Wrap(list, lists);
    if (counts[wrapped] > 0) return SongSpot{wrapped, forward ? 0 : counts[wrapped] - 1};
  }
  return std::nullopt;
}

// Only mode 2 writes *step, and a null step is allowed.
FollowUp FollowUpByPlayMode(int playMode, bool autoSwitch, PlayStep* step) {
  switch (playMode) {
    case 1:
      return FollowUp::kSame;
    case 2:
      if (step != nullptr) *step = autoSwitch ? PlayStep::kNextAcross : PlayStep::kNextInList;
      return FollowUp::kNext;
    case 3:
      return FollowUp::kRandom;
    default:
      return FollowUp::kNone;
  }
}

// Code page 936 takes one byte for ASCII and two for a Chinese character, so "AB中" is 4 bytes,
// giving 24.
int SongNameWidth(const std::wstring& text) {
  return static_cast<int>(win32::ToCodePage(936, text).size()) * 6;
}
