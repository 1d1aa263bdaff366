// HTTP requests: one transfer thread per sent request runs libcurl's multi loop, so a close
// from any thread wakes it at once. The body is buffered up to a bound; beyond it the transfer
// pauses until the reader catches up.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Internal.h"
#include "win32/Strings.h"

namespace wininet::detail {
namespace {

// Upper bound on unread body bytes. When Available() reaches it, OnBody pauses the transfer, and
// Take asks for it to resume once the backlog drops to half, so 1 MiB pauses and 512 KiB resumes.
// It is also the consumed-prefix size at which OnBody compacts the buffer.
constexpr std::size_t kBufferCap = 1u << 20;

std::string Lower(std::string s) {
  // The cast through unsigned char keeps std::tolower defined for bytes above 127. Field relies on
  // names lowercased here, so its lookups ignore case.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Removes trailing CR, LF and spaces and leading spaces, so " Content-Length: 5\r\n" becomes
// "Content-Length: 5".
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

// 304 counts as a final answer, so its blank line ends the headers instead of waiting for another
// response.
bool IsRedirect(int status) { return status >= 300 && status < 400 && status != 304; }

// libcurl header callback, run on the transfer thread once per header line of every response in a
// 1xx or redirect chain. A status line starts a fresh header set, and only the blank line of the
// last response sets headersDone. Returning 0 instead of size * count makes libcurl fail the
// transfer, which is how an abort stops it.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Request*>(user);
  const std::string line(data, size * count);
  // The completion is noted under the lock but sent after the lock is released, so the status
  // callback never runs while the request's lock is held.
  bool complete = false;
  {
    std::lock_guard<std::mutex> hold(r->lock);
    if (r->abort) return 0;
    r->lastReceived = std::chrono::steady_clock::now();
    // Once the final headers are in, any further lines are trailers and are not recorded.
    if (r->headersDone) return size * count;  // trailers
    if (line.rfind("HTTP/", 0) == 0) {
      ++r->responses;
      const std::string status = Trim(line);
      // Each response replaces the previous header set, so after a 302 followed by a 200, queries
      // see only the 200's headers.
      r->rawHeaders = status + "\r\n";
      r->fields.clear();
      const std::size_t sp = status.find(' ');
      r->version = status.substr(0, sp);
      // "HTTP/1.1 200 OK" gives version "HTTP/1.1" and status 200. A status line without a space
      // gives status 0.
      r->status = sp == std::string::npos ? 0 : std::atoi(status.c_str() + sp + 1);
    } else if (Trim(line).empty()) {
      const bool follow = (r->flags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0;
      // Another header block follows after an interim 1xx, or after a redirect that libcurl will
      // follow: following is on, Location is present and at most 10 responses have been counted
      // (Run sets the same 10 as CURLOPT_MAXREDIRS).
      const bool more =
          (r->status >= 100 && r->status < 200) ||
          (follow && IsRedirect(r->status) && r->Field("location") && r->responses <= 10);
      if (!more) {
        r->headersDone = true;
        r->rawHeaders += "\r\n";
        // Only an asynchronous send is waiting for this notice. Clearing sendPending keeps Run's
        // failure path from reporting the same send again.
        complete = r->sendPending;
        r->sendPending = false;
        // Wakes WaitForHeaders in a synchronous send or open.
        r->changed.notify_all();
      }
    } else {
      const std::string field = Trim(line);
      r->rawHeaders += field + "\r\n";
      const std::size_t colon = field.find(':');
      if (colon != std::string::npos)
        r->fields.emplace_back(Lower(field.substr(0, colon)), Trim(field.substr(colon + 1)));
    }
  }
  if (complete) {
    INTERNET_ASYNC_RESULT result{TRUE, 0};
    r->Notify(INTERNET_STATUS_REQUEST_COMPLETE, &result, sizeof result);
  }
  return size * count;
}

// libcurl write callback on the transfer thread. It appends to body, which readers consume from
// bodyPos. A read parked by InternetReadFileExA is filled straight from the new data and
// completed.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Request*>(user);
  const std::size_t n = size * count;
  INTERNET_BUFFERSA* filled = nullptr;
  {
    std::lock_guard<std::mutex> hold(r->lock);
    if (r->abort) return 0;
    // CURL_WRITEFUNC_PAUSE makes libcurl keep these bytes and deliver them again after the resume,
    // so nothing is lost. The paused flag lets Take ask for the resume and keeps Run from counting
    // the pause as idle time.
    if (r->Available() >= kBufferCap) {
      r->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    // A fully drained buffer restarts at zero. Otherwise the consumed prefix is erased once it
    // reaches the cap: with bodyPos at 1 MiB and 100 bytes unread, only those 100 bytes stay.
    if (r->bodyPos == r->body.size()) {
      r->body.clear();
      r->bodyPos = 0;
    } else if (r->bodyPos >= kBufferCap) {
      r->body.erase(0, r->bodyPos);
      r->bodyPos = 0;
    }
    r->body.append(data, n);
    r->lastReceived = std::chrono::steady_clock::now();
    if (r->pendingRead) {
      filled = r->pendingRead;
      r->pendingRead = nullptr;
      // The parked buffer's dwBufferLength becomes the number of bytes actually copied into it.
      filled->dwBufferLength = r->Take(filled->lpvBuffer, filled->dwBufferLength);
    }
    // Wakes synchronous readers blocked in InternetReadFile or InternetReadFileExA.
    r->changed.notify_all();
  }
  if (filled) {
    INTERNET_ASYNC_RESULT result{TRUE, 0};
    r->Notify(INTERNET_STATUS_REQUEST_COMPLETE, &result, sizeof result);
  }
  return n;
}

}  // namespace

Request::~Request() {
  // Only the transfer thread itself can still own it here: its handle was closed from a callback
  // (everyone else joins it).
  if (worker.joinable()) worker.detach();
}

void Request::Abort() {
  std::lock_guard<std::mutex> hold(lock);
  // Callbacks return 0 and the Run loop exits on this flag. A parked read and a pending send are
  // dropped, so Run reports no completion for either.
  abort = true;
  pendingRead = nullptr;
  sendPending = false;
  // multi is set only while Run's loop owns it, and only under this lock. The wakeup breaks
  // curl_multi_poll at once instead of after its timeout.
  if (multi) curl_multi_wakeup(multi);
  changed.notify_all();
}

void Request::StopWorker() {
  Abort();
  if (!worker.joinable()) return;
  // A thread cannot join itself, so a stop issued from the transfer thread (for example from a
  // status callback) detaches it instead.
  if (worker.get_id() == std::this_thread::get_id())
    worker.detach();
  else
    worker.join();
}

void Request::Start(bool asyncSend) {
  // StopWorker runs before the lock is taken because Abort locks, and the worker may need the lock
  // to finish before join returns. Every field is then reset so a resend starts from a clean
  // state.
  StopWorker();
  std::lock_guard<std::mutex> hold(lock);
  abort = unpause = paused = false;
  started = true;
  headersDone = finished = false;
  failure = 0;
  responses = status = 0;
  version.clear();
  rawHeaders.clear();
  fields.clear();
  body.clear();
  bodyPos = 0;
  pendingRead = nullptr;
  sendPending = asyncSend;
  // The thread holds a shared_ptr, so the Request outlives a handle that is closed mid-transfer.
  worker = std::thread([self = shared_from_this()] { self->Run(); });
}

void Request::Run() {
  CURL* easy = curl_easy_init();
  CURLM* m = curl_multi_init();
  curl_slist* list = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock);
    // The header list is copied under the lock because HttpAddRequestHeadersW edits headers from
    // other threads.
    for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  }
  ConfigureTransfer(easy, *session);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  if (verb == "GET")
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  else if (verb == "HEAD")
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  else
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.c_str());
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION,
                   (flags & INTERNET_FLAG_NO_AUTO_REDIRECT) ? 0L : 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  if (!user.empty()) {
    curl_easy_setopt(easy, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, password.c_str());
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_multi_add_handle(m, easy);
  const DWORD timeoutMs = receiveTimeoutMs;
  // The receive timeout is read once per transfer. Zero or INFINITE means no idle limit.
  const bool bounded = timeoutMs != 0 && timeoutMs != INFINITE;
  const auto timeout = std::chrono::milliseconds(timeoutMs);
  {
    std::lock_guard<std::mutex> hold(lock);
    // Publishing multi lets Abort and Take wake the poll. Run clears it under the lock before
    // cleanup, so no wakeup reaches a freed handle.
    multi = m;
    lastReceived = std::chrono::steady_clock::now();
  }
  CURLcode result = CURLE_OK;
  for (bool done = false; !done;) {
    bool resume = false;
    {
      std::lock_guard<std::mutex> hold(lock);
      if (abort) {
        result = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      // Take only sets unpause. curl_easy_pause is called here, on the thread that drives the
      // transfer.
      if (unpause) {
        unpause = paused = false;
        resume = true;
      }
    }
    if (resume) curl_easy_pause(easy, CURLPAUSE_CONT);
    int running = 0;
    curl_multi_perform(m, &running);
    int left = 0;
    // There is only one easy handle, so a CURLMSG_DONE message means the whole transfer has ended.
    while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        result = msg->data.result;
        done = true;
      }
    }
    if (done) break;
    // The poll waits at most a second, or just past the idle deadline: a 30000 ms timeout with
    // 29500 ms idle gives 501 ms.
    int waitMs = 1000;
    if (bounded) {
      std::lock_guard<std::mutex> hold(lock);
      const auto now = std::chrono::steady_clock::now();
      // A transfer held back by its reader is not a silent server.
      if (paused) lastReceived = now;
      const auto idle = now - lastReceived;
      if (idle >= timeout) {
        result = CURLE_OPERATION_TIMEDOUT;
        break;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(timeout - idle);
      waitMs = static_cast<int>(std::min<long long>(waitMs, left.count() + 1));
    }
    curl_multi_poll(m, nullptr, 0, waitMs, nullptr);
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    multi = nullptr;
  }
  curl_multi_remove_handle(m, easy);
  curl_easy_cleanup(easy);
  curl_multi_cleanup(m);
  curl_slist_free_all(list);

  bool sendFailed = false;
  INTERNET_BUFFERSA* filled = nullptr;
  INTERNET_ASYNC_RESULT readResult{TRUE, 0};
  {
    std::lock_guard<std::mutex> hold(lock);
    finished = true;
    // A cancel overrides libcurl's result. A transfer that ends without its final headers is never
    // a success, so WaitForHeaders cannot return TRUE on it.
    failure = abort ? ERROR_INTERNET_OPERATION_CANCELLED : ErrorFromCurl(result);
    if (!headersDone && failure == 0) failure = ERROR_INTERNET_CONNECTION_RESET;
    // An asynchronous send that OnHeader never completed is reported failed, with the error just
    // computed.
    if (sendPending && !headersDone) {
      sendPending = false;
      sendFailed = true;
    }
    // A parked read is finished with any data left over, with the read failure, or with 0 bytes
    // and TRUE, which marks the end of the body.
    if (pendingRead) {
      filled = pendingRead;
      pendingRead = nullptr;
      if (Available() > 0) {
        filled->dwBufferLength = Take(filled->lpvBuffer, filled->dwBufferLength);
      } else if (const DWORD e = ReadFailure()) {
        filled->dwBufferLength = 0;
        readResult = {FALSE, e};
      } else {
        filled->dwBufferLength = 0;
      }
    }
    changed.notify_all();
  }
  // Both notifications go out after the lock is released.
  if (sendFailed) {
    INTERNET_ASYNC_RESULT r{FALSE, failure};
    Notify(INTERNET_STATUS_REQUEST_COMPLETE, &r, sizeof r);
  }
  if (filled) Notify(INTERNET_STATUS_REQUEST_COMPLETE, &readResult, sizeof readResult);
}

