#include "SoundMuxer.h"

void CSoundMuxer::Stop() {
  m_pGraph = nullptr;
  m_pSource = m_pRender = nullptr;
  m_pBasicAudio = nullptr;
}
