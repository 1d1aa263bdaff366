#include "utility/HttpDownload.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "tools/Tools.h"
#include "win32/Format.h"
#include "win32/Handle.h"
#include "win32/Strings.h"
#include "win32/Sync.h"
#include "win32/Thread.h"
#include "win32/Time.h"
#include "wininet/WinInet.h"

namespace {

enum : int { kLogDetail = 0, kLogInfo = 2, kLogWarn = 3, kLogError = 4 };

std::atomic<HttpDownloadLogSink> g_logSink{nullptr};

void DownloadLog(int level, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const std::wstring line = win32::FormatWideV(format, args);
  va_end(args);
  if (HttpDownloadLogSink sink = g_logSink.load())
    sink(level, line.c_str());
  else
    Log(static_cast<LogLevel>(level), L"%ls", line.c_str());
}

constexpr wchar_t kUserAgent[] = L"Mozilla/4.0 (compatible; MSIE 5.00; Windows 2000)";
constexpr DWORD kRequestWaitMs = 10000;
constexpr DWORD kSpeedIntervalMs = 1000;
constexpr DWORD kStopWaitMs = 5000;

// What the status callback touches: the handles it reports and the events it sets.
struct TaskSignals {
  HANDLE handleCreated = nullptr;    // auto-reset
  HANDLE requestComplete = nullptr;  // auto-reset
  HANDLE stop = nullptr;             // manual-reset: a stopped task stays stopped
  HANDLE run = nullptr;              // manual-reset: set while not paused
  std::atomic<HINTERNET> connection{nullptr};
  std::atomic<HINTERNET> request{nullptr};
  std::mutex resultLock;
  INTERNET_ASYNC_RESULT lastResult{};
};

void StatusCallback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD) {
  auto* signals = reinterpret_cast<TaskSignals*>(context);
  auto* result = static_cast<INTERNET_ASYNC_RESULT*>(info);
  if (!signals || !result) return;
  if (status == INTERNET_STATUS_HANDLE_CREATED) {
    HINTERNET created = reinterpret_cast<HINTERNET>(result->dwResult);
    DWORD type = 0, length = sizeof type;
    if (InternetQueryOptionW(created, INTERNET_OPTION_HANDLE_TYPE, &type, &length)) {
      if (type == INTERNET_HANDLE_TYPE_CONNECT_HTTP)
        signals->connection = created;
      else if (type == INTERNET_HANDLE_TYPE_HTTP_REQUEST)
        signals->request = created;
    }
    SetEvent(signals->handleCreated);
  } else if (status == INTERNET_STATUS_REQUEST_COMPLETE) {
    {
      std::lock_guard<std::mutex> hold(signals->resultLock);
      signals->lastResult = *result;
    }
    SetEvent(signals->requestComplete);
  }
}

std::int64_t FileSeconds(const std::filesystem::path& path, std::error_code& ec) {
  const auto t = std::filesystem::last_write_time(path, ec);
  if (ec) return 0;
  const auto sys = std::chrono::file_clock::to_sys(t);
  return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}

void SetFileSeconds(const std::filesystem::path& path, std::int64_t seconds) {
  const std::chrono::sys_seconds sys{std::chrono::seconds(seconds)};
  std::error_code ec;
  std::filesystem::last_write_time(
      path,
      std::chrono::file_clock::from_sys(
          std::chrono::time_point_cast<std::filesystem::file_time_type::duration>(sys)),
      ec);
}

std::int64_t SystemTimeSeconds(const SYSTEMTIME& st) {
  FILETIME ft{};
  SystemTimeToFileTime(&st, &ft);
  return win32::FileTimeToUnixSeconds(ft);
}

const wchar_t* ErrorName(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_CONNECTION_RESET:
      return L"ERROR_INTERNET_CONNECTION_RESET";
    case ERROR_INTERNET_CONNECTION_ABORTED:
      return L"ERROR_INTERNET_CONNECTION_ABORTED";
    default:
      return nullptr;
  }
}

struct Settings {
  DWORD startPos = 0;
  DWORD bufferSize = 2048;
  DWORD readTimeoutMs = INFINITE;
  DownloadLimits limits;  // all 0: the downloader's, else by the task's kind
  PartialFile partial = PartialFile::kKeep;
};

// "bytes first-last/total" (total may be "*"); false when it is not of that form.
bool ParseContentRange(const std::wstring& text, std::uint64_t& first, std::uint64_t& last,
                       std::uint64_t& total, bool& totalKnown) {
  unsigned long long a = 0, b = 0;
  int used = 0;
  if (std::swscanf(text.c_str(), L" bytes %llu-%llu/%n", &a, &b, &used) != 2 || used == 0 || a > b)
    return false;
  first = a;
  last = b;
  const std::wstring rest = text.substr(static_cast<size_t>(used));
  totalKnown = rest.find(L'*') == std::wstring::npos;
  if (!totalKnown) return true;
  unsigned long long t = 0;
  if (std::swscanf(rest.c_str(), L"%llu", &t) != 1 || t <= b) return false;
  total = t;
  return true;
}

