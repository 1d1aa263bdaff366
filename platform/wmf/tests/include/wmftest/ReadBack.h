#pragma once
// Reads a written file back with libavformat: its streams, tags and decoded pictures.
#include <array>
#include <filesystem>
#include <string>

namespace wmftest {

using Rgb = std::array<int, 3>;

struct ReadBack {
  bool opened = false;
  std::string videoCodec, audioCodec;
  int width = 0, height = 0;
  double fps = 0;
  int sampleRate = 0, channels = 0;
  int videoId = 0, audioId = 0;
  double seconds = 0;
  std::string title, comment;
  int frames = 0;
  // Mean colours of the first and the last picture, and of the first picture's top half.
  Rgb firstMean{}, lastMean{}, firstTopMean{};
};

ReadBack ReadFile(const std::filesystem::path& file);

}  // namespace wmftest
