#pragma once
// An accompaniment-only stretch between lyric lines, in ms.

struct AccompanyTime {
  int start = 0;
  int end = 0;
  bool operator==(const AccompanyTime&) const = default;
};