struct ThreadContext : TaskSignals {
  HANDLE thread = nullptr;
  DWORD threadId = 0;
  Settings settings;
  std::atomic<bool> stopRequested{false};
  bool resuming = false;
  bool lengthUnknown = false;
  DWORD startTick = 0;
  DWORD elapsedMs = 0;
  DWORD bytesSinceSpeed = 0;
  DWORD lastPercent = 0;

  ThreadContext() {
    handleCreated = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    requestComplete = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    run = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  }
  ~ThreadContext() {
    for (HANDLE h : {handleCreated, requestComplete, stop, run, thread})
      if (h) CloseHandle(h);
  }
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;
  DWORD_PTR Context() { return reinterpret_cast<DWORD_PTR>(static_cast<TaskSignals*>(this)); }
  // Waits for the event or the stop: WAIT_OBJECT_0 stop, WAIT_OBJECT_0 + 1 the event.
  DWORD Wait(HANDLE event, DWORD ms) {
    HANDLE both[2] = {stop, event};
    return WaitForMultipleObjects(2, both, FALSE, ms);
  }
  void RequestStop() {
    stopRequested = true;
    SetEvent(stop);
  }
};

}  // namespace

namespace {

// A 206 answer is the part asked for only when it starts at that offset and runs to the end.
bool PartStartsAt(HINTERNET request, std::uint64_t from) {
  WCHAR text[128];
  DWORD size = sizeof text;
  if (!HttpQueryInfoW(request, HTTP_QUERY_CONTENT_RANGE, text, &size, nullptr)) return false;
  std::uint64_t first = 0, last = 0, total = 0;
  bool totalKnown = false;
  if (!ParseContentRange(text, first, last, total, totalKnown)) return false;
  return first == from && (!totalKnown || last + 1 == total);
}

}  // namespace

std::wstring PartialDownloadPath(const std::wstring& file) { return file + L".part"; }

std::wstring UrlForLog(const std::wstring& url) {
  const std::size_t scheme = url.find(L"://");
  if (scheme == std::wstring::npos) return url;
  const std::size_t start = scheme + 3;
  const std::size_t end = std::min(url.find_first_of(L"/?#", start), url.size());
  const std::size_t at = url.substr(start, end - start).rfind(L'@');
  if (at == std::wstring::npos) return url;
  return url.substr(0, start) + url.substr(start + at + 1);
}

void SetHttpDownloadLogSink(HttpDownloadLogSink sink) { g_logSink = sink; }

struct CHttpDownload::Core : std::enable_shared_from_this<Core> {
  ~Core();

  // What a worker starts with: it shares the core for its whole life.
  struct ThreadArgs {
    std::shared_ptr<Core> core;
    std::wstring url;
  };
  static DWORD ThreadMain(LPVOID p) {
    std::unique_ptr<ThreadArgs> args(static_cast<ThreadArgs*>(p));
    args->core->DownloadThreadProc(args->url);
    return 0;
  }

  bool OpenSession();
  bool StartDownload(const DownloadTask& task, const Settings& settings);
  void DownloadThreadProc(const std::wstring& url);
  DWORD Transfer(const DownloadTask& task, ThreadContext& ctx, const Settings& settings,
                 DWORD& received);
  void StopDownload(const std::wstring& url);
  void StopDownloadThread(const std::wstring& url, const std::shared_ptr<ThreadContext>& ctx);
  void CancelAllDownload();
  void Shutdown();
  std::shared_ptr<ThreadContext> FindContext(const std::wstring& url);
  bool IsOwnWorker();
  void Forget(const std::wstring& url, const std::shared_ptr<ThreadContext>& ctx);
  void Notify(const std::function<void(IHttpDownloadEvent*)>& call);
  HWND NotifyWindow();
  void Post(UINT message, WPARAM wParam, const DownloadTask& task);

  std::mutex notifyLock;
  HWND notify = nullptr;

  std::mutex sessionLock;
  HINTERNET session = nullptr;
  Settings settings;
  DownloadLimits limits;  // all 0: by each task's kind

  std::mutex taskLock;
  std::map<std::wstring, DownloadTask> tasks;
  bool closed = false;  // the downloader is gone: nothing new starts
  std::mutex threadLock;
  std::map<std::wstring, std::shared_ptr<ThreadContext>> threads;
  // Workers past their task's end, still running their last lines (a log line, the release of
  // the core): the downloader's end waits for them, so that none runs on into the process's.
  std::vector<std::shared_ptr<ThreadContext>> ending;
  // Re-entered: a listener may add or remove listeners from inside its call.
  std::recursive_mutex listenerLock;
  std::vector<IHttpDownloadEvent*> listeners;
  std::atomic<bool> silenced{false};  // the downloader is gone: no more listener calls
};

CHttpDownload::CHttpDownload(HWND notify, int) : core_(std::make_shared<Core>()) {
  core_->notify = notify;
}

CHttpDownload::~CHttpDownload() { core_->Shutdown(); }

void CHttpDownload::SetNotifyHwnd(HWND notify) {
  std::lock_guard<std::mutex> hold(core_->notifyLock);
  core_->notify = notify;
}

