// The MP4 recorder: colour conversion, the file writer's timing, the encoder's round trip and
// the recorder's start codes in a sandbox without the virtual camera.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "Mp4Encoder.h"
#include "Mp4FileWriter.h"
#include "RGB24Converter.h"
#include "StreamRecorder.h"
#include "testsupport/Sandbox.h"
#include "win32/Path.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

namespace fs = std::filesystem;

struct Track {
  AVCodecID codec = AV_CODEC_ID_NONE;
  int width = 0, height = 0, sampleRate = 0, channels = 0;
  int packets = 0;
  int keyPackets = 0;
  int decoded = 0;  // packets that decoded without error
  double end = 0;   // seconds: last packet's end
};

struct Contents {
  bool opened = false;
  Track video, audio;
};

// Reads every packet back and decodes each one.
Contents ReadBack(const fs::path& file) {
  Contents c;
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, file.c_str(), nullptr, nullptr) < 0) return c;
  avformat_find_stream_info(ctx, nullptr);
  c.opened = true;
  std::vector<AVCodecContext*> decoders(ctx->nb_streams, nullptr);
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const AVCodecParameters* par = ctx->streams[i]->codecpar;
    Track& t = par->codec_type == AVMEDIA_TYPE_VIDEO ? c.video : c.audio;
    t.codec = par->codec_id;
    t.width = par->width;
    t.height = par->height;
    t.sampleRate = par->sample_rate;
    t.channels = par->ch_layout.nb_channels;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (codec == nullptr) continue;
    decoders[i] = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoders[i], par);
    if (avcodec_open2(decoders[i], codec, nullptr) < 0) avcodec_free_context(&decoders[i]);
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  while (av_read_frame(ctx, packet) >= 0) {
    const AVStream* st = ctx->streams[packet->stream_index];
    Track& t = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? c.video : c.audio;
    ++t.packets;
    if (packet->flags & AV_PKT_FLAG_KEY) ++t.keyPackets;
    t.end = std::max(t.end,
                     static_cast<double>(packet->pts + packet->duration) * av_q2d(st->time_base));
    if (AVCodecContext* d = decoders[static_cast<size_t>(packet->stream_index)]) {
      if (avcodec_send_packet(d, packet) >= 0) {
        ++t.decoded;
        while (avcodec_receive_frame(d, frame) >= 0) {
        }
      }
    }
    av_packet_unref(packet);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  for (auto*& d : decoders) avcodec_free_context(&d);
  avformat_close_input(&ctx);
  return c;
}

// A bottom-up or top-down 640 x 480 frame, one colour, with the two rows that show at the top
// of the picture in another.
std::vector<uint8_t> Frame(bool bottomUp, const uint8_t bgr[3], const uint8_t topBgr[3]) {
  std::vector<uint8_t> f(640 * 480 * 3);
  for (int stored = 0; stored < 480; ++stored) {
    const int fromTop = bottomUp ? 479 - stored : stored;
    const uint8_t* c = fromTop < 2 ? topBgr : bgr;
    for (int x = 0; x < 640; ++x)
      for (int i = 0; i < 3; ++i) f[static_cast<size_t>((stored * 640 + x) * 3 + i)] = c[i];
  }
  return f;
}

TEST(RGB24Converter, GivesTheStudioRangeAnchorsTheRightWayUp) {
  const uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255}, red[3] = {0, 0, 255},
                green[3] = {0, 255, 0};
  struct Case {
    const uint8_t* body;
    const uint8_t* top;
    int topY, topU, topV, y, u, v;
  };
  const Case cases[] = {
      {black, red, 81, 90, 239, 16, 128, 128},
      {white, white, 234, 128, 128, 234, 128, 128},
      {black, black, 16, 128, 128, 16, 128, 128},
      {black, green, 144, 54, 34, 16, 128, 128},
  };
  for (bool bottomUp : {true, false}) {
    CRGB24Converter converter(640, bottomUp ? 480 : -480);
    std::vector<uint8_t> out(640 * 480 * 3 / 2);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "bottom-up " << bottomUp << " top Y " << c.topY);
      ASSERT_TRUE(converter.Convert(Frame(bottomUp, c.body, c.top).data(), out.data()));
      const uint8_t* u = out.data() + 640 * 480;
      const uint8_t* v = u + 640 * 480 / 4;
      EXPECT_EQ(c.topY, out[0]);
      EXPECT_EQ(c.topY, out[640 + 639]);
      EXPECT_EQ(c.topU, u[0]);
      EXPECT_EQ(c.topV, v[319]);
      EXPECT_EQ(c.y, out[2 * 640]);
      EXPECT_EQ(c.y, out[640 * 480 - 1]);
      EXPECT_EQ(c.u, u[320 * 240 - 1]);
      EXPECT_EQ(c.v, v[320]);
    }
  }
}

