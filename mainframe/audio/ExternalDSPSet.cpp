/*
 * Wraps the DSP chain for the engine and forwards every processed block to an attached audio
 * gatherer. The constructor fills in the gatherer's PCM format once. Process passes the format
 * along with a block only when the chain converted that block.
 */
#include "ExternalDSPSet.h"

#include "utility/AudioGather.h"

ExternalDSPSet::ExternalDSPSet() : UnknownWith(nullptr) {
  m_gatherFormat.wFormatTag = WAVE_FORMAT_PCM;
  m_gatherFormat.nChannels = DspChain::kGatherChannels;
  m_gatherFormat.nSamplesPerSec = DspChain::kGatherRate;
  // 44100 frames times 4 bytes per frame.
  m_gatherFormat.nAvgBytesPerSec = 176400;
  // Two channels of 2 bytes each.
  m_gatherFormat.nBlockAlign = 4;
  m_gatherFormat.wBitsPerSample = DspChain::kGatherBits;
  m_gatherFormat.cbSize = 0;
}

BOOL ExternalDSPSet::Process(const void* in, int inBytes, void* out, int* outBytes, int sampleRate,
                             int channels, int bitsPerSample, int floatFlag) {
  if (in == nullptr || out == nullptr || outBytes == nullptr || inBytes < 0) return TRUE;
  // The engine's input is writable: the first stages work on it in place.
  const DspChain::HandOff handOff = m_chain.Process(const_cast<void*>(in), inBytes, out, outBytes,
                                                    sampleRate, channels, bitsPerSample, floatFlag);
  // The pointer is read once, so the format and the data go to the same gatherer.
  if (CAudioGather* gather = m_pGather) {
    if (handOff.announce) gather->OnMusicFormat(&m_gatherFormat, kGatherTag);
    gather->OnMusicData(handOff.pcm, handOff.bytes, kGatherTag);
  }
  return TRUE;
}
