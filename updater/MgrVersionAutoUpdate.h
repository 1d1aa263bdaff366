#pragma once
// The update manager: the full setup and the add-on setup the version answer offered, their
// quiet (suggested) or shown (forced) downloads, and the launch of the full setup.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "VersionInfoIni.h"
#include "WndDownloadForceUpdate.h"
#include "utility/HttpDownload.h"
#include "win32/Handle.h"

// What travels with each download as its user value.
enum AutoUpdateKind : DWORD { kFullSetupSuggested = 1, kFullSetupForced = 2, kAddOnSetup = 3 };
// Added to a kind: the download of that setup's signature ("<setup>.sig"), which follows it.
inline constexpr DWORD kSignatureOf = 0x100;

// Read time-outs of a chain's downloads, the chained full setup included.
struct AutoUpdateTimeouts {
  DWORD suggestReadMs = 60000;
  DWORD forceReadMs = 240000;
};

// "CvtbThirdPartySetup%d.%d.%d.%d.exe" from a packed add-on version (the last part keeps only
// 8 bits of the revision).
std::wstring AddOnSetupName(DWORD packedVersion);

class CMgrVersionAutoUpdate : public IHttpDownloadEvent {
 public:
  // Reads the offer from the version-information file once. Setups are downloaded into a
  // private folder inside the data folder and copied into the data folder when whole.
  explicit CMgrVersionAutoUpdate(VersionInfoIni info = VersionInfoIni(),
                                 std::wstring dataFolder = std::wstring(),
                                 AutoUpdateTimeouts timeouts = AutoUpdateTimeouts());
  ~CMgrVersionAutoUpdate();
  CMgrVersionAutoUpdate(const CMgrVersionAutoUpdate&) = delete;
  CMgrVersionAutoUpdate& operator=(const CMgrVersionAutoUpdate&) = delete;

  // A file of that name in the data folder with the offered version and size.
  bool IsFullSetupReady() const;
  bool IsThirdPartySetupReady() const;
  const std::wstring& GetFullSetupName() const { return m_fullName; }
  const std::wstring& GetFullSetupUrl() const { return m_fullUrl; }
  const std::wstring& GetThirdPartySetupUrl() const { return m_addOnUrl; }
  const std::wstring& GetDataFolder() const { return m_dataFolder; }
  const VersionInfoIni& GetVersionInfo() const { return m_info; }

  // The quiet chain: add-on (when offered and not ready), then the full setup; ends by setting
  // the background-download event.
  void StartSuggestDownload();
  // The shown chain: the progress window, add-on (when offered), then the full setup, which
  // is launched with "update".
  void StartForceDownload();
  // Null until a suggested download started.
  HANDLE GetBackgroundEvent() const { return m_background; }
  CWndDownloadForceUpdate& GetForceWindow() { return m_window; }

  // On the download under way, for the progress window. A stop asked for here ends the chain
  // without reporting a failure.
  void PauseDownload();
  void ResumeDownload();
  void StopDownload();

  // Starts the full setup from the data folder when it is still the offered one and the
  // maker's signature beside it holds; the result of the shell (above 32: started), or 0 when
  // the file failed its checks and was not started (a badly signed one is deleted).
  intptr_t LaunchFullSetup(const wchar_t* parameters);
  // True once a setup was deleted for a missing or bad signature.
  bool SetupRejected() const { return m_rejected; }

  void OnDownloadComplete(const DownloadResult& result) override;
  void OnDownloadSpeed(DWORD, const DownloadTask&) override {}
  void OnDownloadProgress(DWORD percent, const DownloadTask& task) override;
  void OnDownloadData(const char*, DWORD, const DownloadTask&) override {}

 private:
  bool IsSetupReady(const std::wstring& name, DWORD version, DWORD size) const;
  void Download(DWORD kind, const std::wstring& url, const std::wstring& name, DWORD timeoutMs);
  // Deletes a setup (and its signature) that failed the signature check, and says so.
  void RejectSetup(const std::wstring& setup);
  bool CopyIntoDataFolder(const DownloadResult& result, const std::wstring& name) const;
  void PostToWindow(UINT message, WPARAM wParam);
  std::wstring CurrentUrl();

  VersionInfoIni m_info;
  std::wstring m_dataFolder;
  std::wstring m_fullName;
  std::wstring m_addOnName;
  std::wstring m_fullUrl;
  std::wstring m_addOnUrl;
  DWORD m_fullSize = 0;
  DWORD m_addOnSize = 0;
  DWORD m_bufferSize = 2048;
  DWORD m_fullVersion = 0;
  DWORD m_addOnVersion = 0;
  AutoUpdateTimeouts m_timeouts;
  DWORD m_readTimeoutMs = 0;
  std::atomic<bool> m_forced{false};
  std::atomic<bool> m_addOnFirst{false};
  std::atomic<bool> m_stopAsked{false};
  std::atomic<bool> m_rejected{false};
  std::mutex m_urlLock;
  std::wstring m_currentUrl;
  HANDLE m_background = nullptr;
  CWndDownloadForceUpdate m_window;
  std::atomic<HWND> m_windowHandle{nullptr};
  // Last, so that it goes first: no worker calls back into a half-destroyed manager.
  std::unique_ptr<CHttpDownload> m_download;
};

// The one manager of the process, made on first use.
CMgrVersionAutoUpdate* GetAutoUpdate();
// Destroys it (its downloads end first); the updater does this before closing its log.
void ReleaseAutoUpdate();