bool CHttpDownload::StartDownload(const std::wstring& url, const std::wstring& file,
                                  std::string* memory, DWORD_PTR userValue, DWORD startPos,
                                  DWORD bufferSize, DWORD readTimeoutMs,
                                  const DownloadLimits& limits, PartialFile partial) {
  return core_->StartDownload(
      DownloadTask{url, file, memory, userValue},
      Settings{startPos, bufferSize ? bufferSize : 2048, readTimeoutMs, limits, partial});
}

void CHttpDownload::SetLimits(const DownloadLimits& limits) {
  std::lock_guard<std::mutex> hold(core_->sessionLock);
  core_->limits = limits;
}

void CHttpDownload::StopDownload(const std::wstring& url) { core_->StopDownload(url); }

void CHttpDownload::PauseDownload(const std::wstring& url) {
  if (auto ctx = core_->FindContext(url)) ResetEvent(ctx->run);
}

void CHttpDownload::ResumeDownload(const std::wstring& url) {
  if (auto ctx = core_->FindContext(url)) SetEvent(ctx->run);
}

void CHttpDownload::CancelAllDownload() { core_->CancelAllDownload(); }

void CHttpDownload::AddEventHandler(IHttpDownloadEvent* handler) {
  std::lock_guard<std::recursive_mutex> hold(core_->listenerLock);
  auto& list = core_->listeners;
  if (handler && std::find(list.begin(), list.end(), handler) == list.end())
    list.push_back(handler);
}

void CHttpDownload::RemoveEventHandler(IHttpDownloadEvent* handler) {
  std::lock_guard<std::recursive_mutex> hold(core_->listenerLock);
  auto& list = core_->listeners;
  list.erase(std::remove(list.begin(), list.end(), handler), list.end());
}

CHttpDownload::Core::~Core() {
  // The last worker may be the last owner: the session outlives every request on it.
  if (session) {
    InternetSetStatusCallbackW(session, nullptr);
    InternetCloseHandle(session);
  }
}

void CHttpDownload::Core::Shutdown() {
  {
    std::lock_guard<std::mutex> hold(taskLock);
    closed = true;
  }
  if (IsOwnWorker()) {
    // Destroyed from a listener's call: that call's worker cannot be waited for here, and the
    // others may be waiting for the listener lock this thread holds. Ask them all to stop; they
    // keep the core alive until they end.
    std::lock_guard<std::mutex> hold(threadLock);
    for (const auto& entry : threads) entry.second->RequestStop();
  } else {
    CancelAllDownload();
    std::vector<std::shared_ptr<ThreadContext>> last;
    {
      std::lock_guard<std::mutex> hold(threadLock);
      last.swap(ending);
    }
    for (const auto& ctx : last) WaitForSingleObject(ctx->thread, kStopWaitMs);
  }
  // No listener call starts from here on. The lock is free unless a worker that was let go is
  // stuck inside a call; waiting for that one would never end.
  silenced = true;
  if (std::unique_lock<std::recursive_mutex> hold(listenerLock, std::try_to_lock); hold)
    listeners.clear();
  else
    DownloadLog(kLogWarn, L"~CHttpDownload a listener call does not return");
  std::lock_guard<std::mutex> hold(notifyLock);
  notify = nullptr;
}

bool CHttpDownload::Core::OpenSession() {
  // The lock is held by the caller.
  if (session) return true;
  session = InternetOpenW(kUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr,
                          INTERNET_FLAG_ASYNC);
  if (!session) return false;
  std::vector<BYTE> proxy(4096);
  DWORD length = static_cast<DWORD>(proxy.size());
  if (InternetQueryOptionW(nullptr, INTERNET_OPTION_PROXY, proxy.data(), &length))
    InternetSetOptionW(session, INTERNET_OPTION_PROXY, proxy.data(), length);
  InternetSetStatusCallbackW(session, StatusCallback);
  return true;
}

bool CHttpDownload::Core::StartDownload(const DownloadTask& task, const Settings& wanted) {
  const std::wstring logUrl = UrlForLog(task.url);
  auto ctx = std::make_shared<ThreadContext>();
  {
    std::lock_guard<std::mutex> hold(sessionLock);
    settings = wanted;
    if (!OpenSession()) {
      DownloadLog(kLogError, L"StartDownload %ls no session", logUrl.c_str());
      return false;
    }
    // Each task keeps the settings of its own start, whatever later starts ask for.
    ctx->settings = settings;
    ctx->settings.limits = wanted.limits.totalMs != 0 ? wanted.limits
                           : limits.totalMs != 0      ? limits
                           : task.file.empty()        ? kReplyLimits
                                                      : kFileLimits;
  }
  // AddDownload.
  {
    std::lock_guard<std::mutex> hold(taskLock);
    if (closed) return false;
    if (tasks.count(task.url)) {
      DownloadLog(kLogWarn, L"AddDownload %ls task exist already", logUrl.c_str());
      return false;
    }
    tasks[task.url] = task;
  }
  std::lock_guard<std::mutex> hold(threadLock);
  ctx->thread = CreateThread(nullptr, 0, ThreadMain, new ThreadArgs{shared_from_this(), task.url},
                             CREATE_SUSPENDED, &ctx->threadId);
  if (!ctx->thread) {
    std::lock_guard<std::mutex> holdTasks(taskLock);
    tasks.erase(task.url);
    return false;
  }
  threads[task.url] = ctx;
  DownloadLog(kLogDetail, L"AddDownload %ls create thread %u", logUrl.c_str(), ctx->threadId);
  ResumeThread(ctx->thread);
  return true;
}

