#pragma once
// The version check the about window asks for while the program runs: the same request as the
// updater's, the answer stored in the shared version-information file, and the verdict posted
// to the window that asked (kMsgMainCommand, code 29). The three update windows show it.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "MainCommandMessage.h"
#include "VersionInfoIni.h"
#include "utility/HttpDownload.h"
#include "win32/Types.h"

inline constexpr WPARAM kCmdVersionChecked = 29;

// Verdicts: the three the Parts know, and a failed check (no answer, or none the service could
// have meant), after which nothing was stored.
enum VersionVerdict : int {
  kVersionNoUpdate = 0,
  kVersionSuggested = 1,
  kVersionRequired = 2,
  kVersionCheckFailed = 3,
};

// option.ini [service] "VersionHost" in the data folder, ending with "/" (the updater's key).
std::wstring VersionServiceHost();

class CMgrVersionUpdate : public IHttpDownloadEvent {
 public:
  CMgrVersionUpdate();
  // A given service address (ending with "/") and file, for tests.
  CMgrVersionUpdate(std::wstring serviceBase, VersionInfoIni info);
  ~CMgrVersionUpdate();
  CMgrVersionUpdate(const CMgrVersionUpdate&) = delete;
  CMgrVersionUpdate& operator=(const CMgrVersionUpdate&) = delete;

  void Init();
  // Sends the request; while one runs, only the window to tell is replaced.
  void CheckVersion(HWND notify);

  void OnDownloadComplete(const DownloadResult& result) override;
  void OnDownloadSpeed(DWORD, const DownloadTask&) override {}
  void OnDownloadProgress(DWORD, const DownloadTask&) override {}
  void OnDownloadData(const char*, DWORD, const DownloadTask&) override {}

  // Stores the reply's "data" members; false when it is not JSON or has no "data".
  bool StoreVersionReply(const std::string& reply) const;
  bool HasNoNewVersion() const;
  bool IsSuggestedUpdateType() const;
  // Shown 2 whole days ago or less (or in the future).
  bool IsUpdateSuggestedRecently() const;
  bool IsUpdateSuggestedRecently(std::int64_t now) const;
  const VersionInfoIni& Info() const { return m_info; }

 private:
  int Verdict() const;

  CHttpDownload m_download;
  std::string m_reply;  // written by the request's thread while it runs
  std::atomic<HWND> m_notify{nullptr};
  std::atomic<bool> m_running{false};
  std::wstring m_serviceBase;
  VersionInfoIni m_info;
  bool m_listening = false;
};

// The update windows, each created owned by the owner, run modally and deleted.
void ShowNoUpdateWindow(HWND owner, const VersionInfoIni& info = VersionInfoIni());
void ShowSuggestUpdateWindow(HWND owner, const VersionInfoIni& info = VersionInfoIni());
void ShowForceUpdateWindow(HWND owner, bool quitOnClose,
                           const VersionInfoIni& info = VersionInfoIni());