// The converter sums each block's chroma as it goes: on noise, in both row orders and with odd
// sizes, it gives exactly the bytes of the formula applied pixel by pixel and then averaged.
TEST(RGB24Converter, EveryByteIsTheFormulas) {
  auto product = [](int v, float c) { return static_cast<int>(static_cast<float>(v << 8) * c); };
  for (const auto& [w, h] : {std::pair{640, 480}, std::pair{7, 5}}) {
    const int stride = ((w * 24 + 31) >> 3) & ~3;
    std::vector<uint8_t> rgb(static_cast<size_t>(stride) * h);
    unsigned seed = 12345;
    for (auto& b : rgb) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    for (bool bottomUp : {true, false}) {
      SCOPED_TRACE(testing::Message() << w << " x " << h << " bottom-up " << bottomUp);
      std::vector<uint8_t> expected(static_cast<size_t>(w) * h * 3 / 2 + 2, 0);
      std::vector<int> u(static_cast<size_t>(w) * h), v(u.size());
      for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
          const uint8_t* p =
              &rgb[static_cast<size_t>((bottomUp ? h - 1 - row : row) * stride + x * 3)];
          const int b = p[0], g = p[1], r = p[2];
          expected[static_cast<size_t>(row * w + x)] = static_cast<uint8_t>(
              (product(g, 128.553f) + product(b, 24.966f) + product(r, 65.481f) + 0x100000) >> 16);
          u[static_cast<size_t>(row * w + x)] =
              (product(b, 112) - product(r, 37.797f) - product(g, 74.203f) + 0x800000) >> 16;
          v[static_cast<size_t>(row * w + x)] =
              (product(r, 112) - product(g, 93.786f) - product(b, 18.214f) + 0x800000) >> 16;
        }
      size_t at = static_cast<size_t>(w) * h;
      const size_t vAt = at + static_cast<size_t>(w) * h / 4;
      size_t n = 0;
      for (int row = 0; row + 1 < h; row += 2)
        for (int x = 0; x + 1 < w; x += 2, ++n) {
          auto sum = [&](const std::vector<int>& plane) {
            const size_t i = static_cast<size_t>(row * w + x);
            return static_cast<uint8_t>(
                (plane[i] + plane[i + 1] + plane[i + w] + plane[i + w + 1]) >> 2);
          };
          expected[at + n] = sum(u);
          expected[vAt + n] = sum(v);
        }
      std::vector<uint8_t> out(expected.size(), 0);
      CRGB24Converter converter(w, bottomUp ? h : -h);
      ASSERT_TRUE(converter.Convert(rgb.data(), out.data()));
      EXPECT_EQ(out, expected);
    }
  }
}

class Mp4Files : public testing::Test {
 protected:
  fs::path Path(const char* name) { return testsupport::MakeTempDir("rec") / name; }
};

// A minimal SPS (baseline, level 3.0) and PPS: enough for the track's configuration record.
const uint8_t kSps[] = {0x67, 0x42, 0xC0, 0x1E, 0xDA, 0x02, 0x80, 0xBF, 0xE5};
const uint8_t kPps[] = {0x68, 0xCE, 0x3C, 0x80};
// The AudioSpecificConfig of AAC-LC, 44100 Hz, stereo.
const uint8_t kAsc[] = {0x12, 0x10};

std::vector<uint8_t> Nal(uint8_t header, size_t payload) {
  std::vector<uint8_t> n(4 + payload, 0x55);
  n[0] = static_cast<uint8_t>(payload >> 24);
  n[1] = static_cast<uint8_t>(payload >> 16);
  n[2] = static_cast<uint8_t>(payload >> 8);
  n[3] = static_cast<uint8_t>(payload);
  n[4] = header;
  return n;
}

