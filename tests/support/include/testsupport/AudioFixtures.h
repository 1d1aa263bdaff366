#pragma once
// Sound files made by the tests themselves: sine tones as 16-bit PCM WAV, and as MP3 through
// FFmpeg's encoder.
#include <filesystem>

namespace testsupport {

struct ToneSpec {
  double seconds = 1.0;
  int sampleRate = 44100;
  int channels = 2;
  double frequency = 440.0;
};

void WriteToneWav(const std::filesystem::path& path, const ToneSpec& tone);
// False when the encoder is missing.
bool WriteToneMp3(const std::filesystem::path& path, const ToneSpec& tone);

}  // namespace testsupport
