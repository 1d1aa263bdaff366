#pragma once
// The stages every decoded music block passes, in their fixed order: vocal removal, the
// effect-sound mix and the pitch shifter, each behind a switch the UI thread flips while the
// engine's thread runs the blocks. The result goes to the engine and, converted to the live
// stream's 44100 Hz stereo 16-bit, to the audio gatherer.
#include <atomic>
#include <vector>

#include "SoundMix.h"
#include "SoundPitch.h"
#include "VocalRemoval.h"

class DspChain {
 public:
  static constexpr int kGatherRate = 44100;
  static constexpr int kGatherChannels = 2;
  static constexpr int kGatherBits = 16;

  // The block as the gatherer takes it; `announce` when the music had another format.
  struct HandOff {
    const void* pcm;
    int bytes;
    bool announce;
  };

  DspChain();

  // `in` is changed in place by the first two stages. *outBytes gives the room in `out` on
  // entry and the bytes left there on return. The hand-off stays valid until the next block.
  HandOff Process(void* in, int inBytes, void* out, int* outBytes, int sampleRate, int channels,
                  int bitsPerSample, int floatFlag);

  VocalRemoval& vocalRemoval() { return vocalRemoval_; }
  SoundMix& soundMix() { return soundMix_; }
  e::SoundPitch& pitch() { return pitch_; }

  std::atomic<bool> m_bVocalRemove{false};
  std::atomic<bool> m_bSoundMix{false};
  std::atomic<bool> m_bSoundPitch{false};

 private:
  HandOff ToGatherFormat(const void* pcm, int bytes, int sampleRate, int channels, int bits,
                         int floatFlag);

  VocalRemoval vocalRemoval_;
  SoundMix soundMix_;
  e::SoundPitch pitch_;

  // Resampling state of music in another format, kept across blocks so the stream is seamless.
  std::vector<short> converted_;  // grows, never shrinks
  int fromRate_ = 0;
  int fromChannels_ = 0;
  double phase_ = 0.0;      // position of the next output frame after `last_`, in input frames
  short last_[2] = {0, 0};  // the previous block's last frame
};
