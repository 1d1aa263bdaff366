/*
 * Downloads a song over HTTP into a CHttpStreamBuffer on a worker thread while the player reads
 * from that buffer. Other threads post start, stop and exit commands under m_cmdLock, close the
 * current WinINet handles so that a blocked request returns, and then set the wake event.
 * CommandLoop takes one command per turn. CmdStart first tries the cache files, then opens a
 * ranged request and sizes the buffer. On turns with no command, the loop reads the next chunk, or
 * sleeps on the event when nothing is downloading. Empty passes are retried until
 * maxFruitlessPasses in a row; then the buffer is marked failed. CHttpPlayDownloadThreadMgr owns
 * the downloader and its thread, and turns a stalled read into a restart.
 */
#include "HttpPlayDownloader.h"

#include <cstdio>
#include <new>
#include <string_view>

#include "PlayCacheFiles.h"
#include "PlayLog.h"
#include "tools/Tools.h"
#include "win32/Debug.h"
#include "win32/FileReplace.h"
#include "win32/Format.h"
#include "win32/Strings.h"
#include "win32/Sync.h"
#include "win32/Thread.h"
#include "win32/Time.h"

CHttpPlayDownloadThreadMgr* g_pHttpPlayDownloadThreadMgr = nullptr;

namespace {

constexpr DWORD kRetryDelayMs = 50;
// RequestExit posts the exit command up to this many times, this many milliseconds apart, stopping
// once the loop has left.
constexpr int kExitRequests = 5;
constexpr DWORD kExitRequestGapMs = 10;
constexpr DWORD kThreadExitCode = 120001;

// Reads a whole file of at most maxBytes; false unless every byte came.
bool ReadWholeFile(const std::string& path, int64_t maxBytes, std::unique_ptr<BYTE[]>& data,
                   int64_t& size) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  bool ok = false;
  if (std::fseek(in, 0, SEEK_END) == 0) {
    const long length = std::ftell(in);
    if (length >= 0 && length <= maxBytes && std::fseek(in, 0, SEEK_SET) == 0) {
      // The extra byte keeps the allocation non-empty for a zero-length file, so ok can still
      // become true there after fread returns 0.
      data.reset(new (std::nothrow) BYTE[static_cast<size_t>(length) + 1]);
      size = length;
      ok = data && std::fread(data.get(), 1, static_cast<size_t>(length), in) ==
                       static_cast<size_t>(length);
    }
  }
  std::fclose(in);
  // On any failure the block is dropped, so the caller never holds a partly read file.
  if (!ok) data.reset();
  return ok;
}

bool WriteWholeFile(const std::string& path, const BYTE* data, int64_t size) {
  return win32::ReplaceFileAtomically(
      path, std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(size)));
}

}  // namespace

