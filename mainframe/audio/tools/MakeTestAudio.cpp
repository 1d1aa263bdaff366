// Writes the speaker test's sound: 1.5 s of a 440 Hz tone that fades in and out, 44100 Hz,
// stereo, 16-bit PCM.
//   MakeTestAudio OUT.wav
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Appends the value's lowest `bytes` bytes, low byte first, as WAV wants: Put(out, 16, 2) adds
// 0x10 0x00.
void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  // 44100 * 3 / 2 gives 66150 frames, 1.5 seconds.
  constexpr int kRate = 44100, kChannels = 2, kFrames = kRate * 3 / 2;
  // 66150 frames, 2 channels, 2 bytes each: 264600 bytes of samples.
  constexpr uint32_t kData = kFrames * kChannels * 2;
  std::vector<uint8_t> wav;
  for (char c : {'R', 'I', 'F', 'F'}) wav.push_back(static_cast<uint8_t>(c));
  // The RIFF size counts everything after this field: the 36 header bytes still to come plus the
  // samples.
  Put(wav, 36 + kData, 4);
  for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) wav.push_back(static_cast<uint8_t>(c));
  Put(wav, 16, 4);
  Put(wav, 1, 2);
  Put(wav, kChannels, 2);
  Put(wav, kRate, 4);
  Put(wav, kRate * kChannels * 2, 4);
  Put(wav, kChannels * 2, 2);
  Put(wav, 16, 2);
  for (char c : {'d', 'a', 't', 'a'}) wav.push_back(static_cast<uint8_t>(c));
  Put(wav, kData, 4);
  for (int i = 0; i < kFrames; ++i) {
    // A half sine over the whole sound: 0 at the start, 1 in the middle, near 0 at the end, so
    // 20000 never overflows int16.
    const double envelope = std::sin(3.141592653589793 * i / kFrames);
    const auto v = static_cast<int16_t>(
        std::lround(20000 * envelope * std::sin(2 * 3.141592653589793 * 440 * i / kRate)));
    // The cast to uint16_t keeps a negative sample's two's-complement bits; both channels get the
    // same sample.
    for (int ch = 0; ch < kChannels; ++ch) Put(wav, static_cast<uint16_t>(v), 2);
  }
  FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr) return 1;
  const bool ok = std::fwrite(wav.data(), 1, wav.size(), f) == wav.size();
  return std::fclose(f) == 0 && ok ? 0 : 1;
}
