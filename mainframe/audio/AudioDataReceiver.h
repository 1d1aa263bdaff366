#pragma once
// A renderer that takes 44100 Hz stereo 16-bit PCM and hands every block to a sink.
#include "AudioTestInterfaces.h"
#include "dshow/MediaType.h"
#include "dshow/Renderer.h"

class CAudioDataReceiver : public CBaseRenderer {
 public:
  CAudioDataReceiver(LPCWSTR name, HRESULT* result);
  ~CAudioDataReceiver() override;
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT DoRenderSample(IMediaSample* sample) override;
  // The sink is not owned and may be null.
  void SetWaveDataReceiver(IWaveDataReceiver* sink, int source);

 private:
  CMediaType m_mt;
  IWaveDataReceiver* m_sink = nullptr;
  int m_source = 0;
};

// Makes a receiver and returns its filter with one reference (null on failure).
IBaseFilter* CreateAudioDataReceiver(LPCWSTR name, IWaveDataReceiver* sink, int source);
