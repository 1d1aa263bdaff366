/*
 * Stops and releases a held filter graph, and maps a 0..100 volume onto its audio interface; both
 * do nothing while no graph or interface is held.
 */
#include "SoundMuxer.h"

#include "GraphUtils.h"

void CSoundMuxer::Stop() {
  if (m_pGraph == nullptr) return;
  IMediaControl* control = nullptr;
  if (SUCCEEDED(m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)))) {
    control->Stop();
    control->Release();
  }
  // Filters are removed only after the graph has been stopped.
  for (IBaseFilter** filter : {&m_pSource, &m_pRender}) {
    if (*filter == nullptr) continue;
    RemoveDownstreamFilters(m_pGraph, *filter);
    m_pGraph->RemoveFilter(*filter);
    (*filter)->Release();
    *filter = nullptr;
  }
  if (m_pBasicAudio) m_pBasicAudio->Release();
  m_pBasicAudio = nullptr;
  m_pGraph->Release();
  m_pGraph = nullptr;
}

void CSoundMuxer::SetVolume(int volume) {
  // Example: 50 gives (50 - 100) * 100 = -5000.
  if (m_pBasicAudio) m_pBasicAudio->put_Volume((volume - 100L) * 100L);
}
