/*
 * Wraps FFmpeg to demux a ByteSource through custom I/O callbacks, decode its best audio stream
 * and resample each frame to interleaved 16-bit stereo at 44100 Hz. Open builds the chain of I/O,
 * format, codec and resampler, and must succeed before Next or SeekTo. Next feeds packets to the
 * decoder only when it asks for more, and at the end flushes the decoder and then the resampler.
 * SeekTo moves the demuxer, clears decoder and resampler state, and records a frame target that
 * Convert uses to drop audio decoded before it.
 */
#include "MediaReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdio>

namespace vlplayer {
namespace {

constexpr int kIoBufferSize = 32768;
// Every song comes out in the program's one music format, which every sound card plays and
// the live stream expects.
constexpr int kOutputRate = 44100;
constexpr int kOutputChannels = 2;
// A song this broken is over: consecutive packets the decoder refused.
constexpr int kMaxDecodeErrors = 64;

int ReadPacket(void* opaque, uint8_t* buffer, int size) {
  const int n = static_cast<ByteSource*>(opaque)->Read(buffer, size);
  // FFmpeg read callbacks signal the end with AVERROR_EOF rather than 0; errors and AVERROR_EXIT
  // from the source pass through unchanged.
  return n == 0 ? AVERROR_EOF : n;
}

int64_t SeekPacket(void* opaque, int64_t offset, int whence) {
  auto* source = static_cast<ByteSource*>(opaque);
  // AVSEEK_SIZE asks only for the total length; AVSEEK_FORCE is a hint bit, stripped so the source
  // sees a plain SEEK_SET, SEEK_CUR or SEEK_END.
  if (whence & AVSEEK_SIZE) return source->Size();
  return source->Seek(offset, whence & ~AVSEEK_FORCE);
}

}  // namespace

struct MediaReader::Impl {
  ~Impl() {
    swr_free(&swr);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    // The buffer is freed through io->buffer because the AVIO context may replace the one it was
    // given; the format context is closed first since it reads through io.
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
    av_packet_free(&packet);
    av_frame_free(&frame);
    av_channel_layout_uninit(&outLayout);
  }

  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  AVChannelLayout outLayout{};
  int stream = -1;
  int rate = 0;
  int channels = 0;
  int64_t duration = 0;
  bool draining = false;  // the demuxer is done; the decoder gives what it still holds
  bool ended = false;
  int64_t seekTarget = -1;  // frames; set until the first frame after a seek is placed
  std::vector<int16_t> converted;

  bool OpenResampler() {
    AVChannelLayout in{};
    // A decoder that gives only a channel count gets the standard layout for that count, so the
    // resampler has a layout to map to stereo.
    if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
      av_channel_layout_default(&in, codec->ch_layout.nb_channels);
    else
      av_channel_layout_copy(&in, &codec->ch_layout);
    // Any earlier resampler is freed first, so SeekTo can call this again to drop samples the old
    // one still held.
    swr_free(&swr);
    const int r = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, rate, &in,
                                      codec->sample_fmt, codec->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    return r >= 0 && swr_init(swr) >= 0;
  }