std::shared_ptr<ThreadContext> CHttpDownload::Core::FindContext(const std::wstring& url) {
  std::lock_guard<std::mutex> hold(threadLock);
  auto it = threads.find(url);
  return it == threads.end() ? nullptr : it->second;
}

bool CHttpDownload::Core::IsOwnWorker() {
  const DWORD self = GetCurrentThreadId();
  std::lock_guard<std::mutex> hold(threadLock);
  // A worker past its task is listed among those ending; one that has ended may share an id
  // with a new thread, so only a running one counts.
  return std::any_of(threads.begin(), threads.end(),
                     [&](const auto& entry) { return entry.second->threadId == self; }) ||
         std::any_of(ending.begin(), ending.end(), [&](const auto& done) {
           return done->threadId == self && WaitForSingleObject(done->thread, 0) != WAIT_OBJECT_0;
         });
}

void CHttpDownload::Core::Forget(const std::wstring& url,
                                 const std::shared_ptr<ThreadContext>& ctx) {
  // Both entries go at once, and only while they are still this task's: a new start of the URL
  // may follow at once.
  std::lock_guard<std::mutex> holdThreads(threadLock);
  std::lock_guard<std::mutex> holdTasks(taskLock);
  auto own = threads.find(url);
  if (own == threads.end() || own->second != ctx) return;
  threads.erase(own);
  tasks.erase(url);
  if (ctx->threadId != GetCurrentThreadId()) return;
  std::erase_if(ending, [](const auto& done) {
    return WaitForSingleObject(done->thread, 0) == WAIT_OBJECT_0;
  });
  ending.push_back(ctx);
}

void CHttpDownload::Core::Notify(const std::function<void(IHttpDownloadEvent*)>& call) {
  // Held during the calls, so that a listener removed (on any other thread) is never called
  // afterwards.
  std::lock_guard<std::recursive_mutex> hold(listenerLock);
  const std::vector<IHttpDownloadEvent*> snapshot = listeners;
  for (IHttpDownloadEvent* l : snapshot) {
    if (silenced) return;
    if (std::find(listeners.begin(), listeners.end(), l) != listeners.end()) call(l);
  }
}

HWND CHttpDownload::Core::NotifyWindow() {
  std::lock_guard<std::mutex> hold(notifyLock);
  return notify;
}

void CHttpDownload::Core::Post(UINT message, WPARAM wParam, const DownloadTask& task) {
  HWND window = NotifyWindow();
  if (!window) return;
  PostHttpNotify(window, message, wParam, std::make_unique<DownloadTask>(task));
}

void CHttpDownload::Core::StopDownload(const std::wstring& url) {
  auto ctx = FindContext(url);
  if (!ctx) return;
  ctx->RequestStop();
  StopDownloadThread(url, ctx);
}

void CHttpDownload::Core::StopDownloadThread(const std::wstring& url,
                                             const std::shared_ptr<ThreadContext>& ctx) {
  // A listener stopping its own task: the thread ends by itself after the callback.
  if (ctx->threadId == GetCurrentThreadId()) return;
  if (WaitForSingleObject(ctx->thread, kStopWaitMs) == WAIT_OBJECT_0) return;
  DownloadLog(kLogWarn, L"begin TerminateThread %u", ctx->threadId);
  // Threads are asked, never killed. One that still does not end (a listener holding it) is
  // let go: it keeps the core alive, and its entries go now so that the URL can start again.
  TerminateThread(ctx->thread, kDownloadCancelled);
  Forget(url, ctx);
}

void CHttpDownload::Core::CancelAllDownload() {
  const DWORD self = GetCurrentThreadId();
  // Listeners may start new tasks while the others end: go on until none is left.
  for (;;) {
    std::vector<std::wstring> urls;
    {
      std::lock_guard<std::mutex> hold(threadLock);
      for (const auto& [url, ctx] : threads)
        if (ctx->threadId != self) urls.push_back(url);
    }
    if (urls.empty()) return;
    for (const auto& url : urls) StopDownload(url);
  }
}

