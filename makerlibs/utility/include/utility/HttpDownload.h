#pragma once
// Asynchronous HTTP GET downloads, one worker thread per URL, into a file or a memory buffer,
// with resume of partial files, progress, speed and completion reported to listeners (on the
// worker thread) and, when a notify window is set, as posted messages whose lParam is a heap
// record the receiver takes with win32::TakeRecord. The updater and the main program share this
// downloader.
#include <cstdint>
#include <memory>
#include <string>

#include "win32/Types.h"

inline constexpr UINT kMsgHttpDone = 4445;      // wParam 0, lParam DownloadResult*
inline constexpr UINT kMsgHttpSpeed = 4446;     // wParam bytes per second, lParam DownloadTask*
inline constexpr UINT kMsgHttpProgress = 4447;  // wParam percent, lParam DownloadTask*
inline constexpr UINT kMsgHttpReceived = 4448;  // wParam bytes so far, lParam DownloadTask*

// Result codes.
enum : DWORD {
  kDownloadOk = 0,
  kDownloadConnectFailed = 1,
  kDownloadNotFound = 2,
  kDownloadFileFailed = 3,
  kDownloadNetworkFailed = 4,
  kDownloadBadAnswer = 5,
  kDownloadCancelled = 6,
  kDownloadTimeout = 7,
};

struct DownloadTask {
  std::wstring url;
  std::wstring file;              // empty: the body goes to memory
  std::string* memory = nullptr;  // receives the body; may be null
  DWORD_PTR userValue = 0;
};

struct DownloadResult {
  std::wstring url;
  std::wstring file;
  std::string* memory = nullptr;
  DWORD_PTR userValue = 0;
  DWORD errorCode = 0;
  DWORD speed = 0;  // bytes per second over the whole transfer
  DWORD elapsedMs = 0;
  DWORD received = 0;
};
using HttpDownloadResult = DownloadResult;

// What one task may take at most: past the time it ends with kDownloadTimeout, past the size
// (or announced above it) with kDownloadBadAnswer. A server that drips its answer or never
// ends it is stopped by these, whatever the read time-out.
struct DownloadLimits {
  DWORD totalMs = 0;
  std::uint64_t maxBytes = 0;
};
// By what a task fetches: a reply into memory is small and quick; a file (a song, a setup, a
// package) may be large and slow.
inline constexpr DownloadLimits kReplyLimits{60 * 1000, 16ull << 20};
inline constexpr DownloadLimits kFileLimits{60 * 60 * 1000, 2ull << 30};

// What becomes of a file download's partial file when the task ends unfinished, for whatever
// reason: kept for a later start of the same file to resume (songs, setups), or removed by the
// task itself (answers asked for anew each time); a task that removes it never resumes one.
enum class PartialFile { kKeep, kRemove };

class IHttpDownloadEvent {
 public:
  virtual void OnDownloadComplete(const DownloadResult& result) = 0;
  virtual void OnDownloadSpeed(DWORD bytesPerSecond, const DownloadTask& task) = 0;
  virtual void OnDownloadProgress(DWORD percent, const DownloadTask& task) = 0;
  virtual void OnDownloadData(const char* bytes, DWORD count, const DownloadTask& task) = 0;

 protected:
  ~IHttpDownloadEvent() = default;
};

class CHttpDownload {
 public:
  explicit CHttpDownload(HWND notify = nullptr, int unused = 0);
  ~CHttpDownload();
  CHttpDownload(const CHttpDownload&) = delete;
  CHttpDownload& operator=(const CHttpDownload&) = delete;

  void SetNotifyHwnd(HWND notify);

  // Returns at once; false when the URL is already being downloaded. startPos asks for a
  // Range from there; bufferSize is the size of each read; readTimeoutMs bounds the wait for
  // each read (INFINITE: none). A file download is written to "<file>.part" and renamed to the
  // file only when whole; a partial file of the server's version is resumed, except one cut off
  // at the size limit, which is removed. limits: this task's own, when its totalMs is not 0.
  // partial: whether an unfinished body stays for a later start or goes with the task.
  bool StartDownload(const std::wstring& url, const std::wstring& file, std::string* memory,
                     DWORD_PTR userValue, DWORD startPos = 0, DWORD bufferSize = 2048,
                     DWORD readTimeoutMs = INFINITE, const DownloadLimits& limits = {},
                     PartialFile partial = PartialFile::kKeep);
  // Limits for the tasks started from now on without their own, instead of kReplyLimits and
  // kFileLimits by kind.
  void SetLimits(const DownloadLimits& limits);
  // Ends the task with code 6 and waits (bounded) for its thread.
  void StopDownload(const std::wstring& url);
  // Holds the task between two reads until it is resumed or stopped.
  void PauseDownload(const std::wstring& url);
  void ResumeDownload(const std::wstring& url);
  // Stops every task, also those that listeners start meanwhile; returns when none is left
  // (except a caller's own task).
  void CancelAllDownload();

  // A listener already registered is not added again.
  void AddEventHandler(IHttpDownloadEvent* handler);
  void RemoveEventHandler(IHttpDownloadEvent* handler);

  // Destruction cancels every task. A listener may destroy the downloader from its own call:
  // its task then ends by itself and no listener or window hears from it again.

 private:
  struct Core;
  // Shared with the workers, so that a worker whose downloader went away during one of its
  // calls still finds what it touches.
  std::shared_ptr<Core> core_;
};

// Where the downloader's lines go (level 0 detail to 4 error); null: the process log.
using HttpDownloadLogSink = void (*)(int level, const wchar_t* line);
void SetHttpDownloadLogSink(HttpDownloadLogSink sink);

// Where a file download writes until its body is whole: the file + ".part". Unless its task
// removes it, it stays there when the download ends unfinished, for a later start of the same
// file to resume.
std::wstring PartialDownloadPath(const std::wstring& file);

// The URL as it may be written to a log: without "user:password@".
std::wstring UrlForLog(const std::wstring& url);

// Where the downloader's window messages go; true when posted (the receiver then takes the
// record with win32::TakeRecord), the record freed otherwise.
bool PostHttpNotify(HWND window, UINT message, WPARAM wParam, std::unique_ptr<DownloadTask> record);
bool PostHttpNotify(HWND window, UINT message, WPARAM wParam,
                    std::unique_ptr<DownloadResult> record);
