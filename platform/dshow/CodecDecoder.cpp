/*
 * Manages a libavcodec context together with its packet and frame. Allocate replaces any earlier
 * decoder with a new context. SetExtradata and Start then work on that context, so they must
 * follow Allocate. Close frees whichever of the three exist.
 */
#include "CodecDecoder.h"

#include <algorithm>

#include "dshow/Interfaces.h"

namespace dshow {

AVCodecContext* CodecDecoder::Allocate(const AVCodec* codec) {
  Close();
  context_ = avcodec_alloc_context3(codec);
  return context_;
}

HRESULT CodecDecoder::SetExtradata(const BYTE* data, size_t size) {
  // libavcodec wants zeroed padding after extradata, so the buffer is `size` plus
  // AV_INPUT_BUFFER_PADDING_SIZE bytes, and only `size` is recorded.
  context_->extradata = static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
  if (context_->extradata == nullptr) return E_OUTOFMEMORY;
  std::copy_n(data, size, context_->extradata);
  context_->extradata_size = static_cast<int>(size);
  return S_OK;
}

HRESULT CodecDecoder::Start(const AVCodec* codec) {
  if (avcodec_open2(context_, codec, nullptr) < 0) {
    // A codec that will not open frees the context, so IsOpen turns false and the media type is
    // refused.
    Close();
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  packet_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  return packet_ != nullptr && frame_ != nullptr ? S_OK : E_OUTOFMEMORY;
}

void CodecDecoder::Close() {
  if (context_ != nullptr) avcodec_free_context(&context_);
  if (packet_ != nullptr) av_packet_free(&packet_);
  if (frame_ != nullptr) av_frame_free(&frame_);
}

bool CodecDecoder::Send(BYTE* data, int size, int64_t pts) {
  // The packet only points at the caller's bytes; nothing is copied before it is sent.
  packet_->data = data;
  packet_->size = size;
  packet_->pts = pts;
  return avcodec_send_packet(context_, packet_) >= 0;
}

}  // namespace dshow
