// Audio decoders over libavcodec, under the system's names: "MP3 Decoder DMO" (MP3),
// "MPEG Audio Codec" (MPEG-1 layers 1 to 3), "WMAudio Decoder DMO" (Windows Media Audio) and a
// general decoder for the other compressed audio the media splitter offers. Each decodes on the
// upstream thread and delivers 16-bit interleaved PCM at the stream's rate and channel count.
#include <algorithm>
#include <memory>
#include <vector>

#include "BufferRequest.h"
#include "CodecDecoder.h"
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

// Offers the downstream pin a single PCM type, built from the decoder's current rate and channel
// count.
class DecoderOutput final : public InlineTransformOutput {
 public:
  DecoderOutput(AudioDecoder* filter, CCritSec* lock);
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;

 private:
  AudioDecoder* decoder_;
};

// codecs_ limits which compressed types the input pin takes; an empty list means any codec that
// CodecOfMediaType can map.
class AudioDecoder final : public InlineTransformFilter {
 public:
  AudioDecoder(REFCLSID clsid, LPCWSTR name, std::vector<AVCodecID> codecs)
      : InlineTransformFilter(name, clsid, L"decoder input", L"decoder position"),
        codecs_(std::move(codecs)),
        output_(this, &lock_) {}
  ~AudioDecoder() override { Close(); }

  InlineTransformOutput* Output() override { return &output_; }

  // A type needs a WAVEFORMATEX and a known codec. With a non-empty list, the codec must also be
  // on it.
  bool Takes(const CMediaType* mt) const override {
    if (mt->majortype != MEDIATYPE_Audio || WaveFormatOf(mt) == nullptr) return false;
    const AVCodecID id = CodecOfMediaType(mt);
    if (id == AV_CODEC_ID_NONE) return false;
    return codecs_.empty() || std::find(codecs_.begin(), codecs_.end(), id) != codecs_.end();
  }

  // Any earlier decoder and resampler are dropped first. The codec context is then filled from the
  // WAVEFORMATEX before Start is called.
  HRESULT Open(const CMediaType& mt) override {
    Close();
    const WAVEFORMATEX* wf = WaveFormatOf(&mt);
    const AVCodec* codec = avcodec_find_decoder(CodecOfMediaType(&mt));
    if (wf == nullptr || codec == nullptr) return VFW_E_TYPE_NOT_ACCEPTED;
    AVCodecContext* context = decoder_.Allocate(codec);
    if (context == nullptr) return E_OUTOFMEMORY;
    context->sample_rate = static_cast<int>(wf->nSamplesPerSec);
    av_channel_layout_default(&context->ch_layout, wf->nChannels);
    context->block_align = wf->nBlockAlign;
    context->bit_rate = static_cast<int64_t>(wf->nAvgBytesPerSec) * 8;
    context->bits_per_coded_sample = wf->wBitsPerSample;
    // The cbSize bytes after the WAVEFORMATEX are codec setup data and are handed to the decoder
    // as extradata.
    if (wf->cbSize > 0 &&
        decoder_.SetExtradata(reinterpret_cast<const BYTE*>(wf + 1), wf->cbSize) != S_OK)
      return E_OUTOFMEMORY;
    const HRESULT hr = decoder_.Start(codec);
    // Only a refused type leaves rate_ and channels_ as they were. Any other result still records
    // the stream's format, and the output type is built from that format.
    if (hr == VFW_E_TYPE_NOT_ACCEPTED) return hr;
    rate_ = wf->nSamplesPerSec;
    // At most 8 output channels are produced, so a 10-channel stream is resampled to 8.
    channels_ = std::min<WORD>(wf->nChannels, 8);
    return hr;
  }

  void Close() override {
    if (resampler_ != nullptr) swr_free(&resampler_);
    decoder_.Close();
  }

  DWORD Rate() const { return rate_; }
  WORD Channels() const { return channels_; }

  HRESULT Transform(IMediaSample* sample) override {
    if (!decoder_.IsOpen()) return VFW_E_NOT_CONNECTED;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    REFERENCE_TIME start = 0, stop = 0;
    // The base time is taken from the first timed sample and again at each discontinuity. Later
    // samples' times are ignored, and output times are counted on from nextTime_.
    if (SUCCEEDED(sample->GetTime(&start, &stop)) &&
        (!haveTime_ || sample->IsDiscontinuity() == S_OK)) {
      nextTime_ = start;
      haveTime_ = true;
    }
    // A packet the decoder refuses is skipped: a damaged frame must not end the stream.
    if (!decoder_.Send(data, sample->GetActualDataLength(), AV_NOPTS_VALUE)) return S_OK;
    // Every frame the decoder has ready after this packet is converted and delivered before the
    // call returns.
    return decoder_.Drain([this](AVFrame* frame) { return DeliverFrame(frame); });
  }

  // At end of stream, the decoder's remaining frames go through the same delivery path.
  HRESULT Finish() override {
    return decoder_.Finish([this](AVFrame* frame) { return DeliverFrame(frame); });
  }

