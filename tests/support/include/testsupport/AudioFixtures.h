#pragma once
// Audio files for tests: 16-bit PCM WAV and MP3 sine tones (MP3 through FFmpeg's encoder).
#include <filesystem>
#include <string>

namespace testsupport {

// The bytes of a WAV file holding a 440 Hz tone.
std::string WavBytes(double seconds, int rate = 44100, int channels = 2);
std::filesystem::path WriteWav(const std::filesystem::path& dir, const std::string& name,
                               double seconds, int rate = 44100, int channels = 2);
// An MP3 file (stereo, 128 kbit/s) holding a 440 Hz tone; empty path when encoding failed.
std::filesystem::path WriteMp3(const std::filesystem::path& dir, const std::string& name,
                               double seconds, int rate = 44100);

}  // namespace testsupport
