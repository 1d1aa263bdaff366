// The recorder against the real virtual camera and a test tone input: a publisher writes the
// shared frame block, the recorder records both into an MP4 that libavformat reads back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Mp4Encoder.h"
#include "ShareMemoryServer.h"
#include "SharedFrameBlock.h"
#include "StreamRecorder.h"
#include "dshow/ComBase.h"
#include "dsound/SoundDevices.h"
#include "testsupport/Sandbox.h"
#include "tools/Tools.h"
#include "win32/Module.h"
#include "win32/Path.h"
#include "win32/Strings.h"
#include "win32/Sync.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Decoded {
  bool opened = false;
  AVCodecID videoCodec = AV_CODEC_ID_NONE, audioCodec = AV_CODEC_ID_NONE;
  int width = 0, height = 0, sampleRate = 0, channels = 0;
  int videoPackets = 0, audioPackets = 0, videoFrames = 0, audioErrors = 0, videoErrors = 0;
  double videoEnd = 0, audioEnd = 0;
  double longestVideoFrame = 0;      // seconds
  std::vector<double> flashes;       // times where the picture turns white
  std::vector<double> flashesTaken;  // the ends of those frames: when the camera took them
  std::vector<double> beeps;         // times where the sound starts
};

Decoded Decode(const fs::path& file) {
  Decoded d;
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, file.c_str(), nullptr, nullptr) < 0) return d;
  avformat_find_stream_info(ctx, nullptr);
  d.opened = true;
  std::vector<AVCodecContext*> decoders(ctx->nb_streams, nullptr);
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const AVCodecParameters* par = ctx->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
      d.videoCodec = par->codec_id;
      d.width = par->width;
      d.height = par->height;
    } else {
      d.audioCodec = par->codec_id;
      d.sampleRate = par->sample_rate;
      d.channels = par->ch_layout.nb_channels;
    }
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    decoders[i] = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoders[i], par);
    decoders[i]->pkt_timebase = ctx->streams[i]->time_base;
    if (avcodec_open2(decoders[i], codec, nullptr) < 0) avcodec_free_context(&decoders[i]);
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool white = false, loud = false, takenNext = false;
  double quietSince = 0, lastAt = 0;
  auto drain = [&](AVCodecContext* c, const AVStream* st) {
    while (avcodec_receive_frame(c, frame) >= 0) {
      const double t = static_cast<double>(frame->best_effort_timestamp) * av_q2d(st->time_base);
      if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        ++d.videoFrames;
        // A camera frame lasts from the one before it until it was taken.
        if (takenNext) d.flashesTaken.push_back(t);
        takenNext = false;
        long sum = 0;
        for (int y = 0; y < frame->height; y += 8)
          for (int x = 0; x < frame->width; x += 8)
            sum += frame->data[0][y * frame->linesize[0] + x];
        const double mean = static_cast<double>(sum) / ((frame->height / 8) * (frame->width / 8));
        if (mean > 200 && !white) {
          d.flashes.push_back(t);
          takenNext = true;
        }
        white = mean > 200;
        continue;
      }
      const auto* left = reinterpret_cast<const float*>(frame->data[0]);
      for (int i = 0; i < frame->nb_samples; ++i) {
        const double at = t + static_cast<double>(i) / frame->sample_rate;
        if (at - lastAt > 0.05) loud = false;  // left-out silent frames leave a gap
        lastAt = at;
        if (std::fabs(left[i]) > 0.1f) {
          if (!loud) d.beeps.push_back(at);
          loud = true;
          quietSince = at;
        } else if (loud && at - quietSince > 0.05) {
          loud = false;
        }
      }
    }
  };
  while (av_read_frame(ctx, packet) >= 0) {
    const AVStream* st = ctx->streams[packet->stream_index];
    const bool video = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    const double end = static_cast<double>(packet->pts + packet->duration) * av_q2d(st->time_base);
    (video ? d.videoPackets : d.audioPackets)++;
    if (video)
      d.longestVideoFrame = std::max(d.longestVideoFrame,
                                     static_cast<double>(packet->duration) * av_q2d(st->time_base));
    (video ? d.videoEnd : d.audioEnd) = std::max(video ? d.videoEnd : d.audioEnd, end);
    if (AVCodecContext* c = decoders[static_cast<size_t>(packet->stream_index)]) {
      if (avcodec_send_packet(c, packet) < 0) (video ? d.videoErrors : d.audioErrors)++;
      drain(c, st);
    }
    av_packet_unref(packet);
  }
  for (unsigned i = 0; i < ctx->nb_streams; ++i)
    if (decoders[i] != nullptr) {
      avcodec_send_packet(decoders[i], nullptr);
      drain(decoders[i], ctx->streams[i]);
      avcodec_free_context(&decoders[i]);
    }
  if (takenNext) d.flashesTaken.push_back(d.videoEnd);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&ctx);
  return d;
}

