#pragma once
// The program's processing inside the player engine, called once per decoded block on the
// engine's thread. The stage switches are written by the UI thread and read once per block.
// The stages (vocal removal, effect mix, pitch) plug in here; every processed block goes on
// to the audio gatherer in the format it is announced with.
#include <atomic>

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

  std::atomic<bool> m_bVocalRemove{false};
  std::atomic<bool> m_bSoundMix{false};
  std::atomic<bool> m_bSoundPitch{false};
  std::atomic<float> m_pitch{1.0f};

 private:
  WAVEFORMATEX m_gatherFormat;
  std::atomic<CAudioGather*> m_pGather{nullptr};
};