TEST_F(Mp4Files, WriterKeepsBothTracksTogetherOverAnHourAndDropsShortAudioFrames) {
  const fs::path file = Path("hour.mp4");
  {
    CMp4FileWriter writer;
    ASSERT_EQ(0, writer.Create(file.c_str()));
    ASSERT_EQ(0, writer.AddVideoTrack(kSps, sizeof kSps, kPps, sizeof kPps, 640, 480, 15));
    ASSERT_EQ(0, writer.AddAudioTrack(kAsc, sizeof kAsc));
    const int64_t origin = 123456789;  // the graph's stream times need not start at 0
    const std::vector<uint8_t> idr = Nal(0x65, 20), slice = Nal(0x41, 20), sei = Nal(0x06, 8);
    const std::vector<uint8_t> aac(40, 0x21), tiny(31, 0x21);
    int64_t audioFrames = 0;
    for (int frame = 0; frame < 15 * 3600; ++frame) {
      const int64_t t = origin + frame * 666666LL;
      // Two NAL units of one picture share its time and become one sample.
      ASSERT_EQ(0, writer.WriteVideoSample(sei.data(), static_cast<int>(sei.size()), t));
      const auto& body = frame % 30 == 0 ? idr : slice;
      ASSERT_EQ(0, writer.WriteVideoSample(body.data(), static_cast<int>(body.size()), t));
      for (; audioFrames * 1024 * 10000000LL / 44100 <= (frame + 1) * 666666LL; ++audioFrames) {
        const int64_t at = origin + audioFrames * 1024 * 10000000LL / 44100;
        ASSERT_EQ(0, writer.WriteAudioSample(aac.data(), static_cast<int>(aac.size()), at));
        ASSERT_EQ(0, writer.WriteAudioSample(tiny.data(), static_cast<int>(tiny.size()), at + 1));
      }
    }
    writer.Close();
  }
  const Contents c = ReadBack(file);
  ASSERT_TRUE(c.opened);
  EXPECT_EQ(AV_CODEC_ID_H264, c.video.codec);
  EXPECT_EQ(640, c.video.width);
  EXPECT_EQ(15 * 3600, c.video.packets);
  EXPECT_EQ(15 * 3600 / 30, c.video.keyPackets);
  EXPECT_EQ(AV_CODEC_ID_AAC, c.audio.codec);
  EXPECT_EQ(44100, c.audio.sampleRate);
  EXPECT_EQ(2, c.audio.channels);
  EXPECT_GT(c.audio.packets, 3600 * 43);  // the 31-byte frames never reach the file
  EXPECT_LT(c.audio.packets, 3600 * 44);
  EXPECT_NEAR(3600.0, c.video.end, 0.1);
  EXPECT_LT(std::abs(c.video.end - c.audio.end), 1.0 / 15);
}

TEST_F(Mp4Files, EncoderWritesPictureAndSoundThatDecodeWhole) {
  const fs::path file = Path("two.mp4");
  {
    CMp4Encoder encoder;
    ASSERT_EQ(0, encoder.Open(win32::FromPath(file)));
    WAVEFORMATEX wf{1, 2, 44100, 176400, 4, 16, 0};
    ASSERT_TRUE(encoder.InitAudio(&wf));
    VIDEOINFOHEADER vih{};
    vih.bmiHeader.biWidth = 640;
    vih.bmiHeader.biHeight = 480;
    vih.bmiHeader.biBitCount = 24;
    encoder.InitVideo(&vih);
    std::vector<uint8_t> picture(640 * 480 * 3);
    // 6000-byte audio buffers: blocks straddle buffers and still get their own times.
    std::vector<int16_t> pcm(1500 * 2);
    int64_t pcmFrames = 0;
    for (int frame = 0; frame < 30; ++frame) {
      for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<uint8_t>((i / 3 + static_cast<size_t>(frame) * 8) & 0xFF);
      const int64_t t = frame * 666666LL;
      encoder.EncodeVideoBytes(picture.data(), static_cast<int>(picture.size()), t);
      while (pcmFrames * 10000000LL / 44100 < t + 666666) {
        for (size_t i = 0; i < pcm.size(); ++i)
          pcm[i] = static_cast<int16_t>(
              8000 * std::sin(0.06 * static_cast<double>(pcmFrames + static_cast<int64_t>(i / 2))));
        encoder.EncodeAudioBytes(reinterpret_cast<uint8_t*>(pcm.data()),
                                 static_cast<int>(pcm.size() * 2), pcmFrames * 10000000LL / 44100);
        pcmFrames += 1500;
      }
    }
    // A picture shorter than a frame is not read.
    encoder.EncodeVideoBytes(picture.data(), 100, 30 * 666666LL);
  }
  const Contents c = ReadBack(file);
  ASSERT_TRUE(c.opened);
  EXPECT_EQ(AV_CODEC_ID_H264, c.video.codec);
  EXPECT_EQ(480, c.video.height);
  EXPECT_EQ(30, c.video.packets);
  EXPECT_EQ(30, c.video.decoded);
  EXPECT_EQ(AV_CODEC_ID_AAC, c.audio.codec);
  EXPECT_GT(c.audio.packets, 80);
  EXPECT_EQ(c.audio.packets, c.audio.decoded);
  EXPECT_NEAR(2.0, c.video.end, 0.1);
  EXPECT_NEAR(2.0, c.audio.end, 0.25);
}

