#pragma once
// The desktop-player list import: a small modal window with the progress text and a cancel
// button, while a worker reads the player's lists and adds them to the song lists. The worker
// reaches the lists only through synchronous requests to this window, which the UI thread
// performs; the songs show once songlist.db has committed them, as added local files do.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "N8PlayListSource.h"
#include "SongItemInfo.h"
#include "duilib/UIlib.h"
#include "utility/ITimerEvent.h"
#include "utility/Timer.h"

class CMgrSongList;

// Set while an import runs (UI thread only).
extern bool g_bImporting;

// The player's lossless files (".ape", ".fla", ".flac", exact case) stay behind.
bool IsSkippedPlayerFile(const std::wstring& fileName);
// The song record of a player's song for the list: a path with a drive (or an absolute one)
// is a local file; any other is online, cached in the cache folder under its own file name.
SongItemInfo BuildImportedSong(const N8PlayListSong& song, int groupKey,
                               const std::wstring& cacheFolder);

class CImportVLSLTipsWnd : public DuiLib::CWindowWnd, public DuiLib::INotifyUI, public ITimerEvent {
 public:
  enum Status {
    kFound = -1,
    kImported = 0,
    kEmpty = 1,
    kNotFound = 2,
    kCancelled = 3,
    kThreadFailed = 4,
    // The player's database could not be copied into the data folder for want of room.
    kNoRoom = 5,
  };
  static constexpr UINT kFinishedCommand = 30;
  static constexpr UINT_PTR kCloseTimer = 1;
  static constexpr UINT kCloseDelayMs = 1000;
  static constexpr DWORD kStopWaitMs = 10000;
  // The worker's synchronous requests (lParam: the request).
  static constexpr UINT kMsgImportRequest = WM_USER + 0x431;

  // Locates the player; the status says whether it was found.
  explicit CImportVLSLTipsWnd(CMgrSongList* songList);
  ~CImportVLSLTipsWnd() override;

  int GetState() const { return m_nState.load(); }
  const N8PlayListSource& GetSource() const { return m_source; }
  // The worker's thread, while it runs.
  HANDLE GetWorker() const { return m_hThread; }
  HANDLE GetRunEvent() const { return m_hRunEvent; }

  // INotifyUI: "click" on "btnCancel".
  void Notify(DuiLib::TNotifyUI& msg) override;
  // ITimerEvent
  void OnTimer(UINT_PTR timerId) override;
  // Asks before stopping: declined, the import goes on.
  void OnCancel();

 protected:
  const wchar_t* GetWindowClassName() const override { return L"CImportVLSLTipsWnd"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  struct Request;
  static DWORD ImportThreadProc(LPVOID param);
  void RunImport();
  // Waits for the stop or the run event; false when the worker must stop.
  bool WaitToGoOn();
  void StartImport();
  void StopImport();
  // Serves the worker's requests while waiting for its end; false when it still runs.
  bool WaitForWorker(DWORD milliseconds);
  void OnFinished();
  LRESULT Serve(Request& request);
  // The worker's requests, performed on the UI thread.
  void Ask(Request& request);

  CMgrSongList* m_pSongList;
  N8PlayListSource m_source;
  DuiLib::CPaintManagerUI m_pm;
  CTimer m_timer;
  HANDLE m_hThread = nullptr;
  // The window as the import thread knows it, copied before the thread starts: the creating
  // thread still stores m_hWnd after the window's creation message started the import.
  HWND m_hImportWnd = nullptr;
  DWORD m_dwThreadId = 0;
  HANDLE m_hRunEvent = nullptr;
  HANDLE m_hStopEvent = nullptr;
  std::atomic<int> m_nState{kNotFound};
  bool m_bTimerRunning = false;
  // The singer was told that songlist.db did not take all of this import (UI thread only).
  std::shared_ptr<bool> m_told = std::make_shared<bool>(false);
};
