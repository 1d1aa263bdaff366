#pragma once
// The play-while-download thread: one thread per process downloads the song the engine reads
// through a CHttpStream into the shared buffer. Other threads post commands into one slot
// (start a pass at a position, stop, leave) and close the network handles to end a blocked
// open or read; the thread runs one command at a time. A complete song goes to the caller's
// buffer file, a song whose end came but not its beginning to the partial pair (".tmp" and its
// ".inf" holding the 8-byte valid start), so a later play needs less of the network.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "HttpStreamBuffer.h"
#include "IAudioManagerEvent.h"
#include "win32/Handle.h"
#include "wininet/WinInet.h"

class CHttpStream;

struct HttpPlayDownloadOptions {
  int64_t maxSongBytes = CHttpStreamBuffer::kDefaultMaxLength;
  // Stall periods in a row that bring no byte before the download is given up; the song then
  // plays to the end of what came.
  int maxFruitlessPasses = 4;
  // The longest an open or a read waits for the server; 0 keeps the library's own.
  DWORD receiveTimeoutMs = 0;
  CHttpStreamBuffer::TickSource tick;  // GetTickCount when empty
  // Cleared when the server speaks HTTP/1.0 (it cannot be asked for ranges); may be null.
  std::atomic<int>* seekAllowed = nullptr;
};

class CHttpPlayDownloader {
 public:
  enum Command { kCmdNone = 0, kCmdStart = 1, kCmdStop = 2, kCmdExit = 3 };

  CHttpPlayDownloader(IAudioManagerEvent* event, const HttpPlayDownloadOptions& options);
  virtual ~CHttpPlayDownloader();
  CHttpPlayDownloader(const CHttpPlayDownloader&) = delete;
  CHttpPlayDownloader& operator=(const CHttpPlayDownloader&) = delete;

  // Each post ends a blocked open or read of the thread and wakes it.
  void PostStart(const std::wstring& url, const std::wstring& backupUrl,
                 const std::wstring& bufferFile, int64_t position, CHttpStream* stream);
  // A new pass of the same song.
  bool PostStartAt(int64_t position, CHttpStream* stream);
  // Counts a pass the reader gave up on because it brought nothing for a while; false (and the
  // song failed) when too many came in a row.
  bool CountStalledPass();
  // A stop only for the stream of the last posted command.
  void PostStop(CHttpStream* stream);
  void RequestExit();

  void CommandLoop();
  CHttpStreamBuffer& Buffer() { return m_buffer; }

 private:
  // Sets a command (unless `set` declines) and ends the running pass.
  template <class Set>
  bool Post(Set set);
  void CmdStart(const std::wstring& url, const std::wstring& bufferFile, int64_t position,
                CHttpStream* stream);
  void CmdStop(CHttpStream* stream);
  void CmdExit();
  void CmdNull();
  void ReadChunk();
  bool OnChunk(DWORD count);
  void FinishDownload();
  void SaveCache();
  bool LoadFromCache(bool& keep);
  bool SetTotal(int64_t length, bool keep, int64_t position);
  bool IsHttp11();
  // A new pass after a failed or short one, 50 ms later; never over a posted command. Passes
  // that bring nothing count once per stall period, from the song's start on, so a server away
  // for a moment loses no song; the download is given up when too many in a row brought nothing.
  void RetryStart(int64_t position, CHttpStream* stream);
  void GiveUp(int passes);
  void QueueStart(int64_t position, CHttpStream* stream);
  void CloseHandles();
  void ProgressEvent();
  DWORD Now() const;

  std::mutex m_cmdLock;
  int m_nCommand = kCmdNone;
  std::wstring m_strCurrentUrl;
  std::wstring m_strPrimaryUrl;
  std::wstring m_strBackupUrl;
  std::wstring m_strBufferFile;
  int64_t m_llStartPos = 0;
  CHttpStream* m_pPostedStream = nullptr;
  int m_nFruitlessPasses = 0;
  DWORD m_dwLastCounted = 0;  // tick of the last progress or counted pass

  CHttpStreamBuffer m_buffer;
  IAudioManagerEvent* m_pEvent;
  CHttpStream* m_pCurrentStream = nullptr;
  HANDLE m_hWake = nullptr;
  std::string m_strCacheFile;  // UTF-8
  std::string m_strPartialFile;
  std::string m_strPartialInfo;
  // Taken out atomically by whoever closes them, so no handle is closed twice.
  std::atomic<HINTERNET> m_hInternet{nullptr};
  std::atomic<HINTERNET> m_hRequest{nullptr};
  std::atomic<bool> m_bRunning{true};
  std::atomic<bool> m_bLoopActive{false};
  bool m_bDownloading = false;
  const HttpPlayDownloadOptions m_options;
};

class CHttpPlayDownloadThreadMgr {
 public:
  explicit CHttpPlayDownloadThreadMgr(IAudioManagerEvent* event,
                                      const HttpPlayDownloadOptions& options = {});
  virtual ~CHttpPlayDownloadThreadMgr();
  CHttpPlayDownloadThreadMgr(const CHttpPlayDownloadThreadMgr&) = delete;
  CHttpPlayDownloadThreadMgr& operator=(const CHttpPlayDownloadThreadMgr&) = delete;

  // 0, or -2 when the thread cannot be made.
  long StartThread();
  // Asks the thread to leave and waits for it with a bound; a thread that does not leave
  // keeps its downloader, which is then never freed. False when it was let go so.
  bool StopThread();

  void RegisterStream(CHttpStream* stream);
  CHttpStreamBuffer* StartDownload(const std::wstring& url, const std::wstring& backupUrl,
                                   const std::wstring& bufferFile, int64_t position,
                                   CHttpStream* stream);
  // Engine read thread.
  int ReadFor(void* buffer, int size, CHttpStream* stream);
  bool RestartAt(int64_t position, CHttpStream* stream);
  void StopFor(CHttpStream* stream);

  CHttpStreamBuffer& Buffer() { return m_pDownloader->Buffer(); }

  static constexpr DWORD kStopWaitMs = 5000;

 private:
  static DWORD ThreadProc(LPVOID downloader);

  HANDLE m_hThread = nullptr;
  CHttpPlayDownloader* m_pDownloader;
};

// The process's manager, from CAudioManager::InitSrc to CAudioManager::ReleaseSrc.
extern CHttpPlayDownloadThreadMgr* g_pHttpPlayDownloadThreadMgr;
