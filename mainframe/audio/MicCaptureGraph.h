#pragma once
// The audio tests' graphs: a microphone captured into a PCM sink, and a wave file played on an
// output device while its PCM goes to a sink too.
#include <string>

#include "AudioTestInterfaces.h"

class CMicCaptureGraph {
 public:
  CMicCaptureGraph();
  ~CMicCaptureGraph();
  CMicCaptureGraph(const CMicCaptureGraph&) = delete;
  CMicCaptureGraph& operator=(const CMicCaptureGraph&) = delete;

  bool Start(const std::wstring& device, IWaveDataReceiver* sink, int source);
  void Stop();

 private:
  bool Init();

  IGraphBuilder* m_graph = nullptr;
  ICaptureGraphBuilder2* m_builder = nullptr;
  IMediaControl* m_control = nullptr;
  IBaseFilter* m_receiver = nullptr;
};

class CWaveFilePlayerWithDynamicVolume : public IWaveDataReceiver {
 public:
  CWaveFilePlayerWithDynamicVolume();
  virtual ~CWaveFilePlayerWithDynamicVolume();
  CWaveFilePlayerWithDynamicVolume(const CWaveFilePlayerWithDynamicVolume&) = delete;
  CWaveFilePlayerWithDynamicVolume& operator=(const CWaveFilePlayerWithDynamicVolume&) = delete;

  void OnWaveData(short*, int, const WAVEFORMATEX*, int) override {}
  bool PlayFile(const std::wstring& file, const std::wstring& device, IWaveDataReceiver* sink,
                int source);
  void Stop();

 private:
  bool Init();

  IGraphBuilder* m_graph = nullptr;
  ICaptureGraphBuilder2* m_builder = nullptr;
  IMediaControl* m_control = nullptr;
  IBaseFilter* m_receiver = nullptr;
  IBaseFilter* m_source = nullptr;
  IBaseFilter* m_parser = nullptr;
  IBaseFilter* m_tee = nullptr;
  IBaseFilter* m_renderer = nullptr;
};
