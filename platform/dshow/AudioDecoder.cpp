// Audio decoders over libavcodec, under the system's names: "MP3 Decoder DMO" (MP3),
// "MPEG Audio Codec" (MPEG-1 layers 1 to 3), "WMAudio Decoder DMO" (Windows Media Audio) and a
// general decoder for the other compressed audio the media splitter offers. Each decodes on the
// upstream thread and delivers 16-bit interleaved PCM at the stream's rate and channel count.
#include <algorithm>
#include <memory>
#include <vector>

#include "InlineTransform.h"
#include "MediaFormats.h"
#include "SystemFilters.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace dshow {
namespace {

class AudioDecoder;

class DecoderOutput final : public InlineTransformOutput {
 public:
  DecoderOutput(AudioDecoder* filter, CCritSec* lock);
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;

 private:
  AudioDecoder* decoder_;
};

class AudioDecoder final : public InlineTransformFilter {
 public:
  AudioDecoder(REFCLSID clsid, LPCWSTR name, std::vector<AVCodecID> codecs)
      : InlineTransformFilter(name, clsid, L"decoder input", L"decoder position"),
        codecs_(std::move(codecs)),
        output_(this, &lock_) {}
  ~AudioDecoder() override { Close(); }

  InlineTransformOutput* Output() override { return &output_; }

  bool Takes(const CMediaType* mt) const override {
    if (mt->majortype != MEDIATYPE_Audio || WaveFormatOf(mt) == nullptr) return false;
    const AVCodecID id = CodecOfMediaType(mt);
    if (id == AV_CODEC_ID_NONE) return false;
    return codecs_.empty() || std::find(codecs_.begin(), codecs_.end(), id) != codecs_.end();
  }

  HRESULT Open(const CMediaType& mt) override {
    Close();
    const WAVEFORMATEX* wf = WaveFormatOf(&mt);
    const AVCodec* codec = avcodec_find_decoder(CodecOfMediaType(&mt));
    if (wf == nullptr || codec == nullptr) return VFW_E_TYPE_NOT_ACCEPTED;
    context_ = avcodec_alloc_context3(codec);
    if (context_ == nullptr) return E_OUTOFMEMORY;
    context_->sample_rate = static_cast<int>(wf->nSamplesPerSec);
    av_channel_layout_default(&context_->ch_layout, wf->nChannels);
    context_->block_align = wf->nBlockAlign;
    context_->bit_rate = static_cast<int64_t>(wf->nAvgBytesPerSec) * 8;
    context_->bits_per_coded_sample = wf->wBitsPerSample;
    if (wf->cbSize > 0) {
      context_->extradata =
          static_cast<uint8_t*>(av_mallocz(wf->cbSize + AV_INPUT_BUFFER_PADDING_SIZE));
      if (context_->extradata == nullptr) return E_OUTOFMEMORY;
      std::copy_n(reinterpret_cast<const uint8_t*>(wf + 1), wf->cbSize, context_->extradata);
      context_->extradata_size = wf->cbSize;
    }
    if (avcodec_open2(context_, codec, nullptr) < 0) {
      Close();
      return VFW_E_TYPE_NOT_ACCEPTED;
    }
    rate_ = wf->nSamplesPerSec;
    channels_ = std::min<WORD>(wf->nChannels, 8);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    return packet_ != nullptr && frame_ != nullptr ? S_OK : E_OUTOFMEMORY;
  }

  void Close() override {
    if (resampler_ != nullptr) swr_free(&resampler_);
    if (context_ != nullptr) avcodec_free_context(&context_);
    if (packet_ != nullptr) av_packet_free(&packet_);
    if (frame_ != nullptr) av_frame_free(&frame_);
  }

  DWORD Rate() const { return rate_; }
  WORD Channels() const { return channels_; }

  HRESULT Transform(IMediaSample* sample) override {
    if (context_ == nullptr) return VFW_E_NOT_CONNECTED;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    REFERENCE_TIME start = 0, stop = 0;
    if (SUCCEEDED(sample->GetTime(&start, &stop)) &&
        (!haveTime_ || sample->IsDiscontinuity() == S_OK)) {
      nextTime_ = start;
      haveTime_ = true;
    }
    packet_->data = data;
    packet_->size = sample->GetActualDataLength();
    // A packet the decoder refuses is skipped: a damaged frame must not end the stream.
    if (avcodec_send_packet(context_, packet_) < 0) return S_OK;
    return DrainFrames();
  }

  HRESULT Finish() override {
    if (context_ == nullptr) return S_OK;
    avcodec_send_packet(context_, nullptr);
    const HRESULT hr = DrainFrames();
    avcodec_flush_buffers(context_);
    return hr;
  }

  void Flush() override {
    if (context_ != nullptr) avcodec_flush_buffers(context_);
    haveTime_ = false;
  }

