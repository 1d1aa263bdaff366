#pragma once
// The version request before the main program starts: asks the version service, stores its
// whole answer in the version-information file and tells the start-up whether no update, a
// suggested or a forced update applies.
#include <atomic>
#include <string>

#include "VersionInfoIni.h"
#include "utility/HttpDownload.h"
#include "win32/Handle.h"

enum VersionCheckResult : int { kNoUpdate = 0, kSuggestUpdate = 1, kForceUpdate = 2 };

// An answer later than this counts as none (it is still stored when it comes).
inline constexpr DWORD kVersionAnswerWaitMs = 5000;

// ((major & 0xFF) * 256 + (minor & 0xFF)) * 65536 + ((build * 4096 + revision) & 0xFFFF) from
// a version resource's two words.
DWORD PackVersion(DWORD versionMS, DWORD versionLS);
// The packed version of a file's version resource; 0 when it has none.
DWORD GetFilePackedVersion(const std::wstring& path);
// The packed version of "CorvaneTembra.exe" in the updater's own folder.
DWORD GetMainProgramVersion();

class CMgrVersionOnlineCheck : public IHttpDownloadEvent {
 public:
  CMgrVersionOnlineCheck(CHttpDownload& download, std::wstring serviceBase,
                         VersionInfoIni info = VersionInfoIni());
  ~CMgrVersionOnlineCheck();
  CMgrVersionOnlineCheck(const CMgrVersionOnlineCheck&) = delete;
  CMgrVersionOnlineCheck& operator=(const CMgrVersionOnlineCheck&) = delete;

  // Sends the request and waits for the answer at most kVersionAnswerWaitMs. The downloader
  // must go before this object, since a late answer still arrives here.
  int Check();

  void OnDownloadComplete(const DownloadResult& result) override;
  void OnDownloadSpeed(DWORD, const DownloadTask&) override {}
  void OnDownloadProgress(DWORD, const DownloadTask&) override {}
  void OnDownloadData(const char*, DWORD, const DownloadTask&) override {}

 private:
  CHttpDownload& m_download;
  std::wstring m_serviceBase;
  VersionInfoIni m_info;
  std::string m_reply;  // filled by the download's worker
  HANDLE m_event = nullptr;
  std::atomic<int> m_result{kNoUpdate};
};
