// Media files for tests.
#include "testsupport/MediaFixtures.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "testsupport/Sandbox.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

namespace testsupport {
namespace {

// Sample i of a 440 Hz sine peaking at 8000, computed from the index alone so consecutive frames
// join without a jump: at 44100 Hz, i = 25 gives 8000 × sin(1.567) ≈ 7999.8, truncated to 7999.
int16_t Tone(long i, int rate) {
  return static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / rate));
}

// One stream encoded into one file: the container, the encoder and the packets between them.
class EncodedFile {
 public:
  // When the encoder or the container can't be made, out_ stays null, nothing else is allocated
  // and Made() is false; callers must stop before using Encoder().
  EncodedFile(const std::filesystem::path& path, const std::string& container,
              const std::string& codecName)
      : path_(path), codec_(avcodec_find_encoder_by_name(codecName.c_str())) {
    if (codec_ == nullptr ||
        avformat_alloc_output_context2(&out_, nullptr, container.c_str(), path.c_str()) < 0)
      return;
    stream_ = avformat_new_stream(out_, nullptr);
    enc_ = avcodec_alloc_context3(codec_);
    packet_ = av_packet_alloc();
  }
  EncodedFile(const EncodedFile&) = delete;
  EncodedFile& operator=(const EncodedFile&) = delete;
  // Also runs for a half-made file: pb is closed only when Open got as far as opening it, and the
  // free calls accept null.
  ~EncodedFile() {
    if (out_ != nullptr && out_->pb != nullptr) avio_closep(&out_->pb);
    av_packet_free(&packet_);
    avcodec_free_context(&enc_);
    avformat_free_context(out_);
  }

  bool Made() const { return out_ != nullptr; }
  const AVCodec* Codec() const { return codec_; }
  AVCodecContext* Encoder() { return enc_; }

  // Opens the encoder as set up and writes the file's header.
  bool Open() {
    // The flag must be set before avcodec_open2, so that the encoder fills the extradata the
    // container keeps in its header.
    if (out_->oformat->flags & AVFMT_GLOBALHEADER) enc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    bool ok = avcodec_open2(enc_, codec_, nullptr) == 0 &&
              avcodec_parameters_from_context(stream_->codecpar, enc_) >= 0 &&
              avio_open(&out_->pb, path_.c_str(), AVIO_FLAG_WRITE) >= 0;
    // avformat_write_header may change the stream's time base to one the container supports, which
    // is why Encode rescales each packet rather than assuming the bases match.
    stream_->time_base = enc_->time_base;
    return ok && avformat_write_header(out_, nullptr) >= 0;
  }

  // Sends one frame and writes every packet that is now ready; a null frame starts draining, so
  // the loop then empties the encoder.
  void Encode(const AVFrame* frame) {
    avcodec_send_frame(enc_, frame);
    while (avcodec_receive_packet(enc_, packet_) == 0) {
      av_packet_rescale_ts(packet_, enc_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      av_interleaved_write_frame(out_, packet_);
    }
  }

  // Drains the encoder and writes the file's trailer.
  void Finish() {
    // Draining comes before the trailer, or the encoder's delayed last packets would be missing
    // from the file.
    Encode(nullptr);
    av_write_trailer(out_);
  }

 private:
  std::filesystem::path path_;
  const AVCodec* codec_;
  AVFormatContext* out_ = nullptr;
  AVStream* stream_ = nullptr;
  AVCodecContext* enc_ = nullptr;
  AVPacket* packet_ = nullptr;
};

}  // namespace