 private:
  HRESULT DrainFrames() {
    for (;;) {
      const int r = avcodec_receive_frame(context_, frame_);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return S_OK;
      if (r < 0) return S_OK;
      const HRESULT hr = DeliverFrame();
      av_frame_unref(frame_);
      if (hr != S_OK) return hr;
    }
  }

  HRESULT DeliverFrame() {
    if (resampler_ == nullptr) {
      AVChannelLayout out{};
      av_channel_layout_default(&out, channels_);
      if (swr_alloc_set_opts2(&resampler_, &out, AV_SAMPLE_FMT_S16, static_cast<int>(rate_),
                              &frame_->ch_layout, static_cast<AVSampleFormat>(frame_->format),
                              frame_->sample_rate, 0, nullptr) < 0 ||
          swr_init(resampler_) < 0) {
        if (resampler_ != nullptr) swr_free(&resampler_);
        return E_FAIL;
      }
    }
    const int frameBytes = channels_ * 2;
    const uint8_t** in = const_cast<const uint8_t**>(frame_->extended_data);
    int inCount = frame_->nb_samples;
    for (;;) {
      IMediaSample* out = nullptr;
      HRESULT hr = output_.GetDeliveryBuffer(&out, nullptr, nullptr, 0);
      if (FAILED(hr)) return hr;
      BYTE* data = nullptr;
      out->GetPointer(&data);
      const int got = swr_convert(resampler_, &data, out->GetSize() / frameBytes, in, inCount);
      // What did not fit stays inside the resampler for the next buffer.
      in = nullptr;
      inCount = 0;
      if (got <= 0) {
        out->Release();
        return S_OK;
      }
      out->SetActualDataLength(got * frameBytes);
      REFERENCE_TIME s = nextTime_;
      nextTime_ += static_cast<REFERENCE_TIME>(got) * kUnitsPerSecond / rate_;
      out->SetTime(&s, &nextTime_);
      out->SetSyncPoint(TRUE);
      hr = output_.Deliver(out);
      out->Release();
      if (hr != S_OK) return hr;
      if (swr_get_out_samples(resampler_, 0) <= 0) return S_OK;
    }
  }

  std::vector<AVCodecID> codecs_;
  DecoderOutput output_;
  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwrContext* resampler_ = nullptr;
  DWORD rate_ = 44100;
  WORD channels_ = 2;
  bool haveTime_ = false;
  REFERENCE_TIME nextTime_ = 0;
};

DecoderOutput::DecoderOutput(AudioDecoder* filter, CCritSec* lock)
    : InlineTransformOutput(filter, lock, L"decoder output"), decoder_(filter) {}

HRESULT DecoderOutput::GetMediaType(int position, CMediaType* mt) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0 || !InputConnected()) return VFW_S_NO_MORE_ITEMS;
  MakePcmMediaType(decoder_->Rate(), decoder_->Channels(), 16, mt);
  return S_OK;
}

HRESULT DecoderOutput::CheckMediaType(const CMediaType* mt) {
  CMediaType mine;
  if (GetMediaType(0, &mine) != S_OK) return S_FALSE;
  return mine == *mt ? S_OK : S_FALSE;
}

HRESULT DecoderOutput::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
  ALLOCATOR_PROPERTIES want = *props;
  // A tenth of a second of 16-bit PCM per buffer.
  want.cbBuffer = static_cast<LONG>(decoder_->Rate() / 10) * decoder_->Channels() * 2;
  want.cBuffers = std::max<LONG>(want.cBuffers, 8);
  ALLOCATOR_PROPERTIES actual{};
  const HRESULT hr = allocator->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < want.cbBuffer ? E_FAIL : S_OK;
}

HRESULT Make(REFCLSID clsid, LPCWSTR name, std::vector<AVCodecID> codecs, REFIID iid,
             void** object) {
  return CreateObject<AudioDecoder>(iid, object, clsid, name, std::move(codecs));
}

}  // namespace

HRESULT CreateMp3DecoderDmo(REFIID iid, void** object) {
  return Make(CLSID_CMP3DecMediaObject, L"MP3 Decoder DMO", {AV_CODEC_ID_MP3}, iid, object);
}

HRESULT CreateMpegAudioCodec(REFIID iid, void** object) {
  return Make(CLSID_CMpegAudioCodec, L"MPEG Audio Codec",
              {AV_CODEC_ID_MP1, AV_CODEC_ID_MP2, AV_CODEC_ID_MP3}, iid, object);
}

HRESULT CreateWmaDecoderDmo(REFIID iid, void** object) {
  return Make(CLSID_CWMADecMediaObject, L"WMAudio Decoder DMO",
              {AV_CODEC_ID_WMAV1, AV_CODEC_ID_WMAV2, AV_CODEC_ID_WMAPRO}, iid, object);
}

HRESULT CreateMediaAudioDecoder(REFIID iid, void** object) {
  return Make(CLSID_MediaAudioDecoder, L"Media Audio Decoder", {}, iid, object);
}

}  // namespace dshow
