#pragma once
// A libavcodec decoder with the packet and frame it works through, as the decoding filters
// keep it: set up a context, start it, send packets, drain frames, finish or flush.
#include <cstddef>

#include "dshow/Types.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace dshow {

class CodecDecoder {
 public:
  CodecDecoder() = default;
  CodecDecoder(const CodecDecoder&) = delete;
  CodecDecoder& operator=(const CodecDecoder&) = delete;
  ~CodecDecoder() { Close(); }

  // A fresh context for the codec (nullptr when out of memory), to be set up before Start.
  AVCodecContext* Allocate(const AVCodec* codec);
  // A padded copy of the codec's private data.
  HRESULT SetExtradata(const BYTE* data, size_t size);
  HRESULT Start(const AVCodec* codec);
  void Close();

  bool IsOpen() const { return context_ != nullptr; }
  AVCodecContext* Context() const { return context_; }

  // False when the decoder refuses the packet.
  bool Send(BYTE* data, int size, int64_t pts);

  // Hands every frame the decoder has ready to `deliver` until it returns other than S_OK.
  template <class Deliver>
  HRESULT Drain(Deliver deliver) {
    while (avcodec_receive_frame(context_, frame_) >= 0) {
      const HRESULT hr = deliver(frame_);
      av_frame_unref(frame_);
      if (hr != S_OK) return hr;
    }
    return S_OK;
  }

  // Delivers what the decoder still holds at the end of the stream and readies it for more.
  template <class Deliver>
  HRESULT Finish(Deliver deliver) {
    if (context_ == nullptr) return S_OK;
    avcodec_send_packet(context_, nullptr);
    const HRESULT hr = Drain(deliver);
    avcodec_flush_buffers(context_);
    return hr;
  }

  void Flush() {
    if (context_ != nullptr) avcodec_flush_buffers(context_);
  }

 private:
  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
};

}  // namespace dshow