DWORD Request::Take(void* to, DWORD n) {
  // The caller holds the lock. The count fits a DWORD because it is at most n.
  const DWORD count = static_cast<DWORD>(std::min<std::size_t>(n, Available()));
  if (count) std::memcpy(to, body.data() + bodyPos, count);
  bodyPos += count;
  // The half-cap hysteresis keeps small reads from toggling the pause. The unpause check sends
  // only one wakeup per pause.
  if (paused && !unpause && Available() <= kBufferCap / 2) {
    unpause = true;
    if (multi) curl_multi_wakeup(multi);
  }
  return count;
}

DWORD Request::ReadFailure() const {
  // A cancel is reported even while data remains. Otherwise an error shows only after the transfer
  // has finished, and the result is 0 while running or after a clean end.
  if (abort) return ERROR_INTERNET_OPERATION_CANCELLED;
  return finished ? failure : 0;
}

const std::string* Request::Field(const std::string& name) const {
  // The name must be lowercase. With duplicate fields, the first one received wins.
  for (const auto& [k, v] : fields)
    if (k == name) return &v;
  return nullptr;
}

}  // namespace wininet::detail

using namespace wininet::detail;

namespace {

std::shared_ptr<Request> FindRequest(HINTERNET handle) {
  auto object = Find(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (object->kind != Kind::Request) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return std::static_pointer_cast<Request>(object);
}

std::string HeaderText(LPCWSTR headers, DWORD length) {
  if (!headers) return {};
  // A length of (DWORD)-1 means null-terminated; any other length is taken as an exact count of
  // wide characters.
  const std::wstring w =
      length == static_cast<DWORD>(-1) ? std::wstring(headers) : std::wstring(headers, length);
  return win32::ToUtf8(w);
}

// Waits for the end of the headers of a synchronous send.
BOOL WaitForHeaders(Request& r) {
  std::unique_lock<std::mutex> hold(r.lock);
  r.changed.wait(hold, [&] { return r.headersDone || r.finished || r.abort; });
  // Headers that arrived before an abort still fail the wait with a cancel.
  if (r.headersDone && !r.abort) return TRUE;
  SetLastError(r.abort ? ERROR_INTERNET_OPERATION_CANCELLED : r.failure);
  return FALSE;
}

BOOL CopyText(const std::string& text, LPVOID buffer, LPDWORD length) {
  const std::wstring w = win32::FromUtf8(text);
  // need is counted in bytes and includes the terminator, and the success length excludes it:
  // "200" needs 8 bytes and reports 6.
  const DWORD need = static_cast<DWORD>((w.size() + 1) * sizeof(WCHAR));
  if (!buffer || *length < need) {
    *length = need;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::wmemcpy(static_cast<WCHAR*>(buffer), w.c_str(), w.size() + 1);
  *length = static_cast<DWORD>(w.size() * sizeof(WCHAR));
  return TRUE;
}

}  // namespace

BOOL HttpAddRequestHeadersW(HINTERNET request, LPCWSTR headers, DWORD length, DWORD modifiers) {
  auto r = FindRequest(request);
  if (!r) return FALSE;
  const auto lines = HeaderLines(HeaderText(headers, length));
  if (lines.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> hold(r->lock);
  for (const auto& line : lines)
    AddHeader(r->headers, line, (modifiers & HTTP_ADDREQ_FLAG_REPLACE) != 0);
  return TRUE;
}

BOOL HttpSendRequestW(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength) {
  auto r = FindRequest(request);
  if (!r) return FALSE;
  (void)optional;
  (void)optionalLength;  // GET requests only: no body is sent
  {
    std::lock_guard<std::mutex> hold(r->lock);
    for (const auto& line : HeaderLines(HeaderText(headers, headersLength)))
      AddHeader(r->headers, line, true);
  }
  // An asynchronous send is marked pending, so OnHeader or Run report its completion through the
  // callback.
  r->Start(r->session->Async());
  if (r->session->Async()) {
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }
  return WaitForHeaders(*r);
}

HINTERNET InternetOpenUrlW(HINTERNET session, LPCWSTR url, LPCWSTR headers, DWORD headersLength,
                           DWORD flags, DWORD_PTR context) {
  auto object = Find(session);
  if (!object || object->kind != Kind::Session) {
    SetLastError(object ? ERROR_INTERNET_INCORRECT_HANDLE_TYPE : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto s = std::static_pointer_cast<Session>(object);
  UrlParts parts;
  if (!url || !CrackUrl(url, parts)) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return nullptr;
  }
  if (parts.scheme != "http" && parts.scheme != "https") {
    SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    return nullptr;
  }
  const std::wstring host = win32::FromUtf8(parts.host), user = win32::FromUtf8(parts.user),
                     password = win32::FromUtf8(parts.password),
                     path = win32::FromUtf8(parts.path + parts.extra);
  HINTERNET c = InternetConnectW(session, host.c_str(), parts.port, user.c_str(), password.c_str(),
                                 INTERNET_SERVICE_HTTP, 0, 0);
  if (!c) return nullptr;
  // The scheme alone decides TLS: "https" adds INTERNET_FLAG_SECURE to the caller's flags.
  const DWORD secure = parts.scheme == "https" ? INTERNET_FLAG_SECURE : 0;
  HINTERNET h =
      HttpOpenRequestW(c, L"GET", path.c_str(), nullptr, nullptr, nullptr, flags | secure, 0);
  InternetCloseHandle(c);  // the request keeps what it needs
  if (!h) return nullptr;
  auto r = FindRequest(h);
  r->context = context;
  {
    std::lock_guard<std::mutex> hold(r->lock);
    for (const auto& line : HeaderLines(HeaderText(headers, headersLength)))
      AddHeader(r->headers, line, true);
  }
  {
    // A session closed meanwhile must not leave this open running.
    std::lock_guard<std::mutex> hold(s->childLock);
    if (s->aborted) {
      InternetCloseHandle(h);
      SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
      return nullptr;
    }
  }
  // Synchronous whatever the session: the caller gets a handle with its headers or nothing.
  r->Start(false);
  if (!WaitForHeaders(*r)) {
    // The error is saved first because InternetCloseHandle may overwrite the last error.
    const DWORD error = GetLastError();
    InternetCloseHandle(h);
    SetLastError(error);
    return nullptr;
  }
  return h;
}

BOOL HttpQueryInfoW(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                    LPDWORD index) {
  auto r = FindRequest(request);
  if (!r) return FALSE;
  if (!bufferLength) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  (void)index;
  std::string text;
  {
    std::lock_guard<std::mutex> hold(r->lock);
    // Only the final response's headers can be queried, so the query fails until they are
    // complete.
    if (!r->headersDone) {
      SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
      return FALSE;
    }
    const char* name = nullptr;
    // The low 16 bits select what is queried; the high bits are modifiers handled below.
    switch (infoLevel & 0xFFFF) {
      case HTTP_QUERY_STATUS_CODE:
        text = std::to_string(r->status);
        break;
      case HTTP_QUERY_VERSION:
        text = r->version;
        break;
      case HTTP_QUERY_RAW_HEADERS_CRLF:
        text = r->rawHeaders;
        break;
      case HTTP_QUERY_CONTENT_LENGTH:
        name = "content-length";
        break;
      case HTTP_QUERY_LAST_MODIFIED:
        name = "last-modified";
        break;
      case HTTP_QUERY_LOCATION:
        name = "location";
        break;
      case HTTP_QUERY_CONTENT_RANGE:
        name = "content-range";
        break;
      default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (name) {
      const std::string* v = r->Field(name);
      if (!v) {
        SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
        return FALSE;
      }
      text = *v;
    }
  }
  // The buffer must hold a DWORD, or a ULONGLONG when NUMBER64 is set.
  if (infoLevel & (HTTP_QUERY_FLAG_NUMBER | HTTP_QUERY_FLAG_NUMBER64)) {
    const bool wide = (infoLevel & HTTP_QUERY_FLAG_NUMBER64) != 0;
    const DWORD size = wide ? sizeof(ULONGLONG) : sizeof(DWORD);
    if (!buffer || *bufferLength < size) {
      *bufferLength = size;
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    // errno is cleared so that ERANGE reflects only this strtoull call.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // A number that does not fit is refused, never cut: a length above 4 GiB cut to 32 bits
    // would make a body look complete after a few bytes.
    if (end == text.c_str() || errno == ERANGE || text.find('-') != std::string::npos ||
        (!wide && value > 0xFFFFFFFFull)) {
      SetLastError(ERROR_HTTP_INVALID_HEADER);
      return FALSE;
    }
    if (wide) {
      const ULONGLONG v = value;
      std::memcpy(buffer, &v, sizeof v);
    } else {
      const DWORD v = static_cast<DWORD>(value);
      std::memcpy(buffer, &v, sizeof v);
    }
    *bufferLength = size;
    return TRUE;
  }
  if (infoLevel & HTTP_QUERY_FLAG_SYSTEMTIME) {
    // curl_getdate parses the HTTP date formats and returns -1 when it cannot, which is treated as
    // a missing header.
    const time_t t = curl_getdate(text.c_str(), nullptr);
    if (t < 0) {
      SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
      return FALSE;
    }
    if (!buffer || *bufferLength < sizeof(SYSTEMTIME)) {
      *bufferLength = sizeof(SYSTEMTIME);
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    std::tm tm{};
    // The date is converted in UTC. Month and year are shifted to SYSTEMTIME's 1-based month and
    // full year, and milliseconds are 0.
    gmtime_r(&t, &tm);
    SYSTEMTIME st{static_cast<WORD>(tm.tm_year + 1900), static_cast<WORD>(tm.tm_mon + 1),
                  static_cast<WORD>(tm.tm_wday),        static_cast<WORD>(tm.tm_mday),
                  static_cast<WORD>(tm.tm_hour),        static_cast<WORD>(tm.tm_min),
                  static_cast<WORD>(tm.tm_sec),         0};
    std::memcpy(buffer, &st, sizeof st);
    *bufferLength = sizeof st;
    return TRUE;
  }
  return CopyText(text, buffer, bufferLength);
}

BOOL InternetReadFile(HINTERNET request, LPVOID buffer, DWORD toRead, LPDWORD read) {
  auto r = FindRequest(request);
  if (!r) return FALSE;
  if (!read || (!buffer && toRead)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::unique_lock<std::mutex> hold(r->lock);
  if (!r->started) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return FALSE;
  }
  // The wait ends on data, on the end of the transfer or on a cancel, and a cancel wins over
  // buffered data.
  r->changed.wait(hold, [&] { return r->Available() > 0 || r->finished || r->abort; });
  *read = 0;
  if (!r->abort && r->Available() > 0) {
    *read = r->Take(buffer, toRead);
    return TRUE;
  }
  if (const DWORD e = r->ReadFailure()) {
    SetLastError(e);
    return FALSE;
  }
  return TRUE;
}

BOOL InternetReadFileExA(HINTERNET request, LPINTERNET_BUFFERSA buffers, DWORD flags,
                         DWORD_PTR context) {
  auto r = FindRequest(request);
  if (!r) return FALSE;
  if (!buffers || (!buffers->lpvBuffer && buffers->dwBufferLength)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  (void)context;
  // Reads wait unless the session is asynchronous and IRF_SYNC is absent. Only one read can be
  // parked at a time.
  const bool async = r->session->Async() && (flags & IRF_SYNC) == 0;
  std::unique_lock<std::mutex> hold(r->lock);
  if (!r->started || r->pendingRead) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return FALSE;
  }
  if (!async) r->changed.wait(hold, [&] { return r->Available() > 0 || r->finished || r->abort; });
  if (!r->abort && r->Available() > 0) {
    buffers->dwBufferLength = r->Take(buffers->lpvBuffer, buffers->dwBufferLength);
    return TRUE;
  }
  if (r->finished || r->abort) {
    buffers->dwBufferLength = 0;
    if (const DWORD e = r->ReadFailure()) {
      SetLastError(e);
      return FALSE;
    }
    return TRUE;
  }
  // The caller's structure is kept and written later by OnBody or Run, which then send
  // INTERNET_STATUS_REQUEST_COMPLETE.
  r->pendingRead = buffers;
  SetLastError(ERROR_IO_PENDING);
  return FALSE;
}
