#pragma once
// Media files for tests: 16-bit PCM WAV and MP3 sine tones, and short single-colour videos
// (encoded with FFmpeg).
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// The bytes of a WAV file holding a 440 Hz tone.
std::string WavBytes(double seconds, int rate = 44100, int channels = 2);
std::filesystem::path WriteWav(const std::filesystem::path& dir, const std::string& name,
                               double seconds, int rate = 44100, int channels = 2);
// A stereo 440 Hz tone at 128 kbit/s in a container and codec FFmpeg names ("asf" + "wmav2");
// empty path when encoding failed.
std::filesystem::path WriteAudio(const std::filesystem::path& dir, const std::string& name,
                                 const std::string& container, const std::string& codec,
                                 double seconds, int rate = 44100);
// An MP3 file holding the tone.
std::filesystem::path WriteMp3(const std::filesystem::path& dir, const std::string& name,
                               double seconds, int rate = 44100);

// A video of `frames` pictures of one colour at 10 frames a second, in a container and codec
// FFmpeg names ("avi" + "mjpeg", "asf" + "wmv2"); empty path when encoding failed.
std::filesystem::path WriteVideo(const std::filesystem::path& dir, const std::string& name,
                                 const std::string& container, const std::string& codec, int frames,
                                 int width, int height, int red, int green, int blue);

// One file holding every stream of the inputs (packets copied, not re-encoded), in a container
// FFmpeg names; empty path when an input cannot be read or the output not written.
std::filesystem::path MuxFiles(const std::filesystem::path& dir, const std::string& name,
                               const std::string& container,
                               const std::vector<std::filesystem::path>& inputs);

// A 24-bit bottom-up BMP file of one colour (bytes blue, green, red) whose top row is `top`.
using Bgr = std::array<std::uint8_t, 3>;
std::string BmpBytes(int width, int height, Bgr colour, Bgr top);

}  // namespace testsupport
