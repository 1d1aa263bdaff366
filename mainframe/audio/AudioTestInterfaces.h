#pragma once
// Sinks of PCM blocks and of the audio tests' levels.
#include "dshow/Interfaces.h"

class IWaveDataReceiver {
 public:
  // One block of interleaved PCM; source is the producer's tag (0 microphone, 1 played file).
  virtual void OnWaveData(short* pcm, int bytes, const WAVEFORMATEX* format, int source) = 0;

 protected:
  ~IWaveDataReceiver() = default;
};

class IWaveDataChunkNotify {
 public:
  virtual void OnWaveChunk(short* pcm, int bytes, const WAVEFORMATEX* format, bool last) = 0;

 protected:
  ~IWaveDataChunkNotify() = default;
};

// Levels arrive on a streaming thread; the listener brings them to its own thread.
class IAudioTestEvent {
 public:
  virtual void OnMicLevel(const int& level) = 0;
  virtual void OnOutputLevel(const int& level) = 0;

 protected:
  ~IAudioTestEvent() = default;
};
