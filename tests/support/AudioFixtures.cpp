#include "testsupport/AudioFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstdint>
#include <fstream>
#include <vector>

namespace testsupport {
namespace {

int16_t ToneSample(const ToneSpec& tone, int64_t frame) {
  const double t = static_cast<double>(frame) / tone.sampleRate;
  return static_cast<int16_t>(std::lround(12000.0 * std::sin(2.0 * M_PI * tone.frequency * t)));
}

template <class T>
void Put(std::ofstream& out, T value) {
  out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

void WriteToneWav(const std::filesystem::path& path, const ToneSpec& tone) {
  const auto frames = static_cast<uint32_t>(tone.seconds * tone.sampleRate);
  const uint32_t dataBytes = frames * tone.channels * 2;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write("RIFF", 4);
  Put<uint32_t>(out, 36 + dataBytes);
  out.write("WAVEfmt ", 8);
  Put<uint32_t>(out, 16);
  Put<uint16_t>(out, 1);
  Put<uint16_t>(out, static_cast<uint16_t>(tone.channels));
  Put<uint32_t>(out, static_cast<uint32_t>(tone.sampleRate));
  Put<uint32_t>(out, static_cast<uint32_t>(tone.sampleRate * tone.channels * 2));
  Put<uint16_t>(out, static_cast<uint16_t>(tone.channels * 2));
  Put<uint16_t>(out, 16);
  out.write("data", 4);
  Put<uint32_t>(out, dataBytes);
  for (uint32_t f = 0; f < frames; ++f)
    for (int c = 0; c < tone.channels; ++c) Put<int16_t>(out, ToneSample(tone, f));
}

bool WriteToneMp3(const std::filesystem::path& path, const ToneSpec& tone) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libmp3lame");
  if (!codec) return false;
  AVFormatContext* format = nullptr;
  if (avformat_alloc_output_context2(&format, nullptr, "mp3", path.c_str()) < 0) return false;
  AVStream* stream = avformat_new_stream(format, nullptr);
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  bool ok = stream && enc && frame && packet;
  if (ok) {
    enc->sample_rate = tone.sampleRate;
    av_channel_layout_default(&enc->ch_layout, tone.channels);
    enc->sample_fmt = AV_SAMPLE_FMT_S16P;
    enc->bit_rate = 128000;
    ok = avcodec_open2(enc, codec, nullptr) >= 0 &&
         avcodec_parameters_from_context(stream->codecpar, enc) >= 0 &&
         avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
         avformat_write_header(format, nullptr) >= 0;
  }
  auto drain = [&] {
    while (avcodec_receive_packet(enc, packet) == 0) {
      av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
      packet->stream_index = stream->index;
      av_interleaved_write_frame(format, packet);
    }
  };
  const auto total = static_cast<int64_t>(tone.seconds * tone.sampleRate);
  for (int64_t at = 0; ok && at < total; at += enc->frame_size) {
    frame->nb_samples = static_cast<int>(std::min<int64_t>(enc->frame_size, total - at));
    frame->format = enc->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
    frame->pts = at;
    ok = av_frame_get_buffer(frame, 0) >= 0;
    for (int c = 0; ok && c < tone.channels; ++c) {
      auto* plane = reinterpret_cast<int16_t*>(frame->data[c]);
      for (int i = 0; i < frame->nb_samples; ++i) plane[i] = ToneSample(tone, at + i);
    }
    ok = ok && avcodec_send_frame(enc, frame) >= 0;
    av_frame_unref(frame);
    if (ok) drain();
  }
  if (ok) {
    avcodec_send_frame(enc, nullptr);
    drain();
    ok = av_write_trailer(format) >= 0;
  }
  if (format && format->pb) avio_closep(&format->pb);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&enc);
  avformat_free_context(format);
  return ok;
}

}  // namespace testsupport
