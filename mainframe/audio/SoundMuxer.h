#pragma once
// Holder of a microphone graph: a name, the graph, its two filters and the graph's volume
// interface. Nothing in the program builds the graph, so the holder stays empty for its life;
// its stop and volume keep the graph's rules for when one is given to it.
#include <string>

#include "dshow/Interfaces.h"

class CSoundMuxer {
 public:
  virtual ~CSoundMuxer() = default;
  // Stops the graph, takes its two filters out with everything downstream of them, and lets
  // the filters and the graph go.
  void Stop();
  // Microphone volume 0..100 to the graph's volume, -10000 (silent) to 0 (full); nothing
  // without a graph.
  void SetVolume(int volume);

 private:
  std::wstring m_name;
  IGraphBuilder* m_pGraph = nullptr;
  IBaseFilter* m_pSource = nullptr;
  IBaseFilter* m_pRender = nullptr;
  IBasicAudio* m_pBasicAudio = nullptr;
};