// A 44-byte header, then interleaved 16-bit samples: 1 s of 44100 Hz stereo gives 44100 frames,
// 176400 data bytes and a 176444-byte string.
std::string WavBytes(double seconds, int rate, int channels) {
  const auto frames = static_cast<uint32_t>(seconds * rate);
  const uint32_t data = frames * static_cast<uint32_t>(channels) * 2;
  std::string out;
  auto put32 = [&out](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&out](uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
  out += "RIFF";
  // Counts what follows these 8 bytes: 4 for the form type, 24 for the fmt chunk and 8 for the
  // data chunk header, plus the samples.
  put32(36 + data);
  out += "WAVEfmt ";
  put32(16);
  put16(1);
  put16(static_cast<uint16_t>(channels));
  put32(static_cast<uint32_t>(rate));
  // For 16-bit samples, 44100 Hz stereo gives 176400 bytes a second and 4-byte frames.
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

// Encodes a stereo tone with the named encoder into the named container, returning an empty path
// on any failure. Only whole frames are sent, so 1 s at 44100 Hz with 1152-sample frames sends 39
// frames, 44928 samples.
std::filesystem::path WriteAudio(const std::filesystem::path& dir, const std::string& name,
                                 const std::string& container, const std::string& codecName,
                                 double seconds, int rate) {
  const auto path = dir / name;
  EncodedFile file(path, container, codecName);
  if (!file.Made()) return {};
  const AVCodec* codec = file.Codec();
  AVCodecContext* enc = file.Encoder();
  enc->sample_rate = rate;
  // NONE stays when the encoder offers none of the four formats the filling switch can write; Open
  // is then never called and the result is empty.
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
  // One tick per sample, so a frame's pts is the index of its first sample.
  enc->time_base = AVRational{1, rate};
  bool ok = enc->sample_fmt != AV_SAMPLE_FMT_NONE && file.Open();
  AVFrame* frame = av_frame_alloc();
  const long total = static_cast<long>(seconds * rate);
  // Encoders that report no fixed frame size get 1024 samples a frame.
  const int frameSize = enc->frame_size > 0 ? enc->frame_size : 1024;
  for (long done = 0; ok && done < total; done += frameSize) {
    frame->nb_samples = frameSize;
    frame->format = enc->sample_fmt;
    // Set again on each pass because av_frame_unref at the loop's end clears these along with the
    // buffer.
    av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
    if (av_frame_get_buffer(frame, 0) < 0) {
      ok = false;
      break;
    }
    for (int c = 0; c < 2; ++c) {
      for (int i = 0; i < frame->nb_samples; ++i) {
        const int16_t v = Tone(done + i, rate);
        // Planar formats hold channel c in plane data[c]; packed ones interleave both channels in
        // data[0] at i*2+c. Floats are scaled by 1/32768, so 8000 becomes about 0.244.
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
    file.Encode(frame);
    av_frame_unref(frame);
  }
  // On failure no trailer is written and the partial file stays on disk; only the empty path tells
  // the caller.
  if (ok) file.Finish();
  av_frame_free(&frame);
  return ok ? path : std::filesystem::path{};
}

std::filesystem::path WriteMp3(const std::filesystem::path& dir, const std::string& name,
                               double seconds, int rate) {
  return WriteAudio(dir, name, "mp3", "libmp3lame", seconds, rate);
}

// Encodes `frames` copies of one solid-colour picture at 10 frames a second; returns an empty path
// on any failure.
std::filesystem::path WriteVideo(const std::filesystem::path& dir, const std::string& name,
                                 const std::string& container, const std::string& codecName,
                                 int frames, int width, int height, int red, int green, int blue) {
  const auto path = dir / name;
  EncodedFile file(path, container, codecName);
  if (!file.Made()) return {};
  const AVCodec* codec = file.Codec();
  AVCodecContext* enc = file.Encoder();
  enc->width = width;
  enc->height = height;
  enc->time_base = AVRational{1, 10};
  enc->framerate = AVRational{10, 1};
  enc->pix_fmt = codec->pix_fmts != nullptr ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
  enc->bit_rate = 400000;
  bool ok = file.Open();
  // One RGB picture of the colour, converted once to the encoder's format.
  AVFrame* frame = av_frame_alloc();
  frame->format = enc->pix_fmt;
  frame->width = width;
  frame->height = height;
  ok = ok && av_frame_get_buffer(frame, 0) >= 0;
  std::string rgb;
  // Packed RGB24, so each source row is width*3 bytes: a 4×2 picture is 24 bytes in two 12-byte
  // rows.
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
  for (int i = 0; ok && i < frames; ++i) {
    frame->pts = i;
    file.Encode(frame);
  }
  if (ok) file.Finish();
  av_frame_free(&frame);
  return ok ? path : std::filesystem::path{};
}

// Copies every stream of each input into one output without re-encoding. firstStream[f] is the
// output index of input f's first stream: inputs with 1 and 2 streams give {0, 1}, so the second
// input's stream 1 becomes output stream 2.
std::filesystem::path MuxFiles(const std::filesystem::path& dir, const std::string& name,
                               const std::string& container,
                               const std::vector<std::filesystem::path>& inputs) {
  const auto path = dir / name;
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, container.c_str(), path.c_str()) < 0) return {};
  std::vector<AVFormatContext*> ins;
  std::vector<int> firstStream;
  bool ok = true;
  for (const auto& input : inputs) {
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, input.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(in, nullptr) < 0) {
      avformat_close_input(&in);
      ok = false;
      break;
    }
    ins.push_back(in);
    firstStream.push_back(static_cast<int>(out->nb_streams));
    for (unsigned i = 0; ok && i < in->nb_streams; ++i) {
      AVStream* s = avformat_new_stream(out, nullptr);
      ok = s != nullptr && avcodec_parameters_copy(s->codecpar, in->streams[i]->codecpar) >= 0;
      if (ok) {
        // Zero lets the output muxer choose a tag valid for its own container instead of keeping
        // the input's.
        s->codecpar->codec_tag = 0;
        s->time_base = in->streams[i]->time_base;
      }
    }
  }
  ok = ok && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
       avformat_write_header(out, nullptr) >= 0;
  AVPacket* packet = av_packet_alloc();
  // Inputs are read one after another; the interleaving writer buffers the packets and orders them
  // across streams.
  for (size_t f = 0; ok && f < ins.size(); ++f) {
    while (av_read_frame(ins[f], packet) >= 0) {
      AVStream* from = ins[f]->streams[packet->stream_index];
      AVStream* to = out->streams[firstStream[f] + packet->stream_index];
      av_packet_rescale_ts(packet, from->time_base, to->time_base);
      packet->stream_index = to->index;
      packet->pos = -1;
      if (av_interleaved_write_frame(out, packet) < 0) ok = false;
      av_packet_unref(packet);
    }
  }
  if (ok) ok = av_write_trailer(out) >= 0;
  av_packet_free(&packet);
  for (AVFormatContext*& in : ins) avformat_close_input(&in);
  if (out->pb != nullptr) avio_closep(&out->pb);
  avformat_free_context(out);
  return ok ? path : std::filesystem::path{};
}

// A 24-bit uncompressed BMP: a 14-byte file header, a 40-byte info header, then bottom-up rows
// padded to 4 bytes; width 5 needs 15 bytes, padded to 18.
std::string BmpBytes(int width, int height, Bgr colour, Bgr top) {
  const int rowBytes = (width * 3 + 3) & ~3;
  std::string f(54 + static_cast<size_t>(rowBytes) * height, '\0');
  auto put32 = [&](size_t at, std::uint32_t v) { std::memcpy(&f[at], &v, 4); };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, static_cast<std::uint32_t>(f.size()));
  // Pixel data offset, info header size, width, and a positive height, which means the rows are
  // stored bottom-up.
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  f[26] = 1;
  f[28] = 24;
  for (int row = 0; row < height; ++row) {
    const Bgr& c = row == height - 1 ? top : colour;  // stored last: the top row
    for (int x = 0; x < width; ++x)
      std::memcpy(&f[54 + static_cast<size_t>(row) * rowBytes + 3 * x], c.data(), 3);
  }
  return f;
}

}  // namespace testsupport
