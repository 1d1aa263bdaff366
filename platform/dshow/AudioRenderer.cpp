// The audio renderer: PCM to an output of the sound-device layer. The device paces the stream
// (Write blocks while its buffer is full), so samples are drawn as they come and the end of
// stream waits until the device has played everything.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "DeviceFilters.h"
#include "dshow/Renderer.h"
#include "dsound/PcmStream.h"
#include "win32/Debug.h"
#include "win32/Strings.h"

namespace dshow {
namespace {

// Draws each sample as it arrives and lets the device's blocking Write set the pace. IBasicAudio
// volume is applied in software.
class AudioRenderer final : public CBaseRenderer, public NoDispatch<IBasicAudio> {
 public:
  AudioRenderer(const dsound::SoundDevice& device, HRESULT* result)
      : CBaseRenderer(CLSID_DSoundRender, L"Audio Renderer", nullptr, result), device_(device) {}
  // Stop aborts any blocked device call before the base stops the renderer.
  ~AudioRenderer() override { Stop(); }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IBasicAudio) return GetInterface(static_cast<IBasicAudio*>(this), object);
    return CBaseRenderer::NonDelegatingQueryInterface(iid, object);
  }

  // Accepts integer PCM with at least one channel, which the sound layer calls valid and whose
  // block size is one frame.
  HRESULT CheckMediaType(const CMediaType* mt) override {
    if (mt->majortype != MEDIATYPE_Audio || mt->subtype != MEDIASUBTYPE_PCM) return E_INVALIDARG;
    const WAVEFORMATEX* wf = WaveFormatOf(mt);
    if (wf == nullptr || wf->wFormatTag != WAVE_FORMAT_PCM || wf->nChannels == 0)
      return E_INVALIDARG;
    const dsound::PcmFormat format = FormatOf(*wf);
    if (!dsound::CheckPcmFormat(format).empty()) return E_INVALIDARG;
    if (wf->nBlockAlign != dsound::FrameBytes(format)) return E_INVALIDARG;
    return S_OK;
  }

  // Called only after CheckMediaType has accepted the type, so WaveFormatOf is not null here.
  HRESULT SetMediaType(const CMediaType* mt) override {
    format_ = FormatOf(*WaveFormatOf(mt));
    return S_OK;
  }

  // The output opens paused and Run starts it, so nothing plays while the graph is only paused.
  HRESULT OnStartStreaming() override {
    std::string error;
    std::shared_ptr<dsound::PcmOutput> output = dsound::OpenPcmOutput(device_, format_, &error);
    if (!output) {
      OutputDebugStringA(
          ("audio renderer: cannot open " + win32::ToUtf8(device_.name) + ": " + error + "\n")
              .c_str());
      return E_FAIL;
    }
    output->SetPaused(true);
    std::lock_guard<std::mutex> hold(outputLock_);
    output_ = std::move(output);
    return S_OK;
  }

  HRESULT OnStopStreaming() override {
    std::lock_guard<std::mutex> hold(outputLock_);
    output_.reset();
    return S_OK;
  }

  HRESULT Stop() override {
    // A Write or Drain blocked in the device must return before the base waits for it.
    {
      std::lock_guard<std::mutex> hold(outputLock_);
      if (output_) output_->Abort();
    }
    return CBaseRenderer::Stop();
  }

  // The base state change comes first, and the device then follows it.
  HRESULT Pause() override {
    const HRESULT hr = CBaseRenderer::Pause();
    std::lock_guard<std::mutex> hold(outputLock_);
    if (output_) output_->SetPaused(true);
    return hr;
  }

  HRESULT Run(REFERENCE_TIME start) override {
    const HRESULT hr = CBaseRenderer::Run(start);
    std::lock_guard<std::mutex> hold(outputLock_);
    // Playback starts only after the base has entered the run state.
    if (output_) output_->SetPaused(false);
    return hr;
  }

  HRESULT BeginFlush() override {
    {
      std::lock_guard<std::mutex> hold(outputLock_);
      if (output_) output_->Abort();
    }
    return CBaseRenderer::BeginFlush();
  }

  HRESULT EndFlush() override {
    // The aborted stream is replaced by a fresh one for the samples after the flush.
    {
      std::lock_guard<std::mutex> hold(outputLock_);
      // Only a renderer that was streaming gets a new output. The new output stays paused unless
      // the graph is running.
      if (output_) {
        output_ = dsound::OpenPcmOutput(device_, format_);
        if (output_) output_->SetPaused(m_State != State_Running);
      }
    }
    return CBaseRenderer::EndFlush();
  }

