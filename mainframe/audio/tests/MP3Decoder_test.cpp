// Whole-file MP3 decoding of the sound pad's built-in sounds.
#include "MP3Decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testsupport/Sandbox.h"

namespace {

// Reads one of the built-in sounds from the soundeffect folder beside the program.
std::string SoundBytes(const char* name) {
  return testsupport::ReadFile(testsupport::ProgramDir() / "soundeffect" / name);
}

struct Pcm {
  bool ok;
  int channels;
  int rate;
  std::string bytes;
};

// Decodes the first `keep` bytes, or the whole file since substr clamps npos. The format is read
// even when decoding fails, and the PCM is copied before std::free releases it.
Pcm DecodeWith(MP3Decoder& decoder, const std::string& file, size_t keep = std::string::npos) {
  DecodedSound sound;
  const std::string input = file.substr(0, keep);
  const bool ok = decoder.Decode(&sound, input.data(), static_cast<int>(input.size()));
  Pcm out{ok, sound.format.nChannels, static_cast<int>(sound.format.nSamplesPerSec),
          std::string(reinterpret_cast<const char*>(sound.pcm), sound.length)};
  std::free(sound.pcm);
  return out;
}

Pcm DecodeAlone(const std::string& file) {
  MP3Decoder decoder;
  return DecodeWith(decoder, file);
}

// Stereo 44100 Hz and mono 22050 Hz.
const std::string& Stereo() {
  // Static, so each file is read once per run.
  static const std::string bytes = SoundBytes("01_zhangshenghuanhu.mp3");
  return bytes;
}
const std::string& Mono() {
  static const std::string bytes = SoundBytes("07_maimeng.mp3");
  return bytes;
}

TEST(MP3DecoderTest, EachFileDecodesInItsOwnFormat) {
  const Pcm stereo = DecodeAlone(Stereo());
  ASSERT_TRUE(stereo.ok);
  EXPECT_EQ(stereo.channels, 2);
  EXPECT_EQ(stereo.rate, 44100);
  // 44100 stereo frames of 4 bytes make one second; dividing by 4 gives a quarter second.
  EXPECT_GT(stereo.bytes.size(), 44100u * 4 / 4) << "at least a quarter second";
  const Pcm mono = DecodeAlone(Mono());
  ASSERT_TRUE(mono.ok);
  EXPECT_EQ(mono.channels, 1);
  EXPECT_EQ(mono.rate, 22050);
}

TEST(MP3DecoderTest, AFileCutMidFrameLeavesNothingForTheNext) {
  const Pcm monoAlone = DecodeAlone(Mono());
  const Pcm stereoAlone = DecodeAlone(Stereo());
  MP3Decoder decoder;
  // Cuts the file at half its size plus 37 bytes. The decoder is then reused, and it must give the
  // same mono and stereo PCM as fresh decoders, so nothing left from the cut carries over.
  const Pcm cut = DecodeWith(decoder, Stereo(), Stereo().size() / 2 + 37);
  EXPECT_TRUE(cut.ok);
  EXPECT_LT(cut.bytes.size(), stereoAlone.bytes.size());
  const Pcm mono = DecodeWith(decoder, Mono());
  EXPECT_EQ(mono.channels, 1);
  EXPECT_EQ(mono.rate, 22050);
  EXPECT_EQ(mono.bytes, monoAlone.bytes);
  EXPECT_EQ(DecodeWith(decoder, Stereo()).bytes, stereoAlone.bytes);
}

TEST(MP3DecoderTest, EmptyAndForeignInputNeverCrash) {
  MP3Decoder decoder;
  DecodeWith(decoder, Mono());
  // A missing file: nothing to feed, the last announced format.
  for (int length : {0, -1}) {
    DecodedSound sound;
    EXPECT_TRUE(decoder.Decode(&sound, nullptr, length));
    // Copies: the assertions take references, which a packed member cannot give aligned.
    EXPECT_EQ(int32_t{sound.length}, 0);
    EXPECT_TRUE(sound.pcm == nullptr);
    EXPECT_EQ(WORD{sound.format.nChannels}, 1);
    EXPECT_EQ(DWORD{sound.format.nSamplesPerSec}, 22050u);
  }
  std::string noise(30000, '\0');
  // Fixed pseudo-noise. The checks below require only that odd input yields a bounded output.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919u) >> 3);
  const std::string text = "RIFF this is not an MP3 file at all";
  for (const std::string& input : {noise, text, Stereo().substr(0, 3)}) {
    const Pcm out = DecodeWith(decoder, input);
    EXPECT_LT(out.bytes.size(), 100000u);
  }
}

}  // namespace