// What ffprobe, as a user's player sees the file, says of each track: its length in seconds
// and how many packets it holds, by codec type ("video", "audio").
std::map<std::string, std::pair<double, int>> ProbeTracks(const fs::path& file) {
  const std::string command =
      "ffprobe -v error -count_packets -show_entries stream=codec_type,duration,nb_read_packets "
      "-of csv=p=0 '" +
      file.string() + "'";
  std::map<std::string, std::pair<double, int>> tracks;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return tracks;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    char type[32] = {};
    double duration = 0;
    int packets = 0;
    if (std::sscanf(line, "%31[^,],%lf,%d", type, &duration, &packets) == 3)
      tracks[type] = {duration, packets};
  }
  pclose(pipe);
  return tracks;
}

// Writes the shared frame block 15 times a second: dark grey, white while a flash lasts. A
// flash lasts its length and until the camera has surely taken a white frame, however late a
// busy machine lets it read; each flash tells when it turned white and when a white frame was
// known to be taken.
class Publisher {
 public:
  struct Flash {
    Clock::time_point white{}, taken{};
  };

  explicit Publisher(std::chrono::milliseconds length) : length_(length) {
    server_.Open();
    event_ = CreateEventW(nullptr, TRUE, FALSE, sharedframe::EventName().c_str());
    thread_ = std::thread([this] { Run(); });
  }
  ~Publisher() { Stop(); }

  // Flashes at these times too.
  void FlashAt(const std::vector<Clock::time_point>& marks) {
    std::lock_guard<std::mutex> hold(lock_);
    marks_.insert(marks_.end(), marks.begin(), marks.end());
    flashes_.resize(marks_.size());
    takes_.resize(marks_.size());
  }

  // Stops publishing; the flashes are complete after it.
  const std::vector<Flash>& Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (event_ != nullptr) CloseHandle(event_);
    event_ = nullptr;
    return flashes_;
  }

 private:
  void Run() {
    std::vector<BYTE> dark(sharedframe::kFrameSize, 40), white(sharedframe::kFrameSize, 255);
    int lit = -1;  // the flash the last frame belonged to
    while (!stop_) {
      {
        std::lock_guard<std::mutex> hold(lock_);
        const Clock::time_point now = Clock::now();
        // The camera resets the event once it has read the block: a reset after a white frame
        // was set is a take. The second one surely read white, whatever the first met.
        if (lit >= 0 && WaitForSingleObject(event_, 0) == WAIT_TIMEOUT && ++takes_[lit] == 2)
          flashes_[lit].taken = now;
        lit = -1;
        for (size_t i = 0; i < marks_.size(); ++i)
          if (now >= marks_[i] && (now < marks_[i] + length_ || takes_[i] < 2)) {
            lit = static_cast<int>(i);
            break;
          }
        if (lit >= 0 && flashes_[lit].white == Clock::time_point{}) flashes_[lit].white = now;
      }
      const auto& frame = lit >= 0 ? white : dark;
      server_.Write(frame.data(), static_cast<DWORD>(frame.size()));
      SetEvent(event_);
      std::this_thread::sleep_for(std::chrono::milliseconds(66));  // the program's 15 a second
    }
  }
  const std::chrono::milliseconds length_;
  std::mutex lock_;
  std::vector<Clock::time_point> marks_;
  std::vector<Flash> flashes_;
  std::vector<int> takes_;  // white frames taken in each flash
  CShareMemoryServer server_;
  HANDLE event_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class RecordEndToEnd : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The camera from a folder of its own, beside a stand-in for the updater it starts.
    const fs::path dir = testsupport::MakeTempDir("camera");
    fs::copy_file(testsupport::ProgramDir() / "libCorvaneCapture.so", dir / "libCorvaneCapture.so");
    testsupport::WriteFile(dir / "CvtbUpdate", "#!/bin/sh\nexit 0\n");
    fs::permissions(dir / "CvtbUpdate", fs::perms::owner_all);
    HMODULE camera = LoadLibraryW(win32::FromPath(dir / "libCorvaneCapture.so").c_str());
    ASSERT_NE(nullptr, camera);
    auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(camera, "DllRegisterServer"));
    ASSERT_NE(nullptr, reg);
    ASSERT_EQ(S_OK, reg());
  }
  void SetUp() override {
    dsound::SetDeviceScanner([] { return std::vector<dsound::SoundDevice>{}; });
    dir_ = testsupport::MakeTempDir("rec");
    log_ = dir_ / "log.txt";
    ASSERT_TRUE(OpenLog(win32::FromPath(log_).c_str(), "t", true));
  }
  void TearDown() override {
    CloseLog();
    dsound::RemoveTestInputs();
    dsound::SetDeviceScanner(nullptr);
  }
  fs::path dir_, log_;
};