  // Converts the decoded frame (or, with null, what the resampler still holds) and appends it.
  size_t Convert(const AVFrame* f, std::vector<int16_t>& pcm) {
    const int in = f ? f->nb_samples : 0;
    const int room = swr_get_out_samples(swr, in);
    if (room <= 0) return 0;
    converted.resize(static_cast<size_t>(room) * channels);
    uint8_t* out[] = {reinterpret_cast<uint8_t*>(converted.data())};
    const int n = swr_convert(swr, out, room,
                              f ? const_cast<const uint8_t**>(f->extended_data) : nullptr, in);
    if (n <= 0) return 0;
    int64_t skip = 0;
    if (seekTarget >= 0 && f) {
      // Decoding resumes at a packet boundary before the target: drop what lies before it.
      const int64_t pts = f->best_effort_timestamp;
      if (pts != AV_NOPTS_VALUE) {
        const AVRational tb = format->streams[stream]->time_base;
        const int64_t at = av_rescale_q(pts, tb, AVRational{1, rate});
        // Example: target 220500 and a frame placed at 219000 with n 2048 give skip 1500, so 548
        // frames are appended; a frame ending at or before the target is dropped whole and the
        // target stays set.
        skip = std::clamp<int64_t>(seekTarget - at, 0, n);
        if (at + n <= seekTarget) return 0;  // wholly before the target: keep looking
      }
      seekTarget = -1;
    }
    pcm.insert(pcm.end(), converted.begin() + skip * channels,
               converted.begin() + static_cast<size_t>(n) * channels);
    return static_cast<size_t>(n - skip);
  }
};

MediaReader::MediaReader() : impl_(std::make_unique<Impl>()) {}
MediaReader::~MediaReader() = default;

bool MediaReader::Open(ByteSource* source, std::string* error) {
  auto fail = [error](const char* why) {
    if (error) *error = why;
    return false;
  };
  Impl& m = *impl_;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (!buffer) return fail("out of memory");
  m.io = avio_alloc_context(buffer, kIoBufferSize, 0, source, ReadPacket, nullptr, SeekPacket);
  if (!m.io) {
    av_free(buffer);
    return fail("out of memory");
  }
  // Without a known size the demuxer is told the source cannot seek.
  m.io->seekable = source->Size() > 0 ? AVIO_SEEKABLE_NORMAL : 0;
  m.format = avformat_alloc_context();
  if (!m.format) return fail("out of memory");
  m.format->pb = m.io;
  // Custom I/O keeps avformat_close_input from freeing io, which the destructor frees itself.
  m.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (avformat_open_input(&m.format, nullptr, nullptr, nullptr) < 0)
    return fail("not a media file");  // the format context is freed on failure
  if (avformat_find_stream_info(m.format, nullptr) < 0) return fail("no stream information");
  const AVCodec* decoder = nullptr;
  m.stream = av_find_best_stream(m.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (m.stream < 0 || !decoder) return fail("no audio stream");
  m.codec = avcodec_alloc_context3(decoder);
  if (!m.codec ||
      avcodec_parameters_to_context(m.codec, m.format->streams[m.stream]->codecpar) < 0 ||
      avcodec_open2(m.codec, decoder, nullptr) < 0)
    return fail("the audio cannot be decoded");
  const int inRate = m.codec->sample_rate;
  if (inRate < 8000 || inRate > 384000 || m.codec->ch_layout.nb_channels < 1)
    return fail("unsupported audio format");
  m.rate = kOutputRate;
  m.channels = kOutputChannels;
  av_channel_layout_default(&m.outLayout, m.channels);
  if (!m.OpenResampler()) return fail("unsupported sample format");
  m.packet = av_packet_alloc();
  m.frame = av_frame_alloc();
  if (!m.packet || !m.frame) return fail("out of memory");
  const AVStream* s = m.format->streams[m.stream];
  // format->duration is in microseconds, and times 10 gives 100-ns units: 180000000 becomes
  // 1800000000; otherwise the stream's own duration is rescaled from its time base.
  if (m.format->duration != AV_NOPTS_VALUE && m.format->duration > 0)
    m.duration = m.format->duration * 10;
  else if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
    m.duration = av_rescale_q(s->duration, s->time_base, AVRational{1, 10000000});
  return true;
}

int MediaReader::SampleRate() const { return impl_->rate; }
int MediaReader::Channels() const { return impl_->channels; }
int64_t MediaReader::Duration() const { return impl_->duration; }

bool MediaReader::Next(std::vector<int16_t>& pcm) {
  Impl& m = *impl_;
  int errors = 0;
  while (!m.ended) {
    const int got = avcodec_receive_frame(m.codec, m.frame);
    if (got == 0) {
      const size_t n = m.Convert(m.frame, pcm);
      av_frame_unref(m.frame);
      // Zero frames means the frame lay wholly before a seek target or the resampler gave nothing
      // for it, so decoding goes on.
      if (n > 0) return true;
      continue;
    }
    if (got == AVERROR(EAGAIN) && !m.draining) {
      if (av_read_frame(m.format, m.packet) < 0) {
        m.draining = true;
        // End of data, a read error or a stopped source puts the decoder into drain mode with a
        // null packet, so it returns the frames it still holds.
        avcodec_send_packet(m.codec, nullptr);
        continue;
      }
      // Packets of other streams are dropped; only consecutive refusals count, and once there are
      // more than 64, feeding stops, so the next EAGAIN ends the song.
      if (m.packet->stream_index == m.stream) {
        if (avcodec_send_packet(m.codec, m.packet) >= 0)
          errors = 0;
        else if (++errors > kMaxDecodeErrors)
          m.draining = true;
      }
      av_packet_unref(m.packet);
      continue;
    }
    // End of the decoder's output (or a broken decoder): what the resampler holds is last.
    m.ended = true;
    if (m.Convert(nullptr, pcm) > 0) return true;
  }
  return false;
}

bool MediaReader::SeekTo(int64_t position) {
  Impl& m = *impl_;
  // Position is in 100-ns units; stream -1 makes av_seek_frame take microseconds, and the backward
  // flag lands on a keyframe at or before that point.
  const int64_t us = std::max<int64_t>(0, position / 10);
  if (av_seek_frame(m.format, -1, us, AVSEEK_FLAG_BACKWARD) < 0) return false;
  avcodec_flush_buffers(m.codec);
  m.OpenResampler();
  m.draining = m.ended = false;
  // The target in output frames: 50000000 (5 s) gives 220500 at 44100 Hz.
  m.seekTarget = av_rescale(std::max<int64_t>(0, position), m.rate, 10000000);
  return true;
}

}  // namespace vlplayer
