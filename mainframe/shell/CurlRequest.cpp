#include "CurlRequest.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <optional>

#include "win32/Handle.h"
#include "win32/Thread.h"
#include "win32/Time.h"

namespace {

constexpr ULONGLONG kProgressIntervalMs = 300;
constexpr long kDefaultConnectTimeoutMs = 5000;
constexpr long kDefaultTotalTimeoutMs = 15000;
// What an answer may hold: the services it talks to (statistics) answer a few bytes; an answer
// that goes on ends the transfer instead of filling memory or the disk.
constexpr size_t kAnswerLimit = 1 << 20;
// Bounds only a fault: what the exit waits for is local work (setting libcurl up) and transfers
// it has ended itself.
constexpr DWORD kExitWaitMs = 5000;
constexpr int kPollMs = 1000;

std::atomic<long> g_connectTimeoutMs{kDefaultConnectTimeoutMs};
std::atomic<long> g_totalTimeoutMs{kDefaultTotalTimeoutMs};

// The transfers under way, so that they can be ended without waiting for their time-outs.
struct Transfer {
  CURLM* multi;
  bool abort = false;
};

struct Requests {
  std::mutex lock;
  std::condition_variable ended;  // a transfer or a request thread ended
  std::list<Transfer*> live;
  // Request threads from Start to their last step, also while they set libcurl up: a thread
  // still loading libcurl when the process tears its libraries down would crash it.
  int threads = 0;
  bool ending = false;  // the program ends: no transfer starts from now on
  std::function<void()> beforeTransfer;
};

// Never destroyed: a request thread may still leave it while the process ends.
Requests& AllRequests() {
  static auto* requests = new Requests;
  return *requests;
}

bool Ending() {
  Requests& requests = AllRequests();
  std::lock_guard hold(requests.lock);
  return requests.ending;
}

// Ends the requests when the program exits, instead of letting one run on while the process
// tears down its libraries. Exit handlers registered later run earlier: OpenSSL's clean-up,
// registered when the first request thread sets libcurl up, would run before this one while
// that thread may still be setting up or transferring. The process's end frees it anyway, so
// OpenSSL is set up without it: libcrypto loads through lazymedia, which does so at its first
// use, and SetUpAndPerform asks for it before libcurl's set-up.
struct EndRequestsAtExit {
  ~EndRequestsAtExit() { CURLRequest::EndAll(kExitWaitMs); }
} g_endRequestsAtExit;

void CountThreadOut() {
  Requests& requests = AllRequests();
  {
    std::lock_guard hold(requests.lock);
    --requests.threads;
  }
  requests.ended.notify_all();
}

// Counts the request thread out at its very last step.
struct CountedThread {
  ~CountedThread() { CountThreadOut(); }
};

// With the lock held: ends every transfer under way.
void AbortLive(const Requests& requests) {
  for (Transfer* transfer : requests.live) {
    transfer->abort = true;
    curl_multi_wakeup(transfer->multi);
  }
}

size_t WriteAnswer(char* data, size_t size, size_t count, void* user) {
  auto* task = static_cast<CURLRequest::Task*>(user);
  const size_t bytes = size * count;
  // Anything but `bytes` ends the transfer with libcurl's write error.
  if (bytes > kAnswerLimit - std::min(task->received, kAnswerLimit)) return 0;
  task->received += bytes;
  if (task->outputFile != nullptr) return std::fwrite(data, 1, bytes, task->outputFile);
  task->answer->append(data, bytes);
  return bytes;
}

int ReportProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  const auto& task = *static_cast<std::shared_ptr<CURLRequest::Task>*>(user);
  if (total <= 0) return 0;
  auto delegate = task->delegate.lock();
  if (!delegate) return 0;
  const ULONGLONG tick = GetTickCount64();
  if (tick - task->lastProgressTime <= kProgressIntervalMs) return 0;
  task->lastProgressTime = tick;
  delegate->OnRequestProgress(task, static_cast<int>(now * 100 / total));
  curl_off_t speed = 0;
  if (curl_easy_getinfo(static_cast<CURL*>(task->handle), CURLINFO_SPEED_DOWNLOAD_T, &speed) ==
          CURLE_OK &&
      speed > 0)
    delegate->OnRequestSpeed(task, static_cast<double>(speed) / 1024);
  return 0;
}

// Runs the transfer until it ends or is aborted; a wake-up ends the wait at once.
CURLcode Perform(CURL* easy) {
  CURLM* multi = curl_multi_init();
  if (multi == nullptr) return CURLE_OUT_OF_MEMORY;
  curl_multi_add_handle(multi, easy);
  Transfer transfer{multi};
  Requests& requests = AllRequests();
  {
    std::lock_guard hold(requests.lock);
    // The program's end came while this request was setting up: it starts nothing.
    transfer.abort = requests.ending;
    requests.live.push_back(&transfer);
  }
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  for (;;) {
    {
      std::lock_guard hold(requests.lock);
      if (transfer.abort) break;
    }
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      CURLMsg* msg = curl_multi_info_read(multi, &left);
      result = msg != nullptr && msg->msg == CURLMSG_DONE ? msg->data.result : CURLE_FAILED_INIT;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
  }
  {
    std::lock_guard hold(requests.lock);
    requests.live.remove(&transfer);
  }
  requests.ended.notify_all();
  curl_multi_remove_handle(multi, easy);
  curl_multi_cleanup(multi);
  return result;
}