TEST_F(RecordEndToEnd, PictureAndBeepsGoIntoOneFileInStep) {
  dsound::TestTone tone;
  tone.frequency = 1000;
  tone.beeps = std::make_shared<dsound::BeepTimes>();
  tone.beepLength = std::chrono::milliseconds(250);
  dsound::AddTestInput(L"Tembra Beeper", tone);
  Publisher publisher(std::chrono::milliseconds(250));

  const fs::path file = dir_ / "both.mp4";
  CStreamRecorder recorder;
  // The part after "?" is not part of the device's name.
  ASSERT_EQ(0, recorder.StartRecordVideo(win32::FromPath(file), L"Tembra Beeper?1"));
  const Clock::time_point started = Clock::now();
  // The marks follow the start, however long a busy machine took for it.
  std::vector<Clock::time_point> marks;
  for (int ms : {1200, 2400, 3500}) {
    marks.push_back(started + std::chrono::milliseconds(ms));
    tone.beeps->Add(marks.back());
  }
  publisher.FlashAt(marks);
  std::this_thread::sleep_until(started + std::chrono::milliseconds(4200));
  EXPECT_EQ(0, recorder.StopRecordVideo());
  const double recorded = std::chrono::duration<double>(Clock::now() - started).count();
  const std::vector<Publisher::Flash> flashes = publisher.Stop();

  const Decoded d = Decode(file);
  ASSERT_TRUE(d.opened);
  EXPECT_EQ(AV_CODEC_ID_H264, d.videoCodec);
  EXPECT_EQ(640, d.width);
  EXPECT_EQ(480, d.height);
  EXPECT_EQ(AV_CODEC_ID_AAC, d.audioCodec);
  EXPECT_EQ(44100, d.sampleRate);
  EXPECT_EQ(2, d.channels);
  // Never more pictures than the camera's 15 a second; how many of them a busy machine
  // encodes in time is the recorder benchmark's matter.
  EXPECT_LE(d.videoPackets / d.videoEnd, 15.0 + 3.0);
  EXPECT_EQ(d.videoPackets, d.videoFrames);
  EXPECT_EQ(0, d.videoErrors);
  EXPECT_EQ(0, d.audioErrors);
  // Never longer than the recording; a busy machine may start the tracks late, and the flashes
  // and beeps below show that both cover it.
  EXPECT_LE(d.videoEnd, recorded + 0.25);
  EXPECT_LE(d.audioEnd, recorded + 0.25);
  auto list = [](const std::vector<double>& v) {
    std::string s;
    for (double t : v) s += std::to_string(t) + " ";
    return s;
  };
  ASSERT_EQ(3u, d.flashes.size()) << list(d.flashes);
  ASSERT_EQ(3u, d.flashesTaken.size());
  ASSERT_EQ(3u, d.beeps.size()) << list(d.beeps) << "/ " << list(d.flashes);
  // In step: each beep sits in the sound where its mark lies, and the first white frame was
  // taken between the moment the picture turned white and the moment the publisher saw it
  // taken. Both tracks count from their streams' start; a tenth of a second covers the
  // streams starting apart and the sound encoder's delay.
  auto since = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(a - b).count();
  };
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_NE(Clock::time_point{}, flashes[i].taken) << i;
    const double late = d.flashesTaken[i] - d.beeps[i];
    EXPECT_GE(late, since(flashes[i].white, marks[i]) - 0.1) << i << ": " << list(d.flashes);
    EXPECT_LE(late, since(flashes[i].taken, marks[i]) + 0.1) << i << ": " << list(d.flashes);
  }
  EXPECT_EQ(std::string::npos, testsupport::ReadFile(log_).find("not found"));
}

