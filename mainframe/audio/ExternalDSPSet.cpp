#include "ExternalDSPSet.h"

#include <algorithm>
#include <cstring>

#include "utility/AudioGather.h"

ExternalDSPSet::ExternalDSPSet() : UnknownWith(nullptr) {
  m_gatherFormat.wFormatTag = WAVE_FORMAT_PCM;
  m_gatherFormat.nChannels = 2;
  m_gatherFormat.nSamplesPerSec = 44100;
  m_gatherFormat.nAvgBytesPerSec = 176400;
  m_gatherFormat.nBlockAlign = 4;
  m_gatherFormat.wBitsPerSample = 16;
  m_gatherFormat.cbSize = 0;
}

BOOL ExternalDSPSet::Process(const void* in, int inBytes, void* out, int* outBytes, int sampleRate,
                             int channels, int bitsPerSample, int) {
  if (in == nullptr || out == nullptr || outBytes == nullptr || inBytes < 0) return TRUE;
  // Without a stage that writes `out`, the block passes as it is.
  const int bytes = std::min(inBytes, std::max(*outBytes, 0));
  std::memmove(out, in, static_cast<size_t>(bytes));
  *outBytes = bytes;
  if (CAudioGather* gather = m_pGather) {
    if (channels != m_gatherFormat.nChannels || bitsPerSample != m_gatherFormat.wBitsPerSample ||
        sampleRate != static_cast<int>(m_gatherFormat.nSamplesPerSec))
      gather->OnMusicFormat(&m_gatherFormat, kGatherTag);
    gather->OnMusicData(out, *outBytes, kGatherTag);
  }
  return TRUE;
}
