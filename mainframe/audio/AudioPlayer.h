#pragma once
// The binding of the player engine library: loads it from the program folder, creates its
// player with the program's event sink, installs the program's DSP set, reads the engine's
// output devices and opens songs as streams the program implements. UI thread only; the
// engine calls the sink, the DSP set and the streams on its own threads.
#include <atomic>
#include <string>
#include <vector>

#include "IAudioManagerEvent.h"
#include "vlplayer/VLPlayer.h"
#include "win32/Types.h"

class CAudioGather;
class ExternalDSPSet;
class PlaybackEventSink;

// Seeking is allowed while non-zero: every song start sets it, the play-while-download thread
// clears it for a server that cannot answer ranges.
extern std::atomic<int> g_bSeekAllowed;

class CAudioPlayer {
 public:
  explicit CAudioPlayer(IAudioManagerEvent* const& event);
  virtual ~CAudioPlayer();
  CAudioPlayer(const CAudioPlayer&) = delete;
  CAudioPlayer& operator=(const CAudioPlayer&) = delete;

  // 0, or -5 (no library), -6 (no "CreatePlayer2"), -7 (no player), -8 (no DSP host), -9 (no
  // device control); a failure leaves nothing loaded.
  long Start(IAudioManagerEvent* const& event);
  // Stops and lets go of the engine, frees the library and leaves COM.
  void Release();

  long PlayFile(const std::wstring& path, int& playId);
  long PlayUrl(const std::wstring& url, const std::wstring& backupUrl,
               const std::wstring& bufferFile, int& playId);
  long Pause();
  long Resume();
  long Stop();
  void Seek(const int64_t& position);
  void SetVolume(const int& volume);
  bool SetMute(const bool& mute);
  void FlushPending();
  long GetDeviceList(std::vector<std::wstring>& names);
  long SetOutput(const int& index, bool directSoundFirst);

  bool HasEngine() const { return m_pPlayer != nullptr; }
  bool IsPlaying() const { return m_bPlaying; }
  void SetPlaying(bool playing) { m_bPlaying = playing; }
  ExternalDSPSet* DspSet() const { return m_pDspSet; }

 private:
  void ReleaseEngine();
  void EnumDevices();

  HMODULE m_hModule = nullptr;
  CreatePlayer2Fn m_pfnCreate = nullptr;
  IEnginePlayer* m_pPlayer = nullptr;
  IEngineDeviceControl* m_pDeviceControl = nullptr;
  PlaybackEventSink* m_pSink = nullptr;
  ExternalDSPSet* m_pDspSet = nullptr;  // one reference held while the engine has it
  int m_nPlayCounter = 0;
  IAudioManagerEvent* m_pEvent = nullptr;
  std::vector<std::wstring> m_deviceNames;
  std::atomic<bool> m_bPlaying{false};
  CAudioGather* m_pGather = nullptr;
  bool m_bComEntered = false;
};
