// Media files for tests.
#include "testsupport/MediaFixtures.h"

#include <cmath>
#include <cstdint>

#include "testsupport/Sandbox.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

namespace testsupport {
namespace {

int16_t Tone(long i, int rate) {
  return static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / rate));
}

}  // namespace

std::string WavBytes(double seconds, int rate, int channels) {
  const auto frames = static_cast<uint32_t>(seconds * rate);
  const uint32_t data = frames * static_cast<uint32_t>(channels) * 2;
  std::string out;
  auto put32 = [&out](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&out](uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
  out += "RIFF";
  put32(36 + data);
  out += "WAVEfmt ";
  put32(16);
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

std::filesystem::path WriteAudio(const std::filesystem::path& dir, const std::string& name,
                                 const std::string& container, const std::string& codecName,
                                 double seconds, int rate) {
  const auto path = dir / name;
  const AVCodec* codec = avcodec_find_encoder_by_name(codecName.c_str());
  AVFormatContext* out = nullptr;
  if (codec == nullptr ||
      avformat_alloc_output_context2(&out, nullptr, container.c_str(), path.c_str()) < 0)
    return {};
  AVStream* stream = avformat_new_stream(out, nullptr);
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->sample_rate = rate;
  enc->sample_fmt = AV_SAMPLE_FMT_NONE;
  // The first of the encoder's formats that the tone is written in below.
  for (const AVSampleFormat* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE; ++f)
    if (*f == AV_SAMPLE_FMT_S16P || *f == AV_SAMPLE_FMT_FLTP || *f == AV_SAMPLE_FMT_S16 ||
        *f == AV_SAMPLE_FMT_FLT) {
      enc->sample_fmt = *f;
      break;
    }
  av_channel_layout_default(&enc->ch_layout, 2);
  enc->bit_rate = 128000;
  enc->time_base = AVRational{1, rate};
  if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  bool ok = enc->sample_fmt != AV_SAMPLE_FMT_NONE && avcodec_open2(enc, codec, nullptr) == 0 &&
            avcodec_parameters_from_context(stream->codecpar, enc) >= 0 &&
            avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
  stream->time_base = AVRational{1, rate};
  ok = ok && avformat_write_header(out, nullptr) >= 0;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  auto drain = [&] {
    while (avcodec_receive_packet(enc, packet) == 0) {
      av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
      packet->stream_index = stream->index;
      av_interleaved_write_frame(out, packet);
    }
  };
  const long total = static_cast<long>(seconds * rate);
  const int frameSize = enc->frame_size > 0 ? enc->frame_size : 1024;
  for (long done = 0; ok && done < total; done += frameSize) {
    frame->nb_samples = frameSize;
    frame->format = enc->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
    if (av_frame_get_buffer(frame, 0) < 0) {
      ok = false;
      break;
    }
    for (int c = 0; c < 2; ++c) {
      for (int i = 0; i < frame->nb_samples; ++i) {
        const int16_t v = Tone(done + i, rate);
        switch (enc->sample_fmt) {
          case AV_SAMPLE_FMT_S16P:
            reinterpret_cast<int16_t*>(frame->data[c])[i] = v;
            break;
          case AV_SAMPLE_FMT_FLTP:
            reinterpret_cast<float*>(frame->data[c])[i] = v / 32768.0f;
            break;
          case AV_SAMPLE_FMT_S16:
            reinterpret_cast<int16_t*>(frame->data[0])[i * 2 + c] = v;
            break;
          default:
            reinterpret_cast<float*>(frame->data[0])[i * 2 + c] = v / 32768.0f;
            break;
        }
      }
    }
    frame->pts = done;
    avcodec_send_frame(enc, frame);
    av_frame_unref(frame);
    drain();
  }
  if (ok) {
    avcodec_send_frame(enc, nullptr);
    drain();
    av_write_trailer(out);
  }
  if (out->pb != nullptr) avio_closep(&out->pb);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&enc);
  avformat_free_context(out);
  return ok ? path : std::filesystem::path{};
}

std::filesystem::path WriteMp3(const std::filesystem::path& dir, const std::string& name,
                               double seconds, int rate) {
  return WriteAudio(dir, name, "mp3", "libmp3lame", seconds, rate);
}

std::filesystem::path WriteVideo(const std::filesystem::path& dir, const std::string& name,
                                 const std::string& container, const std::string& codecName,
                                 int frames, int width, int height, int red, int green, int blue) {
  const auto path = dir / name;
  const AVCodec* codec = avcodec_find_encoder_by_name(codecName.c_str());
  AVFormatContext* out = nullptr;
  if (codec == nullptr ||
      avformat_alloc_output_context2(&out, nullptr, container.c_str(), path.c_str()) < 0)
    return {};
  AVStream* stream = avformat_new_stream(out, nullptr);
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->width = width;
  enc->height = height;
  enc->time_base = AVRational{1, 10};
  enc->framerate = AVRational{10, 1};
  enc->pix_fmt = codec->pix_fmts != nullptr ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
  enc->bit_rate = 400000;
  if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  bool ok = avcodec_open2(enc, codec, nullptr) == 0 &&
            avcodec_parameters_from_context(stream->codecpar, enc) >= 0 &&
            avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
  stream->time_base = enc->time_base;
  ok = ok && avformat_write_header(out, nullptr) >= 0;
  // One RGB picture of the colour, converted once to the encoder's format.
  AVFrame* frame = av_frame_alloc();
  frame->format = enc->pix_fmt;
  frame->width = width;
  frame->height = height;
  ok = ok && av_frame_get_buffer(frame, 0) >= 0;
  std::string rgb;
  for (int i = 0; i < width * height; ++i) {
    rgb += static_cast<char>(red);
    rgb += static_cast<char>(green);
    rgb += static_cast<char>(blue);
  }
  if (ok) {
    SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, enc->pix_fmt,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(rgb.data())};
    const int srcStride[1] = {width * 3};
    sws_scale(sws, src, srcStride, 0, height, frame->data, frame->linesize);
    sws_freeContext(sws);
  }
  AVPacket* packet = av_packet_alloc();
  auto drain = [&] {
    while (avcodec_receive_packet(enc, packet) == 0) {
      av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
      packet->stream_index = stream->index;
      av_interleaved_write_frame(out, packet);
    }
  };
  for (int i = 0; ok && i < frames; ++i) {
    frame->pts = i;
    avcodec_send_frame(enc, frame);
    drain();
  }
  if (ok) {
    avcodec_send_frame(enc, nullptr);
    drain();
    av_write_trailer(out);
  }
  if (out->pb != nullptr) avio_closep(&out->pb);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&enc);
  avformat_free_context(out);
  return ok ? path : std::filesystem::path{};
}

}  // namespace testsupport
