/*
 * Checks the recorder against a test tone input with the real device scan replaced by an empty
 * list. One test records a second, once from the named input and once from the default, and reads
 * the MP3 back with libavformat to check its codec, channels and duration. The other checks that a
 * start which cannot open its device or file reports false and leaves no file.
 */
#include "phonoscribe/AudioRecorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "dsound/SoundDevices.h"
#include "testsupport/Sandbox.h"
#include "win32/Path.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

namespace fs = std::filesystem;

struct Mp3 {
  bool opened = false;
  AVCodecID codec = AV_CODEC_ID_NONE;
  int channels = 0;
  double seconds = 0;
};

// Only a file with exactly one stream counts as opened; duration comes in AV_TIME_BASE units.
Mp3 Read(const fs::path& file) {
  Mp3 m;
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, file.c_str(), nullptr, nullptr) < 0) return m;
  avformat_find_stream_info(ctx, nullptr);
  m.opened = ctx->nb_streams == 1;
  if (m.opened) {
    m.codec = ctx->streams[0]->codecpar->codec_id;
    m.channels = ctx->streams[0]->codecpar->ch_layout.nb_channels;
    m.seconds = static_cast<double>(ctx->duration) / AV_TIME_BASE;
  }
  avformat_close_input(&ctx);
  return m;
}

class AudioRecorderTest : public testing::Test {
 protected:
  void SetUp() override {
    // The scan finds no real devices, so only the inputs added here exist.
    dsound::SetDeviceScanner([] { return std::vector<dsound::SoundDevice>{}; });
    dsound::TestTone tone;
    dsound::AddTestInput(L"Tone", tone);
    dir_ = testsupport::MakeTempDir("mp3");
  }
  void TearDown() override {
    dsound::RemoveTestInputs();
    dsound::SetDeviceScanner(nullptr);
  }
  fs::path dir_;
};

TEST_F(AudioRecorderTest, RecordsTheNamedOrTheDefaultInputIntoMp3) {
  for (const wchar_t* device : {L"Tone", L""}) {
    const fs::path file = dir_ / win32::ToPath(std::wstring(device) + L"rec.mp3");
    IAudioRecorder recorder;
    recorder.SetAudioDevName(device);
    using Clock = std::chrono::steady_clock;
    const auto beforeStart = Clock::now();
    ASSERT_TRUE(recorder.StartRecord(win32::FromPath(file)));
    const auto started = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto beforeStop = Clock::now();
    recorder.StopRecoed();
    const auto stopped = Clock::now();
    recorder.StopRecoed();  // a second stop finds nothing running
    const Mp3 mp3 = Read(file);
    ASSERT_TRUE(mp3.opened);
    EXPECT_EQ(AV_CODEC_ID_MP3, mp3.codec);
    EXPECT_EQ(2, mp3.channels);
    // The file holds the time that was recorded, however long a busy machine took to start
    // and to stop it.
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    // The lower bound uses only the time surely recorded, from StartRecord's return to
    // StopRecoed's call, and the upper bound the widest span; after a 1000 ms sleep the file must
    // hold at least about 0.7 seconds.
    EXPECT_GE(mp3.seconds, seconds(beforeStop - started) - 0.3);
    EXPECT_LE(mp3.seconds, seconds(stopped - beforeStart) + 0.3);
  }
}

TEST_F(AudioRecorderTest, ADeviceOrFileThatDoesNotOpenRefusesTheStart) {
  dsound::TestTone mono;
  mono.onlyChannels = 1;
  dsound::AddTestInput(L"Mono only", mono);
  struct Case {
    const wchar_t* device;
    fs::path file;
  };
  // An unknown name, a device that only offers one channel where the recorder asks two, and a file
  // in a folder that does not exist.
  const Case cases[] = {{L"No such input", dir_ / "a.mp3"},
                        {L"Mono only", dir_ / "b.mp3"},
                        {L"Tone", dir_ / "missing" / "c.mp3"}};
  for (const Case& c : cases) {
    IAudioRecorder recorder;
    recorder.SetAudioDevName(c.device);
    EXPECT_FALSE(recorder.StartRecord(win32::FromPath(c.file)));
    EXPECT_FALSE(fs::exists(c.file));
  }
}

}  // namespace
