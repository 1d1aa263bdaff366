/*
 * Accepts only the recorder's PCM media type, measures each block's level for the debugger output,
 * and passes the raw block to an optional sink together with its source tag.
 * CreateAudioDataReceiver builds one and returns it as a filter.
 */
#include "AudioDataReceiver.h"

#include <cstdio>

#include "StreamRecorder.h"
#include "tools/Tools.h"
#include "utility/Devices.h"
#include "utility/Volume.h"
#include "win32/Debug.h"

CAudioDataReceiver::CAudioDataReceiver(LPCWSTR name, HRESULT* result)
    : CBaseRenderer(kAudioReceiverClsid, name, nullptr, result) {}

CAudioDataReceiver::~CAudioDataReceiver() = default;

void CAudioDataReceiver::SetWaveDataReceiver(IWaveDataReceiver* sink, int source) {
  m_sink = sink;
  m_source = source;
}

HRESULT CAudioDataReceiver::CheckMediaType(const CMediaType* mt) {
  const std::string description = dbgMediaType2String(mt, "adr");
  // A refused type leaves m_mt as it was, so the last accepted type is the one DoRenderSample
  // reads.
  if (!IsRecorderPcmType(mt)) return E_FAIL;
  m_mt = *mt;
  Log(LOG_INFO, "matchedmt for audio:%s\n", description.c_str());
  return S_OK;
}

HRESULT CAudioDataReceiver::DoRenderSample(IMediaSample* sample) {
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || data == nullptr) return S_OK;
  const int length = static_cast<int>(sample->GetActualDataLength());
  const WAVEFORMATEX* wf = GetWaveFormatFromMT(&m_mt);
  // Under 8 bits the divisor below would be zero. Such samples, and samples without a buffer, are
  // dropped but still answered with S_OK.
  if (wf == nullptr || wf->wBitsPerSample < 8) return S_OK;
  const int bytesPerSample = wf->wBitsPerSample / 8;
  // The count covers every channel: 4096 bytes of 16-bit stereo give 4096 / 2 = 2048 values.
  const int level = UpdateVolume(data, length / bytesPerSample, bytesPerSample, wf->nChannels);
  char line[32];
  std::snprintf(line, sizeof line, "adr vol:%d\n", level);
  OutputDebugStringA(line);
  if (m_sink != nullptr) m_sink->OnWaveData(reinterpret_cast<short*>(data), length, wf, m_source);
  return S_OK;
}

IBaseFilter* CreateAudioDataReceiver(LPCWSTR name, IWaveDataReceiver* sink, int source) {
  HRESULT hr = S_OK;
  auto* receiver = new CAudioDataReceiver(name, &hr);
  receiver->SetWaveDataReceiver(sink, source);
  IBaseFilter* filter = nullptr;
  // The extra reference keeps the count above zero while the interface is queried. The release
  // then leaves the returned filter holding the only reference.
  receiver->NonDelegatingAddRef();
  receiver->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
  receiver->NonDelegatingRelease();
  if (FAILED(hr) && filter != nullptr) {
    filter->Release();
    filter = nullptr;
  }
  return filter;
}