void CHttpDownload::Core::DownloadThreadProc(const std::wstring& url) {
  const std::wstring logUrl = UrlForLog(url);
  DownloadLog(kLogDetail, L"DownloadThreadProc %ls start", logUrl.c_str());
  auto ctx = FindContext(url);
  if (url.empty()) {
    DownloadLog(kLogError, L"DownloadThreadProc url empty");
    Forget(url, ctx);
    return;
  }
  DownloadTask task;
  bool found = false;
  {
    std::lock_guard<std::mutex> hold(taskLock);
    auto it = tasks.find(url);
    if (it != tasks.end()) {
      task = it->second;
      found = true;
    }
  }
  if (!found || !ctx) {
    DownloadLog(kLogError, L"DownloadThreadProc null task info");
    Forget(url, ctx);
    return;
  }

  DWORD received = 0;
  const DWORD code = Transfer(task, *ctx, ctx->settings, received);

  DownloadResult result{task.url, task.file, task.memory,    task.userValue,
                        code,     0,         ctx->elapsedMs, received};
  // Bytes x 1000 / ms, not bytes / ms x 1000: that order cuts speeds to whole thousands and
  // reports 0 below 1000 bytes per second.
  if (ctx->elapsedMs != 0)
    result.speed = static_cast<DWORD>(static_cast<std::uint64_t>(received) * 1000 / ctx->elapsedMs);
  DownloadLog(kLogDetail, L"DownloadThreadProc %ls complete error code %u", logUrl.c_str(), code);
  // The entries go before anyone hears of the end, so that the URL can start again from the
  // completion (a retry) or from whatever the notice wakes, whichever thread gets there first.
  DownloadLog(kLogDetail, L"CleanupForDownloadThread tid %u", ctx->threadId);
  Forget(url, ctx);
  if (HWND window = NotifyWindow()) {
    PostHttpNotify(window, kMsgHttpDone, 0, std::make_unique<DownloadResult>(result));
  }
  Notify([&](IHttpDownloadEvent* l) { l->OnDownloadComplete(result); });
  // Still safe after the entries went: this worker shares the core.
  DownloadLog(kLogDetail, L"DownloadThreadProc %ls exit", logUrl.c_str());
}

