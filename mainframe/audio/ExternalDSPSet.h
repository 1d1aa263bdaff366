#pragma once
// The program's processing inside the player engine, called once per decoded block on the
// engine's thread: the DSP chain (vocal removal, effect mix, pitch), whose switches the UI
// thread flips, then the audio gatherer, which always gets 44100 Hz stereo 16-bit.
#include <atomic>

#include "DspChain.h"
#include "VelnorUnknown.h"
#include "dshow/Types.h"
#include "vlplayer/VLPlayer.h"

class CAudioGather;

class ExternalDSPSet final : public velnor::UnknownWith<IExternalDSPSet> {
 public:
  static constexpr int kGatherTag = 6881;

  ExternalDSPSet();

  BOOL Prepare() override { return TRUE; }
  // Leaves the processed block in `out` (whose room *outBytes gives on entry) and its length
  // in *outBytes, then hands it to the gatherer.
  BOOL Process(const void* in, int inBytes, void* out, int* outBytes, int sampleRate, int channels,
               int bitsPerSample, int floatFlag) override;

  void SetGather(CAudioGather* gather) { m_pGather = gather; }
  DspChain& Chain() { return m_chain; }

 private:
  DspChain m_chain;
  WAVEFORMATEX m_gatherFormat;
  std::atomic<CAudioGather*> m_pGather{nullptr};
};
