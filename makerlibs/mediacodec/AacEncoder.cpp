/*
 * Wraps FFmpeg's AAC encoder behind a C interface of aacplusEnc calls and an opaque handle.
 * aacplusEncOpen only fills a default configuration and reports the frame size and output bound.
 * aacplusEncSetConfiguration must run next, exactly once, to validate that configuration and open
 * the codec, frame and packet. After that, aacplusEncGetDecoderSpecificInfo hands out the codec's
 * extradata. Each aacplusEncEncode call converts one frame of interleaved 16-bit PCM to planar
 * float, takes at most one packet back and pads a short packet with a fill element.
 * aacplusEncClose frees everything.
 */
#include "mediacodec/AacEncoder.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

constexpr int kFrameSamples = 1024;  // AAC-LC samples per channel in one frame

// State behind one handle; the destructor passes each FFmpeg pointer to its av_*_free call, which
// accepts null, so a handle that was opened but never configured can also be closed.
struct Encoder {
  aacplusEncConfiguration config;
  AVCodecContext* context = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  ~Encoder() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
  }
};

// The handle is this Encoder pointer, cast to and from the opaque type.
Encoder* AsEncoder(aacplusEncHandle handle) { return static_cast<Encoder*>(handle); }

// The shortest frame libaacplus gives; a file writer takes shorter ones for encoder start-up
// junk and drops them. This encoder gives silence in a few bytes, so a short frame is filled.
constexpr int kShortestFrame = 32;

// Appends bits most significant first, adding a zero byte at each byte boundary so unused low bits
// stay zero; for example Put(6, 3) then Put(1, 4) gives the single byte 0xC2.
class BitWriter {
 public:
  void Put(unsigned value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (count_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1u) bytes_.back() |= static_cast<uint8_t>(0x80u >> (count_ % 8));
      ++count_;
    }
  }
  size_t Bits() const { return count_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t count_ = 0;
};

// Lengthens a raw AAC frame to at least `minimum` bytes with a fill element before its end
// element, which decoders skip. The frame's last set bit ends its end element (three ones);
// only byte-alignment zeros follow it. Answers the new size, or the old one when it cannot.
int PadFrame(unsigned char* frame, int size, int minimum, int capacity) {
  // Nothing to do when the frame is empty, already long enough, or the buffer could not hold the
  // minimum.
  if (size <= 0 || size >= minimum || minimum > capacity) return size;
  // Scans back from the frame's last bit to its last set bit.
  int last = size * 8 - 1;
  while (last >= 0 && ((frame[last / 8] >> (7 - last % 8)) & 1) == 0) --last;
  // The three bits ending at that set bit must all be ones (end element ID 7), or the frame is
  // left as it is.
  if (last < 2) return size;
  const int end = last - 2;  // first bit of the end element
  for (int bit = end; bit <= last; ++bit)
    if (((frame[bit / 8] >> (7 - bit % 8)) & 1) == 0) return size;
  constexpr unsigned kFill = 6, kEnd = 7, kExtFill = 0, kFillByte = 0xA5;
  // Fill bytes: up to 14 in the count itself, up to 269 with its escape byte.
  for (int count = 1; count <= 269; ++count) {
    const int escape = count >= 15 ? 8 : 0;
    if ((end + 3 + 4 + escape + 8 * count + 3 + 7) / 8 < minimum) continue;
    BitWriter out;
    // The new frame is built in a separate buffer and copied back at the end, so the source bits
    // are not overwritten while they are still being read.
    for (int bit = 0; bit < end; ++bit) out.Put((frame[bit / 8] >> (7 - bit % 8)) & 1, 1);
    out.Put(kFill, 3);
    // A count field of 15 signals the escape byte, which carries count - 14; counts 15 to 269
    // therefore map to escape values 1 to 255.
    out.Put(static_cast<unsigned>(escape ? 15 : count), 4);
    if (escape) out.Put(static_cast<unsigned>(count - 14), 8);
    out.Put(kExtFill, 4);  // extension type, then the fill nibble
    out.Put(0, 4);
    // The extension type and its nibble fill the first counted byte, so only count - 1 whole bytes
    // follow.
    for (int i = 1; i < count; ++i) out.Put(kFillByte, 8);
    out.Put(kEnd, 3);
    const int padded = static_cast<int>(out.Bytes().size());
    std::memcpy(frame, out.Bytes().data(), static_cast<size_t>(padded));
    return padded;
  }
  return size;
}

}  // namespace

aacplusEncHandle aacplusEncOpen(unsigned long sampleRate, unsigned int channels,
                                unsigned long* inputSamples, unsigned long* maxOutputBytes) {
  // Only mono and stereo are accepted.
  if (sampleRate == 0 || channels == 0 || channels > 2) return nullptr;
  if (avcodec_find_encoder(AV_CODEC_ID_AAC) == nullptr) return nullptr;
  auto* encoder = new Encoder;
  encoder->config.sampleRate = static_cast<int>(sampleRate);
  encoder->config.nChannelsIn = static_cast<int>(channels);
  encoder->config.nChannelsOut = static_cast<int>(channels);
  // Default bit rate in bits per second; a configuration passed to aacplusEncSetConfiguration can
  // change it.
  encoder->config.bitRate = 32000;
  // Counts samples across all channels: stereo gives 2048 per call.
  encoder->config.inputSamples = kFrameSamples * static_cast<int>(channels);
  if (inputSamples) *inputSamples = static_cast<unsigned long>(encoder->config.inputSamples);
  // For example, stereo gives 768 * 2 = 1536 bytes.
  if (maxOutputBytes) *maxOutputBytes = 6144 / 8 * channels;  // the format's per-frame bound
  return encoder;
}

