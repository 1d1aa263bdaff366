#pragma once
// The audio engine's events to the user interface, in slot order. Never called on the UI
// thread: the download events come from the play-while-download thread, all others from the
// player engine's threads. The receiver moves what it needs to its own thread.
#include <cstdint>

class IAudioManagerEvent {
 public:
  virtual void OnPlayStart(const int& playId) = 0;
  virtual void OnPlayStop(const int& playId) = 0;
  virtual void OnPlayEnd(const int& playId) = 0;
  // The decoder's length of the song with that play id (100-ns units).
  virtual void OnPlayInfo(const int& playId, int64_t value) = 0;
  virtual void OnPlayPosition(int64_t position) = 0;  // 100-ns units
  virtual void OnBufferingProgress(int64_t percent) = 0;
  virtual void OnPlaying() = 0;
  virtual void OnBufferingDone() = 0;
  virtual void OnDownloadTotal(int64_t bytes) = 0;
  virtual void OnDownloadProgress(int64_t bytes) = 0;
  virtual void OnUnrecognizedMedia(int* media) = 0;  // the engine's word, not to be kept

 protected:
  ~IAudioManagerEvent() = default;
};
