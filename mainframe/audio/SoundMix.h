#pragma once
// Mixes an effect sound into the music block by block, ducking the music to a quarter over
// the effect's first 1.5 seconds. The effect is consumed byte for byte in step with the music,
// so it must share the music's channels and sample size; only the sample rate is checked, and
// a mismatch hands the effect's name to a callback that plays it another way.
#include <mutex>
#include <string>
#include <vector>

class SoundMix {
 public:
  using MismatchCallback = void (*)(std::wstring name);

  enum State : int {
    kEmpty = 0,
    kInstalled = 1,
    kReplacing = 2,
    kMixing = 3,
    kFinished = 4,
  };

  SoundMix();
  virtual ~SoundMix();

  // Takes a copy of the effect's PCM.
  void SetBuffer(const wchar_t* name, MismatchCallback callback, const unsigned char* pcm,
                 int bytes, int channels, int sampleRate, int bitsPerSample);
  // False when nothing was mixed: another sample rate, or the effect is over.
  bool Mix(void* data, int bytes, int channels, int sampleRate, int bitsPerSample);
  void SetFinished();
  State GetState() const;

 private:
  void MixBytes(unsigned char* music, int n);
  void MixShorts(unsigned char* music, int n);

  State state_ = kEmpty;
  std::wstring name_;  // whole: the fallback opens the file by it
  MismatchCallback callback_ = nullptr;
  std::vector<unsigned char> effect_;
  int length_ = 0;
  int channels_ = 0;
  int sampleRate_ = 0;
  int bits_ = 0;
  int position_ = 0;
  int fadeLength_ = 0;  // samples of all channels in the 1.5-second ramp
  mutable std::mutex lock_;
};