aacplusEncConfiguration* aacplusEncGetCurrentConfiguration(aacplusEncHandle handle) {
  Encoder* encoder = AsEncoder(handle);
  return encoder ? &encoder->config : nullptr;
}

int aacplusEncSetConfiguration(aacplusEncHandle handle, aacplusEncConfiguration* config) {
  Encoder* encoder = AsEncoder(handle);
  // A handle that already has a context refuses, so the configuration can only be applied once.
  if (encoder == nullptr || config == nullptr || encoder->context != nullptr) return 0;
  // The caller may change only fields outside these: the input stays 16-bit, the channel count and
  // samples per call stay as opened, and the output format must be 0.
  if (config->inputFormat != AACPLUS_INPUT_16BIT ||
      config->nChannelsOut != encoder->config.nChannelsIn || config->outputFormat != 0 ||
      config->inputSamples != encoder->config.inputSamples)
    return 0;
  encoder->config = *config;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  encoder->context = avcodec_alloc_context3(codec);
  encoder->frame = av_frame_alloc();
  encoder->packet = av_packet_alloc();
  if (!encoder->context || !encoder->frame || !encoder->packet) return 0;
  AVCodecContext* c = encoder->context;
  // FFmpeg's native AAC encoder takes planar float samples.
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c->sample_rate = encoder->config.sampleRate;
  av_channel_layout_default(&c->ch_layout, encoder->config.nChannelsIn);
  c->bit_rate = encoder->config.bitRate;
  c->time_base = AVRational{1, c->sample_rate};
  c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;  // raw frames; the configuration goes to the file
  // aacplusEncEncode always fills exactly 1024 samples per channel, so a codec that opens with any
  // other frame size is rejected.
  if (avcodec_open2(c, codec, nullptr) < 0 || c->frame_size != kFrameSamples) {
    avcodec_free_context(&encoder->context);
    return 0;
  }
  encoder->frame->format = c->sample_fmt;
  encoder->frame->nb_samples = kFrameSamples;
  av_channel_layout_copy(&encoder->frame->ch_layout, &c->ch_layout);
  // The frame's buffer is allocated once here and reused by every encode call.
  if (av_frame_get_buffer(encoder->frame, 0) < 0) {
    avcodec_free_context(&encoder->context);
    return 0;
  }
  return 1;
}

// Returns the codec's extradata, which exists because the context was opened with the
// global-header flag; the caller frees *info with free().
int aacplusEncGetDecoderSpecificInfo(aacplusEncHandle handle, unsigned char** info,
                                     unsigned long* length) {
  Encoder* encoder = AsEncoder(handle);
  if (encoder == nullptr || encoder->context == nullptr || info == nullptr || length == nullptr)
    return 0;
  const AVCodecContext* c = encoder->context;
  if (c->extradata == nullptr || c->extradata_size <= 0) return 0;
  *info = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(c->extradata_size)));
  if (*info == nullptr) return 0;
  std::memcpy(*info, c->extradata, static_cast<size_t>(c->extradata_size));
  *length = static_cast<unsigned long>(c->extradata_size);
  return 1;
}

int aacplusEncEncode(aacplusEncHandle handle, const int16_t* input, unsigned int samples,
                     unsigned char* output, unsigned int outputSize) {
  Encoder* encoder = AsEncoder(handle);
  if (encoder == nullptr || encoder->context == nullptr || input == nullptr || output == nullptr)
    return -1;
  const int channels = encoder->config.nChannelsIn;
  if (samples != static_cast<unsigned int>(kFrameSamples * channels)) return -1;
  // The encoder may still hold a reference to the previous frame's buffer, so the frame is made
  // writable before it is filled.
  if (av_frame_make_writable(encoder->frame) < 0) return -1;
  for (int ch = 0; ch < channels; ++ch) {
    auto* plane = reinterpret_cast<float*>(encoder->frame->data[ch]);
    // Splits interleaved samples into one plane per channel and scales them to about -1..1: -32768
    // becomes -1.0 and 32767 becomes about 0.99997.
    for (int i = 0; i < kFrameSamples; ++i) plane[i] = input[i * channels + ch] / 32768.0f;
  }
  if (avcodec_send_frame(encoder->context, encoder->frame) < 0) return -1;
  // At most one packet is taken per call; EAGAIN while the encoder is still filling its delay
  // returns 0 bytes.
  const int got = avcodec_receive_packet(encoder->context, encoder->packet);
  if (got == AVERROR(EAGAIN)) return 0;
  if (got < 0) return -1;
  int size = encoder->packet->size;
  // A packet larger than the output buffer yields -1, which PadFrame passes through unchanged
  // because size is not positive.
  if (size > static_cast<int>(outputSize))
    size = -1;
  else
    std::memcpy(output, encoder->packet->data, static_cast<size_t>(size));
  av_packet_unref(encoder->packet);
  return PadFrame(output, size, kShortestFrame, static_cast<int>(outputSize));
}

void aacplusEncClose(aacplusEncHandle handle) { delete AsEncoder(handle); }