  // After a flush, the next timed sample sets the base time again.
  void Flush() override {
    decoder_.Flush();
    haveTime_ = false;
  }

 private:
  // The resampler is created on the first frame, because the input layout, sample format and rate
  // are known only from decoded frames. It converts to 16-bit interleaved samples at rate_ with
  // channels_ channels.
  HRESULT DeliverFrame(AVFrame* frame) {
    if (resampler_ == nullptr) {
      AVChannelLayout out{};
      av_channel_layout_default(&out, channels_);
      if (swr_alloc_set_opts2(&resampler_, &out, AV_SAMPLE_FMT_S16, static_cast<int>(rate_),
                              &frame->ch_layout, static_cast<AVSampleFormat>(frame->format),
                              frame->sample_rate, 0, nullptr) < 0 ||
          swr_init(resampler_) < 0) {
        if (resampler_ != nullptr) swr_free(&resampler_);
        return E_FAIL;
      }
    }
    // One output frame is 2 bytes per channel, so 4 bytes for stereo.
    const int frameBytes = channels_ * 2;
    const uint8_t** in = const_cast<const uint8_t**>(frame->extended_data);
    int inCount = frame->nb_samples;
    for (;;) {
      IMediaSample* out = nullptr;
      HRESULT hr = output_.GetDeliveryBuffer(&out, nullptr, nullptr, 0);
      if (FAILED(hr)) return hr;
      BYTE* data = nullptr;
      out->GetPointer(&data);
      // The first pass feeds in the whole frame, and output is limited to what the buffer holds; a
      // 17640-byte buffer takes 4410 stereo frames.
      const int got = swr_convert(resampler_, &data, out->GetSize() / frameBytes, in, inCount);
      // What did not fit stays inside the resampler for the next buffer.
      in = nullptr;
      inCount = 0;
      // Zero output means nothing is left to deliver, so the unused buffer is given back.
      if (got <= 0) {
        out->Release();
        return S_OK;
      }
      out->SetActualDataLength(got * frameBytes);
      REFERENCE_TIME s = nextTime_;
      // Output times advance by the samples produced: 1152 samples at 44100 Hz add 1152 *
      // kUnitsPerSecond / 44100.
      nextTime_ += static_cast<REFERENCE_TIME>(got) * kUnitsPerSecond / rate_;
      out->SetTime(&s, &nextTime_);
      out->SetSyncPoint(TRUE);
      hr = output_.Deliver(out);
      out->Release();
      // Any result from downstream other than S_OK, including S_FALSE, stops delivery of this
      // frame.
      if (hr != S_OK) return hr;
      // The loop ends once the resampler holds no more output for another buffer.
      if (swr_get_out_samples(resampler_, 0) <= 0) return S_OK;
    }
  }

  std::vector<AVCodecID> codecs_;
  DecoderOutput output_;
  CodecDecoder decoder_;
  SwrContext* resampler_ = nullptr;
  // These defaults apply until Open records the stream's own values.
  DWORD rate_ = 44100;
  WORD channels_ = 2;
  bool haveTime_ = false;
  REFERENCE_TIME nextTime_ = 0;
};

DecoderOutput::DecoderOutput(AudioDecoder* filter, CCritSec* lock)
    : InlineTransformOutput(filter, lock, L"decoder output"), decoder_(filter) {}

// Only position 0 is offered, and only once the input is connected, since Rate and Channels are
// set by Open.
HRESULT DecoderOutput::GetMediaType(int position, CMediaType* mt) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0 || !InputConnected()) return VFW_S_NO_MORE_ITEMS;
  MakePcmMediaType(decoder_->Rate(), decoder_->Channels(), 16, mt);
  return S_OK;
}

// Accepts exactly the one type GetMediaType builds; anything else gives S_FALSE.
HRESULT DecoderOutput::CheckMediaType(const CMediaType* mt) {
  CMediaType mine;
  if (GetMediaType(0, &mine) != S_OK) return S_FALSE;
  return mine == *mt ? S_OK : S_FALSE;
}

HRESULT DecoderOutput::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
  ALLOCATOR_PROPERTIES want = *props;
  // A tenth of a second of 16-bit PCM per buffer.
  want.cbBuffer = static_cast<LONG>(decoder_->Rate() / 10) * decoder_->Channels() * 2;
  // At least 8 buffers are requested, or more if the downstream pin asked for more.
  want.cBuffers = std::max<LONG>(want.cBuffers, 8);
  return RequestBuffers(allocator, want);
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

// Builds the general decoder with an empty codec list, so it takes any mappable codec; result is
// always set to S_OK.
CUnknown* NewMediaAudioDecoder(REFCLSID clsid, LPCWSTR name, HRESULT* result) {
  *result = S_OK;
  return new AudioDecoder(clsid, name, {});
}

HRESULT CreateMediaAudioDecoder(REFIID iid, void** object) {
  return Make(CLSID_MediaAudioDecoder, L"Media Audio Decoder", {}, iid, object);
}

}  // namespace dshow
