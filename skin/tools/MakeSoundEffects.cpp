// Writes the sound pad's 31 built-in effect sounds into <folder>/soundeffect/: short synthetic
// MP3 files, each a different chirp, a few of them mono or at 22050 Hz.
//   MakeSoundEffects <program folder>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// The position of each name is the index that ShapeOf turns into pitch, length, rate and channel
// count, so reordering this list changes which sound each file gets.
constexpr const char* kFiles[] = {
    "01_zhangshenghuanhu.mp3",
    "02_hongtangdaxiao.mp3",
    "03_bucuoyo.mp3",
    "04_ohno.mp3",
    "05_wuya.mp3",
    "06_zhangshengnahan.mp3",
    "07_maimeng.mp3",
    "08_qianzouqu.mp3",
    "09_shaonianxiaosheng.mp3",
    "10_xiaohaixiaosheng.mp3",
    "11_huanhusheng.mp3",
    "12_kaichangle.mp3",
    "13_shengli.mp3",
    "14_yanhua.mp3",
    "15_leisheng.mp3",
    "16_chaojimali.mp3",
    "17_tanhuangtanqi.mp3",
    "18_maopaosheng.mp3",
    "19_123go.mp3",
    "20_zuorenhoudao.mp3",
    "21_kechuanbeijing.mp3",
    "22_jianjiaosheng.mp3",
    "23_kaiqiang.mp3",
    "24_dahulu.mp3",
    "25_gaoxiaogoujiao.mp3",
    "26_jiuhuche.mp3",
    "27_jiqiangsaoshe.mp3",
    "28_miedengshengyin.mp3",
    "29_xieedexiao.mp3",
    "30_feichengwurao.mp3",
    "31_gusheng.mp3",
};
constexpr double kPi = 3.14159265358979323846;

// One sound's recipe: a pitch glide from startHz to endHz over `seconds`, at `rate` samples per
// second on `channels` channels.
struct Shape {
  int rate;
  int channels;
  double seconds;
  double startHz;
  double endHz;
  double pulsesPerSecond;  // 0: one smooth swell
};

// Every fifth sound is at 22050 Hz and every seventh mono at 22050 Hz, so both paths of the mix
// are used.
Shape ShapeOf(int index) {
  // Example for index 6: 6 % 7 == 6 gives mono and 22050 Hz, length 0.5 + 0.05 × 6 = 0.8 s, start
  // 220 × 2^0.5 ≈ 311 Hz, end 1.5 × that ≈ 467 Hz, and 6 % 3 == 0 gives no pulse.
  Shape s{};
  s.channels = index % 7 == 6 ? 1 : 2;
  s.rate = index % 5 == 4 || s.channels == 1 ? 22050 : 44100;
  s.seconds = 0.5 + 0.05 * (index % 8);
  // Each step of index raises the start by one equal-tempered semitone, so index 12 starts at 440
  // Hz.
  s.startHz = 220.0 * std::pow(2.0, index / 12.0);
  s.endHz = s.startHz * (index % 2 == 0 ? 1.5 : 0.75);
  // Pulsed sounds get 4 to 8 pulses per second, from index % 5.
  s.pulsesPerSecond = index % 3 == 0 ? 0.0 : 4.0 + index % 5;
  return s;
}

// Phase is accumulated instead of computed from t, so the gliding pitch stays continuous. Calls
// must come in sample order from phase 0. The swell runs 0 → 1 → 0 over the sound, and the peak is
// 0.5.
float Sample(const Shape& s, long i, double& phase) {
  const double t = static_cast<double>(i) / s.rate;
  const double hz = s.startHz + (s.endHz - s.startHz) * t / s.seconds;
  phase += 2.0 * kPi * hz / s.rate;
  const double swell = std::sin(kPi * t / s.seconds);
  const double pulse =
      s.pulsesPerSecond > 0 ? 0.5 + 0.5 * std::cos(2.0 * kPi * s.pulsesPerSecond * t) : 1.0;
  return static_cast<float>(0.5 * swell * pulse * std::sin(phase));
}

// Writes every packet the encoder has ready, moving timestamps from the encoder's 1/rate base to
// the stream's. Any receive result other than 0 ends the loop; only a failed write returns false.
bool Drain(AVCodecContext* enc, AVFormatContext* out, AVStream* stream, AVPacket* packet) {
  while (avcodec_receive_packet(enc, packet) == 0) {
    av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
    packet->stream_index = stream->index;
    if (av_interleaved_write_frame(out, packet) < 0) return false;
  }
  return true;
}

bool WriteSound(const std::filesystem::path& path, const Shape& s) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libmp3lame");
  if (codec == nullptr) codec = avcodec_find_encoder(AV_CODEC_ID_MP3);
  AVFormatContext* out = nullptr;
  if (codec == nullptr || avformat_alloc_output_context2(&out, nullptr, "mp3", path.c_str()) < 0)
    return false;
  AVStream* stream = avformat_new_stream(out, nullptr);
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  enc->sample_rate = s.rate;
  enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
  av_channel_layout_default(&enc->ch_layout, s.channels);
  enc->bit_rate = 96000;
  enc->time_base = AVRational{1, s.rate};
  // Each step runs only after the one before succeeds. If ok is false, encoding and the flush are
  // skipped, but the frees at the end still run.
  bool ok = avcodec_open2(enc, codec, nullptr) == 0 &&
            avcodec_parameters_from_context(stream->codecpar, enc) >= 0 &&
            avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
            avformat_write_header(out, nullptr) >= 0;
  const long total = static_cast<long>(s.seconds * s.rate);
  const int frameSize = enc->frame_size > 0 ? enc->frame_size : 1152;
  double phase = 0;
  // The last frame is padded with silence. For 17640 samples in 1152-sample frames, 16 frames give
  // 18432 samples, of which the last 792 are zero.
  for (long done = 0; ok && done < total; done += frameSize) {
    frame->nb_samples = frameSize;
    frame->format = enc->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
    // A new buffer is taken on each pass and released by av_frame_unref after sending.
    ok = av_frame_get_buffer(frame, 0) >= 0;
    for (int i = 0; ok && i < frameSize; ++i) {
      const float v = done + i < total ? Sample(s, done + i, phase) : 0.0f;
      // FLTP is planar: each channel has its own plane, and every plane gets the same value.
      for (int c = 0; c < s.channels; ++c) reinterpret_cast<float*>(frame->data[c])[i] = v;
    }
    frame->pts = done;
    ok = ok && avcodec_send_frame(enc, frame) == 0 && Drain(enc, out, stream, packet);
    av_frame_unref(frame);
  }
  // A null frame puts the encoder into flush mode, so Drain collects its delayed packets before
  // the trailer is written.
  ok = ok && avcodec_send_frame(enc, nullptr) == 0 && Drain(enc, out, stream, packet) &&
       av_write_trailer(out) == 0;
  if (out->pb != nullptr) avio_closep(&out->pb);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&enc);
  avformat_free_context(out);
  return ok;
}

}  // namespace

// Exits with 2 on wrong usage, with 1 at the first file that cannot be written (later files are
// not attempted), and with 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeSoundEffects <program folder>\n");
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::path(argv[1]) / "soundeffect";
  std::filesystem::create_directories(folder);
  for (int i = 0; i < static_cast<int>(std::size(kFiles)); ++i) {
    if (!WriteSound(folder / kFiles[i], ShapeOf(i))) {
      std::fprintf(stderr, "MakeSoundEffects: cannot write %s\n", kFiles[i]);
      return 1;
    }
  }
  return 0;
}