CHttpPlayDownloader::CHttpPlayDownloader(IAudioManagerEvent* event,
                                         const HttpPlayDownloadOptions& options)
    : m_buffer(options.maxSongBytes, options.tick), m_pEvent(event), m_options(options) {
  // The event resets on its own, and one SetEvent releases one wait in CmdNull.
  m_hWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

CHttpPlayDownloader::~CHttpPlayDownloader() {
  CloseHandles();
  if (m_hWake) CloseHandle(m_hWake);
}

void CHttpPlayDownloader::CloseHandles() {
  // exchange hands each handle to only one closer, even when Post runs at the same time on another
  // thread.
  if (HINTERNET request = m_hRequest.exchange(nullptr)) InternetCloseHandle(request);
  if (HINTERNET internet = m_hInternet.exchange(nullptr)) InternetCloseHandle(internet);
}

template <class Set>
bool CHttpPlayDownloader::Post(Set set) {
  // The handles leave under the lock that hands out commands, so they are those of the pass
  // running now: closed later, they could be the ones of the pass started for this command,
  // which would then fail as if the server had.
  HINTERNET request = nullptr, internet = nullptr;
  {
    std::lock_guard<std::mutex> hold(m_cmdLock);
    // A setter that returns false closes nothing and wakes nothing, and Post returns false.
    if (!set()) return false;
    request = m_hRequest.exchange(nullptr);
    internet = m_hInternet.exchange(nullptr);
  }
  if (request) InternetCloseHandle(request);
  if (internet) InternetCloseHandle(internet);
  // The event wakes a loop that is waiting in CmdNull. A loop blocked in a request returns instead
  // because its handle was just closed.
  return m_hWake && SetEvent(m_hWake);
}

void CHttpPlayDownloader::PostStart(const std::wstring& url, const std::wstring& backupUrl,
                                    const std::wstring& bufferFile, int64_t position,
                                    CHttpStream* stream) {
  // A new song starts at the primary URL, with the fruitless-pass count and its clock reset.
  // PostStartAt keeps both, since it only moves within the same song.
  Post([&] {
    m_nCommand = kCmdStart;
    m_strPrimaryUrl = url;
    m_strCurrentUrl = m_strPrimaryUrl;
    m_strBackupUrl = backupUrl;
    m_strBufferFile = bufferFile;
    m_llStartPos = position;
    m_pPostedStream = stream;
    m_nFruitlessPasses = 0;
    m_dwLastCounted = Now();
    return true;
  });
}

bool CHttpPlayDownloader::PostStartAt(int64_t position, CHttpStream* stream) {
  return Post([&] {
    m_nCommand = kCmdStart;
    m_llStartPos = position;
    m_pPostedStream = stream;
    return true;
  });
}

void CHttpPlayDownloader::PostStop(CHttpStream* stream) {
  Post([&] {
    // A stop for a stream other than the last one posted is dropped, so a stale stream cannot stop
    // a newer download.
    if (stream != m_pPostedStream) return false;
    m_nCommand = kCmdStop;
    return true;
  });
}

void CHttpPlayDownloader::RequestExit() {
  // Also ends a thread that has not entered its loop yet.
  m_bRunning = false;
  // The first exit is always posted. Later ones go out only while m_bLoopActive shows the loop
  // still running, so there are at most 5 posts over about 50 ms.
  for (int i = 0; i < kExitRequests && (i == 0 || m_bLoopActive); ++i) {
    Post([&] {
      m_nCommand = kCmdExit;
      return true;
    });
    Sleep(kExitRequestGapMs);
  }
}

// Runs on the loop's own thread through RetryStart, so it neither closes handles nor sets the
// event. A command already pending is never overwritten.
void CHttpPlayDownloader::QueueStart(int64_t position, CHttpStream* stream) {
  std::lock_guard<std::mutex> hold(m_cmdLock);
  if (m_nCommand != kCmdNone) return;
  m_nCommand = kCmdStart;
  m_llStartPos = position;
  m_pPostedStream = stream;
}

DWORD CHttpPlayDownloader::Now() const {
  // When the options supply a tick source, it replaces GetTickCount for all timing here.
  return m_options.tick ? m_options.tick() : GetTickCount();
}

void CHttpPlayDownloader::RetryStart(int64_t position, CHttpStream* stream) {
  Sleep(kRetryDelayMs);
  int passes = 0;
  {
    std::lock_guard<std::mutex> hold(m_cmdLock);
    if (m_nCommand != kCmdNone) return;  // a newer command decides
    // Empty passes count once per stall period, also before the song got its length: a
    // server away for a few seconds costs a few seconds, and only a dead one ends the song.
    const DWORD now = Now();
    // The unsigned subtraction stays correct across a tick wraparound. A pass counts only once
    // more than kStallMs has passed since the last one was counted.
    if (now - m_dwLastCounted > CHttpStreamBuffer::kStallMs) {
      m_dwLastCounted = now;
      ++m_nFruitlessPasses;
    }
    passes = m_nFruitlessPasses;
  }
  // Below the limit, the same start is queued again, and the loop picks it up on its next turn.
  if (passes < m_options.maxFruitlessPasses) {
    QueueStart(position, stream);
    return;
  }
  m_bDownloading = false;
  GiveUp(passes);
}

// Unlike RetryStart, each call counts a pass and restarts the clock. Once the count reaches
// maxFruitlessPasses, the buffer is given up and false is returned.
bool CHttpPlayDownloader::CountStalledPass() {
  int passes = 0;
  {
    std::lock_guard<std::mutex> hold(m_cmdLock);
    m_dwLastCounted = Now();
    passes = ++m_nFruitlessPasses;
  }
  if (passes < m_options.maxFruitlessPasses) return true;
  GiveUp(passes);
  return false;
}

void CHttpPlayDownloader::GiveUp(int passes) {
  // Endless retries would hammer the server and leave the player waiting for ever. The bytes
  // that came still play; a read past them fails, and the engine reports the song as failed.
  m_buffer.MarkFailed();
  WritePlayLog(win32::FormatWide(L"GiveUp after %d passes without data\n", passes));
  Log(LOG_WARNING, "Play-while-download gave up: %d passes in a row brought no data", passes);
}

void CHttpPlayDownloader::CommandLoop() {
  m_bLoopActive = true;
  while (m_bRunning) {
    int command = kCmdNone;
    std::wstring url, bufferFile;
    int64_t position = 0;
    CHttpStream* stream = nullptr;
    {
      std::lock_guard<std::mutex> hold(m_cmdLock);
      // The command and its parameters are copied and the command cleared under the lock, so a
      // post made while this command runs is seen on the next turn.
      command = m_nCommand;
      m_nCommand = kCmdNone;
      url = m_strCurrentUrl;
      bufferFile = m_strBufferFile;
      position = m_llStartPos;
      stream = m_pPostedStream;
    }
    switch (command) {
      case kCmdStart:
        CmdStart(url, bufferFile, position, stream);
        break;
      case kCmdStop:
        CmdStop(stream);
        break;
      case kCmdExit:
        CmdExit();
        break;
      default:
        CmdNull();
        break;
    }
  }
  // Whatever request was open when the loop ended is closed here.
  CloseHandles();
  m_bLoopActive = false;
}

void CHttpPlayDownloader::CmdStart(const std::wstring& url, const std::wstring& bufferFile,
                                   int64_t position, CHttpStream* stream) {
  WritePlayLog(win32::FormatWide(
      L"CmdStart strUrl = %s, strBuffFile = %s, llStartPos = %I64X, lpHttpStream = %u\n",
      UrlForPlayLog(url).c_str(), bufferFile.c_str(), position,
      static_cast<unsigned>(reinterpret_cast<uintptr_t>(stream))));
  // Each pass drops the previous handles and moves the buffer's window to position for this stream
  // before anything is fetched.
  CloseHandles();
  m_bDownloading = false;
  m_buffer.Restart(position, stream);
  m_strCacheFile = win32::ToUtf8(bufferFile);
  m_strPartialFile = win32::ToUtf8(PlayCachePartPath(bufferFile));
  m_strPartialInfo = win32::ToUtf8(PlayCachePartStartPath(bufferFile));

  bool keep = false;
  // A complete cache file ends the pass. A partial one only sets keep, and the download goes on.
  if (LoadFromCache(keep)) return;
  // These early failures end the pass without a retry; a reader left waiting restarts it through
  // the stall rule in ReadFor.
  if (InternetAttemptConnect(0) != ERROR_SUCCESS) {
    CloseHandles();
    return;
  }
  HINTERNET internet = InternetOpenW(L"downloader", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  if (internet == nullptr) {
    CloseHandles();
    return;
  }
  if (m_options.receiveTimeoutMs != 0) {
    DWORD timeout = m_options.receiveTimeoutMs;
    InternetSetOptionW(internet, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
  }
  // Once stored, a poster can close the handle to interrupt this pass.
  m_hInternet = internet;
  // A poster that came before the handle was stored could not close it: look again.
  {
    std::lock_guard<std::mutex> hold(m_cmdLock);
    if (m_nCommand != kCmdNone) return;
  }
  // Example: position 1048576 asks for "Range:bytes=1048576-". The length of -1 lets WinINet
  // measure the null-terminated header.
  const std::wstring header = win32::FormatWide(L"Range:bytes=%lld-", position);
  HINTERNET request = InternetOpenUrlW(internet, url.c_str(), header.c_str(), (DWORD)-1,
                                       INTERNET_FLAG_NO_CACHE_WRITE, 0);
  m_hRequest = request;
  DWORD status = 0, length = sizeof status;
  if (request == nullptr ||
      !HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length,
                      nullptr) ||
      (status != 200 && status != 206)) {
    CloseHandles();
    {
      std::lock_guard<std::mutex> hold(m_cmdLock);
      // Closed for a newer command: the server is not at fault.
      if (m_nCommand != kCmdNone) return;
      // Only a start from byte 0 switches URLs; each failed first request flips between primary
      // and backup. A restart in the middle of the song stays on the URL that was serving it.
      if (position == 0 && !m_strBackupUrl.empty())
        m_strCurrentUrl = m_strCurrentUrl == m_strPrimaryUrl ? m_strBackupUrl : m_strPrimaryUrl;
    }
    // RetryStart waits briefly and then queues the same start, unless a newer command is pending
    // or the fruitless limit is reached.
    RetryStart(position, stream);
    return;
  }

  const bool http11 = IsHttp11();
  // The caller's flag gets 1 for HTTP/1.1 and 0 otherwise.
  if (m_options.seekAllowed) *m_options.seekAllowed = http11 ? 1 : 0;
  Log(LOG_INFO, "CheckHttpVer %s\n", http11 ? "HTTP1.1" : "HTTP1.0");

  // A server that ignores the range sends the file from its start, which cannot continue a
  // window that starts later.
  if (position > 0 && status != 206) {
    CloseHandles();
    m_buffer.MarkFailed();
    return;
  }
  DWORD contentLength = 0;
  length = sizeof contentLength;
  if (!HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &contentLength,
                      &length, nullptr) ||
      contentLength == 0) {
    // Without a length the bytes cannot be placed: the pass ends, and a reader left waiting
    // asks again by the stall rule.
    CloseHandles();
    return;
  }
  // SetTotal has already marked the buffer failed when it returns false.
  if (!SetTotal(contentLength, keep, position)) {
    CloseHandles();
    return;
  }
  // From here on, turns with no command read chunks into the buffer through CmdNull.
  m_pCurrentStream = stream;
  m_bDownloading = true;
}

bool CHttpPlayDownloader::IsHttp11() {
  wchar_t version[40] = {};
  // The length is in bytes, and the zeroed array keeps one wide character spare, so the text
  // always ends in a null.
  DWORD length = sizeof version - sizeof(wchar_t);
  if (!HttpQueryInfoW(m_hRequest.load(), HTTP_QUERY_VERSION, version, &length, nullptr))
    return false;
  WritePlayLog(win32::FormatWide(L"%s\n", version));
  const std::wstring text = version;
  const size_t slash = text.find(L'/');
  // Example: "HTTP/1.1" passes the slash check, and wcstol reads 1 after the dot, giving true.
  // "HTTP/1.0" reads 0, "HTTP/2" has no dot and "HTTP/0.9" has 0 after the slash, so all three
  // give false.
  if (slash == std::wstring::npos || slash + 1 >= text.size() || text[slash + 1] == L'0')
    return false;
  const size_t dot = text.find(L'.');
  if (dot == std::wstring::npos) return false;
  return std::wcstol(text.c_str() + dot + 1, nullptr, 10) > 0;
}

bool CHttpPlayDownloader::SetTotal(int64_t length, bool keep, int64_t position) {
  if (length == 0) {
    m_buffer.MarkFailed();
    return false;
  }
  const bool ok = m_buffer.Allocate(length, keep, position);
  if (!ok) m_buffer.MarkFailed();
  // The total is reported even when allocation failed, as the buffer's own total.
  if (m_pEvent) m_pEvent->OnDownloadTotal(m_buffer.GetTotal());
  return ok;
}

void CHttpPlayDownloader::CmdNull() {
  WritePlayLog(win32::FormatWide(L"CmdNull m_bIsDownloading = %d\n", m_bDownloading ? 1 : 0));
  // With no download running, the thread sleeps until a poster sets the event.
  if (m_bDownloading)
    ReadChunk();
  else if (m_hWake)
    WaitForSingleObject(m_hWake, INFINITE);
}

void CHttpPlayDownloader::ReadChunk() {
  const DWORD size = m_buffer.NextChunkSize();
  BYTE* target = m_buffer.WritePointer();
  if (target == nullptr || size == 0) {
    // The window moved for a newer pass, or the file is whole: this pass has nothing to add.
    if (size == 0 && target != nullptr) {
      FinishDownload();
    } else {
      CloseHandles();
      m_bDownloading = false;
    }
    return;
  }
  DWORD read = 0;
  if (InternetReadFile(m_hRequest.load(), target, size, &read)) {
    WritePlayLog(win32::FormatWide(L"CmdNull InternetReadFile dwNumberOfBytesRead = %u\n", read));
    // A read of 0 bytes is the end of the body. A true result from Advance also finishes the pass.
    if (read == 0 || OnChunk(read)) FinishDownload();
    return;
  }
  // A failed read, which also happens when a poster closed the handle, retries from the fill point
  // while bytes are still missing. RetryStart leaves the decision to any command that is pending.
  if (m_buffer.NeedsMore())
    RetryStart(m_buffer.GetFill(), m_pCurrentStream);
  else
    m_bDownloading = false;
  CloseHandles();
}

bool CHttpPlayDownloader::OnChunk(DWORD count) {
  const bool joined = m_buffer.Advance(count);
  {
    std::lock_guard<std::mutex> hold(m_cmdLock);
    // Any data resets the fruitless-pass count and the stall clock.
    m_nFruitlessPasses = 0;
    m_dwLastCounted = Now();
  }
  ProgressEvent();
  return joined;
}

void CHttpPlayDownloader::ProgressEvent() {
  // The reported progress is the buffer's position plus the bytes available after it.
  if (m_pEvent) m_pEvent->OnDownloadProgress(m_buffer.GetPosition() + m_buffer.GetAvailable());
}

void CHttpPlayDownloader::FinishDownload() {
  CloseHandles();
  SaveCache();
  // If gaps remain after saving, a new pass starts from the fill point.
  if (m_buffer.NeedsMore()) RetryStart(m_buffer.GetFill(), m_pCurrentStream);
  m_bDownloading = false;
}

void CHttpPlayDownloader::SaveCache() {
  OutputDebugStringA(m_strCacheFile.c_str());
  const BYTE* data = nullptr;
  int64_t size = 0, validStart = 0;
  if (m_buffer.GetCompleteFile(data, size)) {
    if (WriteWholeFile(m_strCacheFile, data, size)) {
      std::remove(m_strPartialFile.c_str());
      std::remove(m_strPartialInfo.c_str());
    } else {
      WritePlayLog(L"SaveCache failed\n");
    }
  } else if (m_buffer.GetPartialFile(data, size, validStart)) {
    // The old start must never pair with a new partial file, nor the new start with an old one.
    std::remove(m_strPartialInfo.c_str());
    BYTE start[8];
    // The start is written as 8 bytes, least significant first; 0x1234 becomes 34 12 00 00 00 00
    // 00 00. LoadFromCache reads them back in the same order.
    for (int i = 0; i < 8; ++i) start[i] = static_cast<BYTE>(uint64_t(validStart) >> (8 * i));
    if (!WriteWholeFile(m_strPartialFile, data, size) ||
        !WriteWholeFile(m_strPartialInfo, start, sizeof start))
      WritePlayLog(L"SaveCache failed\n");
  }
}

bool CHttpPlayDownloader::LoadFromCache(bool& keep) {
  std::unique_ptr<BYTE[]> block;
  int64_t size = 0;
  // An empty file is no song: taking it would fail the song for good.
  if (ReadWholeFile(m_strCacheFile, m_options.maxSongBytes, block, size) && size > 0) {
    m_buffer.Adopt(std::move(block), size);
    if (m_pEvent) m_pEvent->OnDownloadTotal(size);
    ProgressEvent();
    return true;
  }
  std::unique_ptr<BYTE[]> info;
  int64_t infoSize = 0;
  // Both partial files must read back in full, and the info file must be exactly 8 bytes.
  if (!ReadWholeFile(m_strPartialFile, m_options.maxSongBytes, block, size) ||
      !ReadWholeFile(m_strPartialInfo, 8, info, infoSize) || infoSize != 8)
    return false;
  uint64_t tailStart = 0;
  for (int i = 0; i < 8; ++i) tailStart |= uint64_t(info[i]) << (8 * i);
  // The partial file only seeds the buffer. The false return makes CmdStart download the rest,
  // with keep passed on to Allocate.
  keep = m_buffer.LoadPartial(std::move(block), size, static_cast<int64_t>(tailStart));
  return false;
}

void CHttpPlayDownloader::CmdStop(CHttpStream* stream) {
  WritePlayLog(L"CmdStop\n");
  // A stop affects only the stream being downloaded, and only while a download is running.
  if (m_bDownloading && stream == m_pCurrentStream) {
    m_bDownloading = false;
    m_pCurrentStream = nullptr;
    CloseHandles();
  }
}

void CHttpPlayDownloader::CmdExit() {
  WritePlayLog(L"CmdExit\n");
  // The loop ends at its next check of m_bRunning.
  m_bRunning = false;
}

CHttpPlayDownloadThreadMgr::CHttpPlayDownloadThreadMgr(IAudioManagerEvent* event,
                                                       const HttpPlayDownloadOptions& options)
    : m_pDownloader(new CHttpPlayDownloader(event, options)) {}

CHttpPlayDownloadThreadMgr::~CHttpPlayDownloadThreadMgr() {
  StopThread();
  delete m_pDownloader;
}

DWORD CHttpPlayDownloadThreadMgr::ThreadProc(LPVOID downloader) {
  static_cast<CHttpPlayDownloader*>(downloader)->CommandLoop();
  return kThreadExitCode;
}

long CHttpPlayDownloadThreadMgr::StartThread() {
  if (m_hThread == nullptr)
    m_hThread = CreateThread(nullptr, 0, ThreadProc, m_pDownloader, 0, nullptr);
  return m_hThread ? 0 : -2;
}

bool CHttpPlayDownloadThreadMgr::StopThread() {
  if (m_hThread == nullptr || m_pDownloader == nullptr) return true;
  m_pDownloader->RequestExit();
  // Any result but a timeout, a failed wait included, counts as the thread having left.
  const bool left = WaitForSingleObject(m_hThread, kStopWaitMs) != WAIT_TIMEOUT;
  if (!left) {
    // Freeing what a running thread uses would be worse than leaking it.
    Log(LOG_ERROR, "Play-while-download thread did not leave within %u ms", kStopWaitMs);
    // With the pointer null, the destructor's delete does nothing and the downloader stays
    // allocated.
    m_pDownloader = nullptr;
  }
  CloseHandle(m_hThread);
  m_hThread = nullptr;
  return left;
}

void CHttpPlayDownloadThreadMgr::RegisterStream(CHttpStream* stream) {
  Buffer().RegisterStream(stream);
}

CHttpStreamBuffer* CHttpPlayDownloadThreadMgr::StartDownload(const std::wstring& url,
                                                             const std::wstring& backupUrl,
                                                             const std::wstring& bufferFile,
                                                             int64_t position,
                                                             CHttpStream* stream) {
  m_pDownloader->PostStart(url, backupUrl, bufferFile, position, stream);
  return &Buffer();
}

int CHttpPlayDownloadThreadMgr::ReadFor(void* buffer, int size, CHttpStream* stream) {
  bool restart = false;
  int64_t restartPos = -1;
  const int count = Buffer().Read(buffer, size, restart, restartPos);
  // Bytes read, a zero without a restart request, or no valid restart position all go straight
  // back to the caller.
  if (count != 0 || !restart || restartPos < 0) return count;
  // A reader waiting where the download stopped: the pass brought nothing for a while.
  if (restartPos == Buffer().GetFill() && !m_pDownloader->CountStalledPass()) return -1;
  // Otherwise a new start is posted at restartPos and 0 is returned, so the caller reads again.
  // This covers a restart away from the fill point, or a stall still under the limit.
  RestartAt(restartPos, stream);
  Log(LOG_INFO, "RestartDownload because read fail last 5 second (llReConnectPos = %lld)\n",
      restartPos);
  return 0;
}

bool CHttpPlayDownloadThreadMgr::RestartAt(int64_t position, CHttpStream* stream) {
  // The start is posted only when the buffer accepts the restart position.
  return Buffer().PrepareRestart(position) && m_pDownloader->PostStartAt(position, stream);
}

void CHttpPlayDownloadThreadMgr::StopFor(CHttpStream* stream) {
  m_pDownloader->PostStop(stream);
  // The stop is posted before the buffer forgets the stream, because PostStop compares it with the
  // stream posted last.
  Buffer().ForgetStream(stream);
}