TEST_F(RecordEndToEnd, StartCodesLeaveNothingBehind) {
  dsound::TestTone only48k, mono;
  only48k.onlySampleRate = 48000;
  mono.onlyChannels = 1;
  dsound::AddTestInput(L"Only 48k", only48k);
  dsound::AddTestInput(L"Only mono", mono);
  struct Case {
    const char* what;
    fs::path file;
    const wchar_t* device;
    long code;
  };
  const Case cases[] = {
      {"48000 Hz only", dir_ / "a.mp4", L"Only 48k", -28},
      {"mono only", dir_ / "b.mp4", L"Only mono", -28},
      {"unwritable file", dir_ / "missing" / "c.mp4", L"Silent Input", CMp4Encoder::kOpenFailed},
  };
  const long baseline = CUnknown::ObjectCount();
  CStreamRecorder recorder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.code, recorder.StartRecordVideo(win32::FromPath(c.file), c.device));
    EXPECT_EQ(baseline, CUnknown::ObjectCount());
  }
}

TEST_F(RecordEndToEnd, AnUnknownDeviceRecordsTheFirstInputAndSaysSo) {
  // A card that hums comes first; silence would give only frames too short to keep.
  dsound::SetDeviceScanner([] {
    dsound::SoundDevice card;
    card.name = L"Humming Card";
    card.backend = dsound::DeviceBackend::kTestTone;
    card.inputChannels = 2;
    card.tone = std::make_shared<const dsound::TestTone>();
    return std::vector<dsound::SoundDevice>{card};
  });
  const fs::path file = dir_ / "first.mp4";
  CStreamRecorder recorder;
  ASSERT_EQ(0, recorder.StartRecordVideo(win32::FromPath(file), L"No Such Microphone?7"));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  recorder.StopRecordVideo();
  EXPECT_NE(std::string::npos, testsupport::ReadFile(log_).find(
                                   "StartRecordVideoMp4 audio No Such Microphone not found"));
  const Decoded d = Decode(file);
  EXPECT_EQ(AV_CODEC_ID_AAC, d.audioCodec);
  EXPECT_GT(d.audioPackets, 10);
  // The picture goes in beside it; how many frames a busy machine encodes in the time varies.
  EXPECT_GT(d.videoPackets, 0);
}

TEST_F(RecordEndToEnd, ASilentInputGivesASoundTrackAsLongAsThePicture) {
  Publisher publisher(std::chrono::milliseconds(0));
  const fs::path file = dir_ / "无声 录像.mp4";
  CStreamRecorder recorder;
  const Clock::time_point starting = Clock::now();
  ASSERT_EQ(0, recorder.StartRecordVideo(win32::FromUtf8(file.string()), L"Silent Input"));
  const Clock::time_point started = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const Clock::time_point stopping = Clock::now();
  EXPECT_EQ(0, recorder.StopRecordVideo());
  const Clock::time_point stopped = Clock::now();
  auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };

  const auto tracks = ProbeTracks(file);
  ASSERT_EQ(1u, tracks.count("video"));
  ASSERT_EQ(1u, tracks.count("audio")) << "ffprobe reads the file";
  const auto [audio, audioPackets] = tracks.at("audio");
  const double video = tracks.at("video").first;
  const Decoded d = Decode(file);
  // The picture ends with the last frame the camera gave, which can be up to a frame before the
  // stop; a busy machine encodes fewer frames a second, so a frame is what the file shows.
  const double frame = d.longestVideoFrame;
  EXPECT_NEAR(video, audio, 0.2 + frame);
  // Each track covers the recording: from somewhere in the start to somewhere in the stop,
  // which a busy machine may draw out.
  EXPECT_GE(video, seconds(stopping - started) - 0.2 - frame);
  EXPECT_GE(audio, seconds(stopping - started) - 0.2);
  for (double track : {video, audio}) EXPECT_LE(track, seconds(stopped - starting) + 0.2);
  // Sound all along, frame by frame, not one frame stretched over the picture.
  EXPECT_NEAR(audio * 44100 / 1024, audioPackets, audio * 44100 / 1024 / 10);
  EXPECT_EQ(0, d.audioErrors);
}

}  // namespace