TEST_F(Mp4Files, OpenFailsForAFileThatCannotBeCreated) {
  CMp4Encoder encoder;
  EXPECT_EQ(CMp4Encoder::kOpenFailed,
            encoder.Open(win32::FromPath(Path("no-such-folder") / "x.mp4")));
  CMp4FileWriter writer;
  EXPECT_EQ(-1, writer.Create((Path("no-such-folder") / "x.mp4").c_str()));
  EXPECT_EQ(-5, writer.WriteVideoSample(Nal(0x65, 8).data(), 12, 0));
}

TEST(PcmTypes, OnlyFortyFourKilohertzStereoSixteenBitPasses) {
  struct Case {
    WORD tag, channels;
    DWORD rate;
    WORD bits, cbSize;
    ULONG formatBytes;
    bool accepted;
  };
  const Case cases[] = {
      {1, 2, 44100, 16, 0, sizeof(WAVEFORMATEX), true},
      {1, 1, 44100, 16, 0, sizeof(WAVEFORMATEX), false},
      {1, 2, 48000, 16, 0, sizeof(WAVEFORMATEX), false},
      {1, 2, 44100, 8, 0, sizeof(WAVEFORMATEX), false},
      {3, 2, 44100, 16, 0, sizeof(WAVEFORMATEX), false},
      {1, 2, 44100, 16, 0, 10, false},  // a block too short to read
  };
  for (const Case& c : cases) {
    CMediaType mt;
    mt.InitMediaType();
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    const WORD align = static_cast<WORD>(c.channels * c.bits / 8);
    *wf = WAVEFORMATEX{c.tag, c.channels, c.rate, c.rate * align, align, c.bits, c.cbSize};
    mt.cbFormat = c.formatBytes;
    EXPECT_EQ(c.accepted, IsRecorderPcmType(&mt)) << c.channels << " " << c.rate << " " << c.bits;
    HRESULT hr = S_OK;
    CAudioDataReceiverForMp4Rec receiver(nullptr, &hr);
    EXPECT_EQ(c.accepted ? S_OK : E_FAIL, receiver.CheckMediaType(&mt));
  }
}

// The picture receiver takes the program's 640 x 480 RGB24 picture, either way up, and
// refuses every other type.
TEST(VideoTypes, OnlyTheProgramsPictureReachesTheVideoReceiver) {
  struct Case {
    const char* what;
    GUID major, subtype, format;
    LONG width, height;
    bool accepted;
  };
  const Case cases[] = {
      {"bottom-up", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 640, 480, true},
      {"top-down", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 640, -480, true},
      {"RGB32", MEDIATYPE_Video, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, 640, 480, false},
      {"YUY2", MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 640, 480, false},
      {"smaller", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 320, 240, false},
      {"taller", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 640, 481, false},
      {"sound", MEDIATYPE_Audio, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 640, 480, false},
      {"no picture header", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_WaveFormatEx, 640, 480,
       false},
  };
  for (const Case& c : cases) {
    CMediaType mt;
    mt.InitMediaType();
    mt.SetType(&c.major);
    mt.SetSubtype(&c.subtype);
    mt.SetFormatType(&c.format);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = c.width;
    vih->bmiHeader.biHeight = c.height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = 24;
    HRESULT hr = S_OK;
    CVideoDataReceiverForMp4Rec receiver(nullptr, &hr);
    EXPECT_EQ(c.accepted, receiver.CheckMediaType(&mt) == S_OK) << c.what;
  }
}

TEST(StreamRecorder, WithoutTheVirtualCameraStartFailsAndStopIsHarmless) {
  CStreamRecorder recorder;
  EXPECT_EQ(0, recorder.StopRecordVideo());
  const fs::path file = testsupport::MakeTempDir("rec") / "never.mp4";
  EXPECT_EQ(-14, recorder.StartRecordVideo(win32::FromPath(file), L""));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(-14, recorder.StartRecordVideo(win32::FromPath(file), L""));
  EXPECT_EQ(0, recorder.StopRecordVideo());
}

}  // namespace
