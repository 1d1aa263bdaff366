#pragma once
// Handle objects behind HINTERNET values. A handle value is looked up in one table; callers
// work on a shared copy, so a handle closed by another thread stays valid memory until every
// call in flight returns.
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "wininet/WinInet.h"

namespace wininet::detail {

enum class Kind { Session, Connect, Request };

// INTERNET_OPTION_RECEIVE_TIMEOUT when nobody sets it, as on the platform.
constexpr DWORD kDefaultReceiveTimeoutMs = 30000;

struct Object {
  Kind kind;
  HINTERNET handle = nullptr;
  DWORD_PTR context = 0;
  std::mutex callbackLock;
  INTERNET_STATUS_CALLBACK callback = nullptr;
  // The longest a transfer may go without receiving anything; 0 or INFINITE: no limit. A new
  // handle takes its parent's.
  std::atomic<DWORD> receiveTimeoutMs{kDefaultReceiveTimeoutMs};

  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  // Ends every blocked operation on this handle and its children.
  virtual void Abort() {}

  INTERNET_STATUS_CALLBACK Callback();
  // Calls the status callback (never for a context of 0, as the platform does).
  void Notify(DWORD status, LPVOID info, DWORD infoLength);
};

struct Request;

struct Session : Object {
  std::string agent;  // UTF-8
  DWORD access = INTERNET_OPEN_TYPE_PRECONFIG;
  std::string proxy;
  std::string bypass;
  DWORD flags = 0;

  std::mutex childLock;
  std::vector<std::weak_ptr<Object>> children;
  bool aborted = false;

  Session() : Object(Kind::Session) {}
  bool Async() const { return (flags & INTERNET_FLAG_ASYNC) != 0; }
  void Abort() override;
  void Adopt(const std::shared_ptr<Object>& child);
};

struct Connect : Object {
  std::shared_ptr<Session> session;
  std::string host;
  INTERNET_PORT port = 0;
  std::string user;
  std::string password;

  std::mutex childLock;
  std::vector<std::weak_ptr<Object>> children;

  Connect() : Object(Kind::Connect) {}
  void Abort() override;
};

// The transfer thread holds its own reference: a status callback may close the handle (and drop
// every other reference) while the thread still runs.
struct Request : Object, std::enable_shared_from_this<Request> {
  std::shared_ptr<Session> session;
  std::string url;  // full URL without user information
  std::string user;
  std::string password;
  std::string verb = "GET";
  DWORD flags = 0;
  std::vector<std::string> headers;  // "Name: value"

  std::mutex lock;
  std::condition_variable changed;
  std::thread worker;
  CURLM* multi = nullptr;  // set while the worker's transfer runs
  bool abort = false;
  bool unpause = false;
  bool paused = false;

  // Answer of the current send.
  bool started = false;
  bool headersDone = false;
  bool finished = false;
  DWORD failure = 0;  // error of a failed transfer, 0 while none
  int responses = 0;
  int status = 0;
  std::string version;     // "HTTP/1.1"
  std::string rawHeaders;  // status line and fields of the final answer, CR LF ended
  std::vector<std::pair<std::string, std::string>> fields;
  std::string body;
  std::size_t bodyPos = 0;
  std::chrono::steady_clock::time_point lastReceived;  // headers or body

  // Asynchronous operations waiting for the worker.
  bool sendPending = false;
  INTERNET_BUFFERSA* pendingRead = nullptr;

  Request() : Object(Kind::Request) {}
  ~Request() override;
  void Abort() override;

  // Starts (or restarts) the transfer; the request's headers are sent as they stand.
  void Start(bool asyncSend);
  // Ends the transfer thread, if any.
  void StopWorker();
  void Run();

  std::size_t Available() const { return body.size() - bodyPos; }
  // Copies up to n buffered bytes; the lock is held.
  DWORD Take(void* to, DWORD n);
  // Error of a read that finds no bytes: 0 for the end of the body.
  DWORD ReadFailure() const;
  const std::string* Field(const std::string& name) const;
};

std::shared_ptr<Object> Find(HINTERNET handle);
HINTERNET Register(const std::shared_ptr<Object>& object);

// libcurl's process-wide set-up, done once before the first transfer.
void EnsureCurl();

// Applies what every request's transfer needs from its session.
void ConfigureTransfer(CURL* easy, const Session& session);
DWORD ErrorFromCurl(CURLcode code);

// A URL's parts as written (nothing decoded); false when it does not parse.
struct UrlParts {
  std::string scheme;
  std::string host;
  INTERNET_PORT port = 0;  // the scheme's default when the URL has none
  std::string user;
  std::string password;
  std::string path;
  std::string extra;  // "?query" and "#fragment"
};
bool CrackUrl(const std::wstring& url, UrlParts& parts);

// Splits "A: b\r\nC: d" into lines; an empty text gives none.
std::vector<std::string> HeaderLines(const std::string& text);
void AddHeader(std::vector<std::string>& headers, const std::string& line, bool replace);

}  // namespace wininet::detail
