#pragma once
// One effect sound at a time on its own DirectShow playback graph, on the output device the
// user chose; each new sound replaces the previous one. Graph changes happen on the thread that
// made the manager (the UI thread): a request from another thread (the player engine's audio
// thread) is handed over to it and the call returns at once, so the music never waits for a
// graph to be built.
#include <mutex>
#include <string>

#include "WakeWindow.h"
#include "dshow/Interfaces.h"
#include "win32/Sync.h"

class CMgrSoundByFilter {
 public:
  CMgrSoundByFilter();
  ~CMgrSoundByFilter();
  CMgrSoundByFilter(const CMgrSoundByFilter&) = delete;
  CMgrSoundByFilter& operator=(const CMgrSoundByFilter&) = delete;

  long Init();
  // 0 when the graph was connected and started (or, from another thread, when the request was
  // handed to the manager's thread); -36 on failure.
  long Play(const std::wstring& device, const std::wstring& file);
  // Both also drop a sound handed over from another thread and not yet played.
  void Stop();
  void ReleaseGraph();

  // The Windows major version the connection path depends on (the kernel's major by default).
  static void SetOsMajorVersionForTesting(DWORD major);

 private:
  long PlayNow(const std::wstring& device, const std::wstring& file);
  long GetAudioDestPin(const std::wstring& device, IPin** pin);
  long InsertMpegSplitter(IPin* sourceOut, IPin** splitterOut);
  HRESULT GetPinByMediaType(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin, bool video);
  void PlayPending();
  void DropPending();
  void TearDown();

  IGraphBuilder* m_pGraph = nullptr;
  IBaseFilter* m_pSource = nullptr;
  IBaseFilter* m_pSplitter = nullptr;
  IBaseFilter* m_pRenderer = nullptr;
  CRITICAL_SECTION m_lock;

  // Requests from other threads wait here for the manager's thread; the newest request wins,
  // whichever thread made it.
  DWORD m_ownerThread;
  std::mutex m_pendingLock;
  bool m_hasPending = false;
  std::wstring m_pendingDevice;
  std::wstring m_pendingFile;
  // Hands a request over to the manager's thread; a request still on its way when the manager
  // goes is dropped.
  CWakeWindow m_wake{[this] { PlayPending(); }};
};
