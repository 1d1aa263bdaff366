#pragma once
// Holder of a microphone graph: a name, the graph, its two filters and the graph's volume
// interface. Nothing in the program builds the graph, so the holder stays empty for its life.
#include <string>

struct IGraphBuilder;
struct IBaseFilter;
struct IBasicAudio;

class CSoundMuxer {
 public:
  virtual ~CSoundMuxer() = default;
  // Stops the graph and lets it go; there is none to stop.
  void Stop();

 private:
  std::wstring m_name;
  IGraphBuilder* m_pGraph = nullptr;
  IBaseFilter* m_pSource = nullptr;
  IBaseFilter* m_pRender = nullptr;
  IBasicAudio* m_pBasicAudio = nullptr;
};
