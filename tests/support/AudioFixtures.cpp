// Audio files for tests.
#include "testsupport/AudioFixtures.h"

#include <cmath>
#include <cstdint>

#include "testsupport/Sandbox.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace testsupport {
namespace {

// Sample i of a 440 Hz sine with amplitude 8000. At 44100 Hz, i = 25 is about a quarter period in,
// so the sample is close to the peak of 8000.
int16_t Tone(long i, int rate) {
  return static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / rate));
}

}  // namespace

// frames is seconds*rate, truncated; each frame holds one 16-bit sample per channel, and every
// channel carries the same tone. For 1 s at 44100 Hz in stereo: 44100 frames and data = 176400
// bytes.
std::string WavBytes(double seconds, int rate, int channels) {
  const auto frames = static_cast<uint32_t>(seconds * rate);
  const uint32_t data = frames * static_cast<uint32_t>(channels) * 2;
  std::string out;
  // Values are appended in the host's byte order, and the RIFF fields are little-endian.
  auto put32 = [&out](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&out](uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
  out += "RIFF";
  // 36 covers "WAVE", the 8-byte fmt header, its 16-byte body and the 8-byte data header, giving
  // 176436 in the example above.
  put32(36 + data);
  out += "WAVEfmt ";
  put32(16);
  // Format 1 is integer PCM, followed by channels, sample rate, bytes per second
  // (rate*channels*2), block align (channels*2) and 16 bits per sample.
  put16(1);
  put16(static_cast<uint16_t>(channels));
  put32(static_cast<uint32_t>(rate));
  put32(static_cast<uint32_t>(rate * channels * 2));
  put16(static_cast<uint16_t>(channels * 2));
  put16(16);
  out += "data";
  put32(data);
  for (uint32_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) put16(static_cast<uint16_t>(Tone(i, rate)));
  return out;
}

std::filesystem::path WriteWav(const std::filesystem::path& dir, const std::string& name,
                               double seconds, int rate, int channels) {
  const auto path = dir / name;
  WriteFile(path, WavBytes(seconds, rate, channels));
  return path;
}

// Encodes the tone as a stereo 128 kbit/s MP3 at `rate`; returns an empty path when any step
// fails.
std::filesystem::path WriteMp3(const std::filesystem::path& dir, const std::string& name,
                               double seconds, int rate) {
  const auto path = dir / name;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP3);
  AVFormatContext* out = nullptr;
  if (codec == nullptr || avformat_alloc_output_context2(&out, nullptr, "mp3", path.c_str()) < 0)
    return {};
  AVStream* stream = avformat_new_stream(out, nullptr);
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->sample_rate = rate;
  enc->sample_fmt = AV_SAMPLE_FMT_S16P;
  av_channel_layout_default(&enc->ch_layout, 2);
  enc->bit_rate = 128000;
  bool ok = avcodec_open2(enc, codec, nullptr) == 0 &&
            avcodec_parameters_from_context(stream->codecpar, enc) >= 0 &&
            avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
  // Set before the header is written; drain then rescales packets to whatever time base the stream
  // holds after the header is out.
  stream->time_base = AVRational{1, rate};
  ok = ok && avformat_write_header(out, nullptr) >= 0;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  // Pulls every packet the encoder has ready, converts its timestamps from the encoder's time base
  // to the stream's, and writes it.
  auto drain = [&] {
    while (avcodec_receive_packet(enc, packet) == 0) {
      av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
      packet->stream_index = stream->index;
      av_interleaved_write_frame(out, packet);
    }
  };
  const long total = static_cast<long>(seconds * rate);
  // Every frame is a full frame_size, so the file can run past `seconds` by less than one frame.
  // At 1152 samples a frame, 1 s at 44100 Hz takes 39 frames, or 44928 samples.
  for (long done = 0; ok && done < total; done += enc->frame_size) {
    frame->nb_samples = enc->frame_size;
    frame->format = enc->sample_fmt;
    // av_frame_unref at the end of each pass clears these fields and the buffer, so each frame is
    // set up and allocated again.
    av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
    if (av_frame_get_buffer(frame, 0) < 0) {
      ok = false;
      break;
    }
    for (int c = 0; c < 2; ++c) {
      auto* s = reinterpret_cast<int16_t*>(frame->data[c]);
      for (int i = 0; i < frame->nb_samples; ++i) s[i] = Tone(done + i, rate);
    }
    // pts counts samples from the start, the same unit as done.
    frame->pts = done;
    avcodec_send_frame(enc, frame);
    av_frame_unref(frame);
    drain();
  }
  if (ok) {
    // A null frame puts the encoder into draining mode, so the last drain collects its buffered
    // packets before the trailer is written.
    avcodec_send_frame(enc, nullptr);
    drain();
    av_write_trailer(out);
  }
  // The output is closed only if avio_open opened it; the packet, frame, encoder and context are
  // freed on every path.
  if (out->pb != nullptr) avio_closep(&out->pb);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&enc);
  avformat_free_context(out);
  return ok ? path : std::filesystem::path{};
}

}  // namespace testsupport
