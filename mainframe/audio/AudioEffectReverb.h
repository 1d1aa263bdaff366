#pragma once
// The audio engine's reverb holder: owns the one effect engine, configures it for 44100 Hz
// stereo and applies the reverb mode the user picks. Choosing a mode changes settings only.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct ReverbEngine;

class CAudioEffectReverb {
 public:
  static constexpr long kErrEngineNotCreated = -33;
  static constexpr long kErrSampleRateRefused = -34;
  static constexpr long kErrChannelsRefused = -35;

  CAudioEffectReverb();
  virtual ~CAudioEffectReverb();
  CAudioEffectReverb(const CAudioEffectReverb&) = delete;
  CAudioEffectReverb& operator=(const CAudioEffectReverb&) = delete;

  // Mode list, engine, 44100 Hz, stereo, stage settings; 0 or a negative code.
  long Init();
  // Index into the mode list; entry 0 turns the reverb off. Unknown or current: nothing.
  void ChangeMode(const int& index);
  void GetModeList(std::vector<std::wstring>& names);
  // Destroys the engine.
  void Release();

  bool IsEnabled() const { return m_bEnabled; }
  int CurrentPreset() const { return m_nCurrentPreset; }
  ReverbEngine* Engine() const { return m_pEngine; }

 private:
  void BuildModeList();
  void Configure();

  ReverbEngine* m_pEngine = nullptr;
  std::vector<std::pair<std::wstring, int>> m_modes;
  std::mutex m_listLock;
  std::mutex m_engineLock;
  bool m_bEnabled = false;
  int m_nCurrentPreset = -1;
};
