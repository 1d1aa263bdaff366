#pragma once
// The order in which songs follow each other: over the song counts of the lists in display
// order, from one song to the next or previous, within its list or on into the neighbours.
#include <optional>
#include <string>
#include <vector>

struct SongSpot {
  int list = 0;
  int index = 0;
  bool operator==(const SongSpot&) const = default;
};

enum class PlayStep { kNextInList, kPrevInList, kNextAcross, kPrevAcross };

// Nothing when the spot is not a song of the counts or no song is left to go to.
std::optional<SongSpot> StepSong(const std::vector<int>& counts, SongSpot from, PlayStep step);

// What follows a song that ended, by play mode: 0 nothing, 1 the song again, 2 the next one
// (across lists when autoSwitch), 3 a random pick (the caller's), anything else nothing.
enum class FollowUp { kNone, kSame, kNext, kRandom };
FollowUp FollowUpByPlayMode(int playMode, bool autoSwitch, PlayStep* step);

// The width of a text in the song-name label: 6 pixels per byte in code page 936.
int SongNameWidth(const std::wstring& text);