// Sets the transfer up and runs it; nothing when libcurl cannot be set up.
std::optional<CURLcode> SetUpAndPerform(std::shared_ptr<CURLRequest::Task>& task) {
  // libcurl's global set-up, once, on the first request's thread: it loads libcurl and its two
  // dozen libraries, which the caller (start-up's report among them) should not wait for. It
  // is thread-safe in the libcurl this is built with.
  static const bool initialised = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1 &&
                                  curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) return std::nullopt;
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return std::nullopt;
  task->handle = easy;
  if (!task->outputPath.empty()) task->outputFile = std::fopen(task->outputPath.c_str(), "wb");

  curl_easy_setopt(easy, CURLOPT_URL, task->url.c_str());
  // Plain web requests only: a setting naming another scheme reaches nothing.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // An ended transfer does not wait for a name lookup that is still under way.
  curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, g_connectTimeoutMs.load());
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, g_totalTimeoutMs.load());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteAnswer);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, task.get());
  if (!task->delegate.expired()) {
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, ReportProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &task);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  }
  if (task->body) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, task->body.get());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(task->bodyLength));
  }
  curl_slist* headers = nullptr;
  for (const std::string& header : task->headers)
    headers = curl_slist_append(headers, header.c_str());
  if (headers != nullptr) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

  const CURLcode result = Perform(easy);

  if (task->outputFile != nullptr) {
    std::fclose(task->outputFile);
    task->outputFile = nullptr;
  }
  curl_easy_cleanup(easy);
  task->handle = nullptr;
  curl_slist_free_all(headers);
  return result;
}

}  // namespace

int CURLRequest::Start(const std::string& url, const std::string& outputPath,
                       const std::shared_ptr<Delegate>& delegate, const void* body, int bodyLength,
                       const std::vector<std::string>& headers, int reserved) {
  if (url.empty()) return -1;
  auto task = std::make_shared<Task>();
  task->lastProgressTime = task->startOrElapsedTime = GetTickCount64();
  task->url = url;
  task->outputPath = outputPath;
  task->delegate = delegate;
  task->headers = headers;
  task->reserved = reserved;
  if (body != nullptr && bodyLength >= 0) {
    task->bodyLength = bodyLength;
    task->body = std::make_unique<char[]>(static_cast<size_t>(bodyLength) + 1);
    std::memcpy(task->body.get(), body, static_cast<size_t>(bodyLength));
  }
  Requests& requests = AllRequests();
  {
    std::lock_guard hold(requests.lock);
    if (requests.ending) return -1;
    ++requests.threads;
  }
  auto* param = new std::shared_ptr<Task>(std::move(task));
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, ThreadProc, param, CREATE_SUSPENDED, &id);
  if (thread == nullptr) {
    delete param;
    CountThreadOut();
    return -1;
  }
  ResumeThread(thread);
  CloseHandle(thread);
  return static_cast<int>(id);
}

DWORD CURLRequest::ThreadProc(LPVOID param) {
  // Declared first, so that it counts the thread out after everything else.
  const CountedThread counted;
  std::unique_ptr<std::shared_ptr<Task>> owned(static_cast<std::shared_ptr<Task>*>(param));
  std::shared_ptr<Task>& task = *owned;
  if (task->url.empty()) return static_cast<DWORD>(-1);
  std::function<void()> beforeTransfer;
  {
    Requests& requests = AllRequests();
    std::lock_guard hold(requests.lock);
    beforeTransfer = requests.beforeTransfer;
  }
  if (beforeTransfer) beforeTransfer();
  // A request the program's end overtook loads nothing: libraries loaded now would be set up
  // while the process tears the others down.
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  if (!Ending()) {
    const std::optional<CURLcode> performed = SetUpAndPerform(task);
    if (!performed) return static_cast<DWORD>(-1);
    result = *performed;
  }
  if (auto delegate = task->delegate.lock()) {
    task->startOrElapsedTime = GetTickCount64() - task->startOrElapsedTime;
    delegate->OnRequestComplete(task, result);
  }
  return static_cast<DWORD>(result);
}

void CURLRequest::SetTimeouts(long connectMs, long totalMs) {
  g_connectTimeoutMs = connectMs;
  g_totalTimeoutMs = totalMs;
}

bool CURLRequest::AbortAll(DWORD boundMs) {
  Requests& requests = AllRequests();
  std::unique_lock hold(requests.lock);
  AbortLive(requests);
  return requests.ended.wait_for(hold, std::chrono::milliseconds(boundMs),
                                 [&] { return requests.live.empty(); });
}

bool CURLRequest::EndAll(DWORD boundMs) {
  Requests& requests = AllRequests();
  std::unique_lock hold(requests.lock);
  requests.ending = true;
  AbortLive(requests);
  return requests.ended.wait_for(hold, std::chrono::milliseconds(boundMs),
                                 [&] { return requests.threads == 0; });
}

void CURLRequest::SetBeforeTransfer(std::function<void()> hook) {
  Requests& requests = AllRequests();
  std::lock_guard hold(requests.lock);
  requests.beforeTransfer = std::move(hook);
}
