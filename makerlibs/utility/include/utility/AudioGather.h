#pragma once
// The audio gatherer: receives the processed music for the live stream and recordings. No live
// stream exists here, so it keeps what it is given (state, format, how much music, the last
// block, position, accompaniment gaps) for tests and the log to show. Thread-safe: the music
// arrives on the player engine's thread, the rest on the UI thread.
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "dshow/Types.h"
#include "utility/AccompanyTime.h"

class CAudioGather {
 public:
  // The process's one gatherer; never owned by the caller.
  static CAudioGather* GetInstance();

  void OnMusicState(int kind, int state);
  void OnMusicFormat(const WAVEFORMATEX* format, int tag);
  void OnMusicData(const void* pcm, int bytes, int tag);
  void OnMusicProgressUpdate(int ms);
  // An empty list and offset 0 clear the gaps.
  void SetSongAccompanyTime(const std::vector<AccompanyTime>& times, int offset);
  void StopSynthCapture();

  struct Record {
    std::vector<std::pair<int, int>> states;  // every (kind, state) in order
    bool hasFormat = false;
    WAVEFORMATEX format{};
    int formats = 0;  // announcements
    int64_t dataBytes = 0;
    int dataBlocks = 0;
    int lastTag = 0;
    std::vector<unsigned char> lastBlock;
    int progressMs = 0;
    std::vector<AccompanyTime> accompany;
    int accompanyOffset = 0;
    bool captureStopped = false;
  };
  Record Snapshot() const;
  void Reset();

 private:
  mutable std::mutex lock_;
  Record record_;
};