  // Every sample is due at once; timing comes from the device blocking in Write.
  HRESULT ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) override {
    return S_OK;
  }

  HRESULT DoRenderSample(IMediaSample* sample) override {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const long length = sample->GetActualDataLength();
    if (data == nullptr || length <= 0) return S_OK;
    const BYTE* out = data;
    const long volume = volume_.load();
    // Volume below 0 dB is applied only to 16-bit samples. It is applied to a copy in scratch_, so
    // the upstream buffer is left unchanged; other sample sizes play at full level.
    if (volume < 0 && format_.bitsPerSample == 16) {
      scratch_.assign(data, data + length);
      ApplyVolume(scratch_.data(), static_cast<size_t>(length), volume);
      out = scratch_.data();
    }
    std::shared_ptr<dsound::PcmOutput> output;
    {
      std::lock_guard<std::mutex> hold(outputLock_);
      output = output_;
    }
    // A failed Write, for example after Abort, is returned as S_FALSE.
    if (output != nullptr && !output->Write(out, static_cast<size_t>(length))) return S_FALSE;
    return S_OK;
  }

  // Blocks until the device has played everything written, then reports whether the renderer
  // should carry on rather than stop.
  bool WaitForEndOfStream() override {
    std::shared_ptr<dsound::PcmOutput> output;
    {
      std::lock_guard<std::mutex> hold(outputLock_);
      output = output_;
    }
    if (output != nullptr) output->Drain();
    return !ShouldStop();
  }

  // IBasicAudio
  HRESULT put_Volume(long volume) override {
    // Volume is in hundredths of a decibel, from -10000 (silent) to 0 (unchanged).
    if (volume < -10000 || volume > 0) return E_INVALIDARG;
    volume_ = volume;
    return S_OK;
  }
  HRESULT get_Volume(long* volume) override {
    if (volume == nullptr) return E_POINTER;
    *volume = volume_;
    return S_OK;
  }
  // Balance is checked for range but never stored, and it always reads back as 0.
  HRESULT put_Balance(long balance) override {
    return balance < -10000 || balance > 10000 ? E_INVALIDARG : S_OK;
  }
  HRESULT get_Balance(long* balance) override {
    if (balance == nullptr) return E_POINTER;
    *balance = 0;
    return S_OK;
  }

 private:
  static dsound::PcmFormat FormatOf(const WAVEFORMATEX& wf) {
    return {static_cast<int>(wf.nSamplesPerSec), wf.nChannels, wf.wBitsPerSample};
  }

  // Hundredths of a decibel to a linear gain on 16-bit samples.
  static void ApplyVolume(BYTE* data, size_t bytes, long volume) {
    // gain = 10^(volume / 2000): -2000 gives 0.1 and -600 gives about 0.5, while -10000 and below
    // mute.
    const double gain = volume <= -10000 ? 0.0 : std::pow(10.0, volume / 2000.0);
    // Samples are 2 bytes each, and a trailing odd byte is left alone; memcpy avoids unaligned
    // 16-bit access.
    for (size_t i = 0; i + 1 < bytes; i += 2) {
      int16_t s;
      std::memcpy(&s, data + i, 2);
      s = static_cast<int16_t>(std::lround(s * gain));
      std::memcpy(data + i, &s, 2);
    }
  }

  dsound::SoundDevice device_;
  dsound::PcmFormat format_;
  std::mutex outputLock_;
  // Shared with a streaming call under way, so a stop never frees it beneath a Write.
  std::shared_ptr<dsound::PcmOutput> output_;
  std::atomic<long> volume_{0};
  std::vector<BYTE> scratch_;
};

}  // namespace

// An unknown device name falls back to the default output device.
HRESULT CreateAudioRenderer(const std::wstring& deviceName, IBaseFilter** filter) {
  if (filter == nullptr) return E_POINTER;
  *filter = nullptr;
  dsound::SoundDevice device;
  if (!dsound::FindRenderDevice(deviceName, &device)) device = dsound::DefaultRenderDevice();
  HRESULT made = S_OK;
  const HRESULT hr =
      CreateObject<AudioRenderer>(IID_IBaseFilter, reinterpret_cast<void**>(filter), device, &made);
  return FAILED(made) ? made : hr;
}

}  // namespace dshow