DWORD CHttpDownload::Core::Transfer(const DownloadTask& task, ThreadContext& ctx,
                                    const Settings& settings, DWORD& received) {
  const std::wstring logUrl = UrlForLog(task.url);
  HINTERNET session;
  {
    std::lock_guard<std::mutex> hold(sessionLock);
    session = this->session;
  }
  std::FILE* file = nullptr;
  // Handles are closed (which ends their callbacks) before the context can go.
  struct Cleanup {
    ThreadContext& ctx;
    std::FILE*& file;
    ~Cleanup() {
      if (file) std::fclose(file);
      if (HINTERNET r = ctx.request.exchange(nullptr)) InternetCloseHandle(r);
      if (HINTERNET c = ctx.connection.exchange(nullptr)) InternetCloseHandle(c);
    }
  } cleanup{ctx, file};

  // Canonicalise, then crack.
  std::wstring canonical(2084, L'\0');
  DWORD length = static_cast<DWORD>(canonical.size());
  if (!InternetCanonicalizeUrlW(task.url.c_str(), canonical.data(), &length, ICU_NO_ENCODE)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return kDownloadConnectFailed;
    canonical.assign(length + 1, L'\0');
    length = static_cast<DWORD>(canonical.size());
    if (!InternetCanonicalizeUrlW(task.url.c_str(), canonical.data(), &length, ICU_NO_ENCODE))
      return kDownloadConnectFailed;
  }
  canonical.resize(length);
  WCHAR host[256], user[128], password[128];
  // The path is as long as the address allows: a query holding a long name in UTF-8, encoded,
  // runs past a fixed 2048 characters.
  std::vector<WCHAR> path(canonical.size() + 1);
  URL_COMPONENTSW parts{};
  parts.dwStructSize = sizeof parts;
  parts.lpszHostName = host;
  parts.dwHostNameLength = 256;
  parts.lpszUrlPath = path.data();
  parts.dwUrlPathLength = static_cast<DWORD>(path.size());
  parts.lpszUserName = user;
  parts.dwUserNameLength = 128;
  parts.lpszPassword = password;
  parts.dwPasswordLength = 128;
  if (!InternetCrackUrlW(canonical.c_str(), 0, 0, &parts)) return kDownloadConnectFailed;
  // https is served too (certificate and host checked), so updates can travel authenticated.
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  if (parts.nScheme != INTERNET_SCHEME_HTTP && !secure) return kDownloadConnectFailed;

  // A handle that comes later arrives through the status callback; 0 once it is there.
  auto awaitHandle = [&](HINTERNET& handle, const std::atomic<HINTERNET>& reported,
                         const wchar_t* step) -> DWORD {
    if (handle) return kDownloadOk;
    if (GetLastError() != ERROR_IO_PENDING) return kDownloadConnectFailed;
    const DWORD w = ctx.Wait(ctx.handleCreated, kRequestWaitMs);
    if (w == WAIT_OBJECT_0) return kDownloadCancelled;
    if (w != WAIT_OBJECT_0 + 1) {
      DownloadLog(kLogWarn, L"%ls %ls timeout", step, logUrl.c_str());
      return kDownloadTimeout;
    }
    handle = reported;
    return kDownloadOk;
  };

  // OpenInternetConnection.
  ResetEvent(ctx.handleCreated);
  HINTERNET connection = InternetConnectW(
      session, host, parts.nPort, parts.dwUserNameLength ? user : nullptr,
      parts.dwPasswordLength ? password : nullptr, INTERNET_SERVICE_HTTP, 0, ctx.Context());
  if (DWORD code = awaitHandle(connection, ctx.connection, L"OpenInternetConnection")) return code;
  ctx.connection = connection;

  // OpenInternetFile.
  ResetEvent(ctx.handleCreated);
  LPCWSTR accept[] = {L"*/*", nullptr};
  const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                      INTERNET_FLAG_PRAGMA_NOCACHE | (secure ? INTERNET_FLAG_SECURE : 0);
  HINTERNET request = HttpOpenRequestW(connection, L"GET", path.data(), L"HTTP/1.1", nullptr,
                                       accept, flags, ctx.Context());
  if (DWORD code = awaitHandle(request, ctx.request, L"OpenInternetFile")) return code;
  ctx.request = request;

  // SendHttpRequest: 0 when the headers are in, else the task's code.
  auto send = [&]() -> DWORD {
    ResetEvent(ctx.requestComplete);
    if (HttpSendRequestW(request, nullptr, 0, nullptr, 0)) return kDownloadOk;
    if (GetLastError() != ERROR_IO_PENDING)
      return GetLastError() == ERROR_INTERNET_TIMEOUT ? kDownloadTimeout : kDownloadConnectFailed;
    const DWORD w = ctx.Wait(ctx.requestComplete, kRequestWaitMs);
    if (w == WAIT_OBJECT_0) return kDownloadCancelled;
    if (w != WAIT_OBJECT_0 + 1) {
      DownloadLog(kLogWarn, L"SendHttpRequest %ls timeout", logUrl.c_str());
      return kDownloadTimeout;
    }
    std::lock_guard<std::mutex> hold(ctx.resultLock);
    if (ctx.lastResult.dwResult) return kDownloadOk;
    return ctx.lastResult.dwError == ERROR_INTERNET_TIMEOUT ? kDownloadTimeout
                                                            : kDownloadConnectFailed;
  };
  auto queryNumber = [&](DWORD level, DWORD& value) {
    DWORD size = sizeof value;
    return HttpQueryInfoW(request, level | HTTP_QUERY_FLAG_NUMBER, &value, &size, nullptr) != 0;
  };
  // 64-bit: a length cut to 32 bits would end a body above 4 GiB after a few bytes.
  auto queryLength = [&](std::uint64_t& value) {
    ULONGLONG length = 0;
    DWORD size = sizeof length;
    value = HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER64, &length,
                           &size, nullptr)
                ? length
                : 0;
  };
  std::uint64_t rangeFrom = 0;  // where the body asked for starts
  auto addRange = [&](std::uint64_t from) {
    rangeFrom = from;
    wchar_t header[64];
    std::swprintf(header, 64, L"Range: bytes=%llu-", static_cast<unsigned long long>(from));
    HttpAddRequestHeadersW(request, header, static_cast<DWORD>(-1),
                           HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
  };
  if (DWORD code = send()) return code;

  std::vector<WCHAR> raw(10240);
  DWORD rawSize = static_cast<DWORD>(raw.size() * sizeof(WCHAR));
  if (!HttpQueryInfoW(request, HTTP_QUERY_RAW_HEADERS_CRLF, raw.data(), &rawSize, nullptr) ||
      rawSize / sizeof(WCHAR) < 3)
    return kDownloadBadAnswer;
  DWORD status = 0;
  if (!queryNumber(HTTP_QUERY_STATUS_CODE, status)) return kDownloadBadAnswer;
  if (status == 302) {
    WCHAR location[2048];
    DWORD size = sizeof location;
    if (HttpQueryInfoW(request, HTTP_QUERY_LOCATION, location, &size, nullptr))
      DownloadLog(kLogInfo, L"DownloadThreadProc %ls 302 location %ls", logUrl.c_str(),
                  UrlForLog(location).c_str());
  }
  SYSTEMTIME modified{};
  DWORD modifiedSize = sizeof modified;
  const bool hasModified =
      HttpQueryInfoW(request, HTTP_QUERY_LAST_MODIFIED | HTTP_QUERY_FLAG_SYSTEMTIME, &modified,
                     &modifiedSize, nullptr) != 0;
  std::uint64_t contentLength = 0;
  queryLength(contentLength);
  ctx.lengthUnknown = contentLength == 0;

  const std::filesystem::path target = win32::ToUtf8(task.file);
  // The body goes beside the target and takes its place only when whole, so a failed download
  // never destroys the file that was there; the partial file is what a later start resumes.
  const std::filesystem::path partial = win32::ToUtf8(PartialDownloadPath(task.file));
  const bool keepsPartial = settings.partial == PartialFile::kKeep;
  // CheckResumePos: a partial file of the same version continues where it stopped.
  if (keepsPartial && !ctx.lengthUnknown && !task.file.empty() && hasModified) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(partial, ec);
    const std::int64_t seconds = ec ? 0 : FileSeconds(partial, ec);
    if (!ec && seconds == SystemTimeSeconds(modified) && size > 0 && size < contentLength) {
      addRange(size);
      ctx.resuming = true;
      if (DWORD code = send()) return code;
      queryLength(contentLength);
    }
  }
  if (settings.startPos != 0) {
    addRange(settings.startPos);
    ctx.resuming = true;
    if (DWORD code = send()) return code;
    queryLength(contentLength);
  }
  if (!queryNumber(HTTP_QUERY_STATUS_CODE, status)) return kDownloadBadAnswer;
  if (status == 206 && !PartStartsAt(request, rangeFrom)) {
    // Another part than the one asked for: appending it would corrupt the file, so the whole
    // body is asked for again.
    DownloadLog(kLogWarn, L"DownloadThreadProc %ls part not from %llu, starting over",
                logUrl.c_str(), static_cast<unsigned long long>(rangeFrom));
    HttpAddRequestHeadersW(request, L"Range:", static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_REPLACE);
    rangeFrom = 0;
    ctx.resuming = false;
    if (DWORD code = send()) return code;
    queryLength(contentLength);
    if (!queryNumber(HTTP_QUERY_STATUS_CODE, status)) return kDownloadBadAnswer;
    if (status == 206) return kDownloadBadAnswer;
  }
  ctx.lengthUnknown = contentLength == 0;
  if (status == 404) return kDownloadNotFound;
  if (status != 200 && status != 206) return kDownloadBadAnswer;
  if (contentLength > settings.limits.maxBytes) {
    DownloadLog(kLogWarn, L"DownloadThreadProc %ls length %llu above the limit %llu",
                logUrl.c_str(), static_cast<unsigned long long>(contentLength),
                static_cast<unsigned long long>(settings.limits.maxBytes));
    return kDownloadBadAnswer;
  }
  if (ctx.resuming && status != 206) {
    // The server sent the whole body: appending it would corrupt the file, so start over.
    DownloadLog(kLogInfo, L"DownloadThreadProc %ls range refused, starting over", logUrl.c_str());
    ctx.resuming = false;
  }

  bool ownsPartial = false;  // this task has written the partial file
  if (!task.file.empty()) {
    file = std::fopen(partial.c_str(), ctx.resuming ? "ab" : "wb");
    if (!file) return kDownloadFileFailed;
    ownsPartial = true;
  }

  ctx.startTick = GetTickCount();
  DWORD lastSpeedTick = ctx.startTick;
  std::vector<char> buffer(settings.bufferSize);
  std::uint64_t remaining = contentLength;
  std::uint64_t total = 0;  // the result's count is 32-bit; percentages must not wrap
  Post(kMsgHttpProgress, 0, task);
  Notify([&](IHttpDownloadEvent* l) { l->OnDownloadProgress(0, task); });

  auto finish = [&](DWORD code) {
    ctx.elapsedMs = GetTickCount() - ctx.startTick;
    // A read may still be pending on the buffers here: closing the request cancels it before
    // they go out of scope.
    if (HINTERNET r = ctx.request.exchange(nullptr)) InternetCloseHandle(r);
    if (code != kDownloadOk && ownsPartial && !keepsPartial) {
      if (file) std::fclose(file);
      file = nullptr;
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
    } else if (code != kDownloadOk && file && hasModified) {
      // A partial file carries the server's version stamp, so that the next start resumes it.
      std::fclose(file);
      file = nullptr;
      SetFileSeconds(partial, SystemTimeSeconds(modified));
    }
    return code;
  };
  for (;;) {
    // A paused task waits here, between two reads, where it holds nothing.
    if (WaitForSingleObject(ctx.run, 0) != WAIT_OBJECT_0) ctx.Wait(ctx.run, INFINITE);
    if (ctx.stopRequested) {
      DownloadLog(kLogInfo, L"DownloadThreadProc %ls quit", logUrl.c_str());
      return finish(kDownloadCancelled);
    }
    const DWORD spent = GetTickCount() - ctx.startTick;
    auto overTime = [&] {
      DownloadLog(kLogWarn, L"DownloadThreadProc %ls not done within %u ms", logUrl.c_str(),
                  settings.limits.totalMs);
      return finish(kDownloadTimeout);
    };
    if (spent >= settings.limits.totalMs) return overTime();
    const DWORD left = settings.limits.totalMs - spent;
    const DWORD want = !ctx.lengthUnknown && remaining < buffer.size()
                           ? static_cast<DWORD>(remaining)
                           : static_cast<DWORD>(buffer.size());
    INTERNET_BUFFERSA piece{
        sizeof(INTERNET_BUFFERSA), nullptr, nullptr, 0, 0, buffer.data(), want, 0, 0, 0};
    ResetEvent(ctx.requestComplete);
    if (!InternetReadFileExA(request, &piece, IRF_ASYNC, ctx.Context())) {
      DWORD error = GetLastError();
      if (error == ERROR_IO_PENDING) {
        const DWORD w = ctx.Wait(ctx.requestComplete, std::min(settings.readTimeoutMs, left));
        if (w == WAIT_OBJECT_0) {
          DownloadLog(kLogInfo, L"DownloadThreadProc %ls download task cancel", logUrl.c_str());
          return finish(kDownloadCancelled);
        }
        if (w == WAIT_TIMEOUT && left < settings.readTimeoutMs) return overTime();
        if (w == WAIT_TIMEOUT) {
          DownloadLog(kLogWarn,
                      L"DownloadThreadProc %ls download task read buffer with size %u timeout %u",
                      logUrl.c_str(), want, settings.readTimeoutMs);
          return finish(kDownloadTimeout);
        }
        if (w == WAIT_FAILED) {
          DownloadLog(kLogError, L"DownloadThreadProc %ls download task wait error",
                      logUrl.c_str());
        } else {
          std::lock_guard<std::mutex> hold(ctx.resultLock);
          error = ctx.lastResult.dwResult ? 0 : ctx.lastResult.dwError;
        }
      }
      if (error != 0 && error != ERROR_IO_PENDING) {
        if (const wchar_t* name = ErrorName(error))
          DownloadLog(kLogError, L"DownloadThreadProc %ls %ls", logUrl.c_str(), name);
        return finish(kDownloadNetworkFailed);
      }
    }
    const DWORD n = piece.dwBufferLength;
    if (total + n > settings.limits.maxBytes) {
      DownloadLog(kLogWarn, L"DownloadThreadProc %ls body above the limit %llu", logUrl.c_str(),
                  static_cast<unsigned long long>(settings.limits.maxBytes));
      if (file) {
        // Resuming it would only go on past the limit: what came is discarded.
        std::fclose(file);
        file = nullptr;
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
      }
      return finish(kDownloadBadAnswer);
    }
    if (n > 0) {
      Notify([&](IHttpDownloadEvent* l) { l->OnDownloadData(buffer.data(), n, task); });
      if (file) {
        // A short write would leave a damaged file reported as complete.
        if (std::fwrite(buffer.data(), 1, n, file) != n) return finish(kDownloadFileFailed);
      } else if (task.memory) {
        task.memory->append(buffer.data(), n);
      }
      received += n;
      total += n;
      remaining = remaining > n ? remaining - n : 0;
      ctx.bytesSinceSpeed += n;
      Post(kMsgHttpReceived, received, task);
      const DWORD now = GetTickCount();
      if (now - lastSpeedTick >= kSpeedIntervalMs) {
        // Multiplied before dividing, like the average speed of the result.
        const DWORD speed = static_cast<DWORD>(static_cast<std::uint64_t>(ctx.bytesSinceSpeed) *
                                               1000 / (now - lastSpeedTick));
        Post(kMsgHttpSpeed, speed, task);
        Notify([&](IHttpDownloadEvent* l) { l->OnDownloadSpeed(speed, task); });
        lastSpeedTick = now;
        ctx.bytesSinceSpeed = 0;
      }
      if (!ctx.lengthUnknown) {
        // 64-bit: received * 100 overflows 32 bits beyond about 42.9 MB.
        const DWORD percent =
            static_cast<DWORD>(std::min<std::uint64_t>(100, total * 100 / contentLength));
        if (percent > ctx.lastPercent) {
          ctx.lastPercent = percent;
          Post(kMsgHttpProgress, percent, task);
          Notify([&](IHttpDownloadEvent* l) { l->OnDownloadProgress(percent, task); });
        }
      }
    } else if (!ctx.lengthUnknown) {
      DWORD state = 0;
      const BOOL connected = InternetGetConnectedState(&state, 0);
      const BOOL reachable =
          InternetCheckConnectionW(canonical.c_str(), FLAG_ICC_FORCE_CONNECTION, 0);
      DownloadLog(kLogError,
                  L"DownloadThreadProc %ls network fail.check connection result %d.last error %u",
                  logUrl.c_str(), connected && reachable ? 1 : 0, GetLastError());
      return finish(kDownloadNetworkFailed);
    }
    const bool complete = ctx.lengthUnknown ? n == 0 : remaining == 0;
    if (complete) {
      Sleep(100);
      const BOOL first = InternetGetConnectedState(nullptr, 0);
      if (!first)
        DownloadLog(kLogError, L"DownloadThreadProc %ls DOWNLOAD_ERROR_NETWORK_FAILED afas",
                    logUrl.c_str());
      Sleep(100);
      const BOOL second = InternetGetConnectedState(nullptr, 0);
      if (!first || !second) {
        if (!second)
          DownloadLog(kLogError, L"DownloadThreadProc %ls DOWNLOAD_ERROR_NETWORK_FAILED fdsf",
                      logUrl.c_str());
        return finish(kDownloadNetworkFailed);
      }
      if (ctx.lengthUnknown) {
        // Only now is the size known: the task is whole, which its listeners see as 100 %.
        Post(kMsgHttpProgress, 100, task);
        Notify([&](IHttpDownloadEvent* l) { l->OnDownloadProgress(100, task); });
      }
      if (file) {
        const bool flushed = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
        const bool closed = std::fclose(file) == 0;
        file = nullptr;
        if (!flushed || !closed) return finish(kDownloadFileFailed);
        if (hasModified) SetFileSeconds(partial, SystemTimeSeconds(modified));
        std::error_code ec;
        std::filesystem::rename(partial, target, ec);
        if (ec) {
          DownloadLog(kLogError, L"DownloadThreadProc %ls rename failed %ls", logUrl.c_str(),
                      win32::FromUtf8(ec.message()).c_str());
          return finish(kDownloadFileFailed);
        }
      }
      return finish(kDownloadOk);
    }
    ctx.Wait(ctx.stop, 10);
  }
}
