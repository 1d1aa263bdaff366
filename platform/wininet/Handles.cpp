// Handle table, sessions, connections, request creation, options and the status callback.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>

#include "Internal.h"
#include "win32/Strings.h"

namespace {
// A null pointer becomes an empty string, so an absent agent, proxy, bypass, user or password is
// stored as "".
std::string Narrow(LPCWSTR text) { return text ? win32::ToUtf8(text) : std::string(); }
}  // namespace

namespace wininet::detail {
namespace {

// Guards every access to Table(): Find, Register and InternetCloseHandle each take it.
std::mutex g_tableLock;
// Built on first use. The table holds each open handle's own strong reference; once it is erased,
// an object lives on only through shared copies held elsewhere, such as calls in flight or a
// child's pointer to its session.
std::map<HINTERNET, std::shared_ptr<Object>>& Table() {
  static std::map<HINTERNET, std::shared_ptr<Object>> table;
  return table;
}
// Handle values are never reused, so a late second close of one handle cannot hit another.
std::atomic<std::uintptr_t> g_nextHandle{0x1000};

// Casting to unsigned char keeps bytes above 0x7F from reaching std::tolower as negative values.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Proxy bypass lists are ';'- or blank-separated with "<local>"; curl wants commas.
std::string CurlBypass(const std::string& bypass) {
  std::string out, item;
  auto flush = [&] {
    if (item.empty()) return;
    if (item == "<local>") item = "localhost,127.0.0.1,::1";
    out += (out.empty() ? "" : ",") + item;
    item.clear();
  };
  for (char c : bypass) {
    if (c == ';' || c == ' ' || c == ',' || c == '\t')
      flush();
    else
      item += c;
  }
  // Emits the last item, which no separator follows.
  flush();
  return out;
}

}  // namespace

// Copies the pointer under callbackLock so that InternetSetStatusCallbackW may change it from
// another thread at the same time.
INTERNET_STATUS_CALLBACK Object::Callback() {
  std::lock_guard<std::mutex> hold(callbackLock);
  return callback;
}

// The lock is released before the callback runs, so the callback may itself set a new callback on
// this handle without blocking.
void Object::Notify(DWORD status, LPVOID info, DWORD infoLength) {
  INTERNET_STATUS_CALLBACK cb = Callback();
  if (cb && cb != INTERNET_INVALID_STATUS_CALLBACK && context != 0)
    cb(handle, context, status, info, infoLength);
}

// Children are held weakly, so the session does not keep closed handles alive; expired entries are
// pruned on each adoption so the list does not grow without bound.
void Session::Adopt(const std::shared_ptr<Object>& child) {
  std::lock_guard<std::mutex> hold(childLock);
  std::erase_if(children, [](const std::weak_ptr<Object>& w) { return w.expired(); });
  children.push_back(child);
}

// Live children are gathered under childLock and aborted after it is released, so a child's Abort
// never runs while this lock is held.
void Session::Abort() {
  std::vector<std::shared_ptr<Object>> live;
  {
    std::lock_guard<std::mutex> hold(childLock);
    aborted = true;
    for (auto& w : children)
      if (auto c = w.lock()) live.push_back(c);
  }
  for (auto& c : live) c->Abort();
}

// Same pattern as Session::Abort, without an aborted flag. A request also sits in its session's
// list, so closing the session reaches it directly.
void Connect::Abort() {
  std::vector<std::shared_ptr<Object>> live;
  {
    std::lock_guard<std::mutex> hold(childLock);
    for (auto& w : children)
      if (auto c = w.lock()) live.push_back(c);
  }
  for (auto& c : live) c->Abort();
}

// Returns a shared copy, or nullptr for a value never registered or already closed.
std::shared_ptr<Object> Find(HINTERNET handle) {
  std::lock_guard<std::mutex> hold(g_tableLock);
  auto it = Table().find(handle);
  return it == Table().end() ? nullptr : it->second;
}

// Values step by 0x10 from 0x1000 (0x1000, 0x1010, ...), so a handle is never null. The object's
// handle field is set before it enters the table, so Find never yields an object without one.
HINTERNET Register(const std::shared_ptr<Object>& object) {
  HINTERNET h = reinterpret_cast<HINTERNET>(g_nextHandle.fetch_add(0x10));
  object->handle = h;
  std::lock_guard<std::mutex> hold(g_tableLock);
  Table()[h] = object;
  return h;
}

// std::call_once makes concurrent first callers wait until curl_global_init has finished.
void EnsureCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Redirects are held to the same two schemes as the first request.
void ConfigureTransfer(CURL* easy, const Session& session) {
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, session.agent.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
  // Headers of a proxy's CONNECT answer are left out of what the transfer reports.
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // A closed handle must not wait for a slow name lookup: its resolver thread is let go.
  curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
  // An empty proxy string makes curl ignore the environment's proxy variables; other access values
  // leave curl's defaults in place.
  if (session.access == INTERNET_OPEN_TYPE_DIRECT) {
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
  } else if (session.access == INTERNET_OPEN_TYPE_PROXY) {
    curl_easy_setopt(easy, CURLOPT_PROXY, session.proxy.c_str());
    const std::string bypass = CurlBypass(session.bypass);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, bypass.c_str());  // copied by curl
  }
  // INTERNET_OPEN_TYPE_PRECONFIG: curl reads the environment's proxy settings itself.
}

// Every code not listed, including failures mid-transfer that are not receive errors, maps to
// ERROR_INTERNET_CONNECTION_ABORTED. A proxy name that fails to resolve gives the same error as a
// host name that fails.
DWORD ErrorFromCurl(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return 0;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_URL_MALFORMAT:
      return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_INTERNET_TIMEOUT;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
      return ERROR_INTERNET_SECURE_FAILURE;
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_WRITE_ERROR:
      return ERROR_INTERNET_OPERATION_CANCELLED;
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
      return ERROR_INTERNET_CONNECTION_RESET;
    default:
      return ERROR_INTERNET_CONNECTION_ABORTED;
  }
}

// Only trailing CR and blanks are trimmed, and empty lines are dropped. Example: "A: b\r\n\r\nC: d
// " gives "A: b" and "C: d".
std::vector<std::string> HeaderLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The name is the text before the first colon (the whole line when there is none), compared
// case-insensitively. With replace, every header of that name is removed first; without it, the
// line is appended even when it duplicates one. Example: replacing with "accept:" removes "Accept:
// a" and adds nothing.
void AddHeader(std::vector<std::string>& headers, const std::string& line, bool replace) {
  const std::string name = Lower(line.substr(0, line.find(':')));
  if (replace)
    std::erase_if(headers,
                  [&](const std::string& h) { return Lower(h.substr(0, h.find(':'))) == name; });
  // Replacing with "Name:" and no value removes the header.
  const size_t colon = line.find(':');
  if (replace && colon != std::string::npos &&
      line.find_first_not_of(' ', colon + 1) == std::string::npos)
    return;
  headers.push_back(line);
}

}  // namespace wininet::detail

using namespace wininet::detail;

namespace {

// The system's proxy setting: the environment's, as curl and other programs here read it.
void SystemProxy(DWORD& access, std::string& proxy, std::string& bypass) {
  // The lower-case variable wins, and an empty value counts as unset. The result is always either
  // a direct or a named-proxy setting.
  const char* p = std::getenv("http_proxy");
  if (!p || !*p) p = std::getenv("HTTP_PROXY");
  const char* n = std::getenv("no_proxy");
  if (!n || !*n) n = std::getenv("NO_PROXY");
  access = (p && *p) ? INTERNET_OPEN_TYPE_PROXY : INTERNET_OPEN_TYPE_DIRECT;
  proxy = (p && *p) ? p : "";
  bypass = (n && *n) ? n : "";
}

// The two failures set different errors: an unknown handle and a handle of the wrong kind.
// static_pointer_cast is correct only because kind was checked first.
template <typename T>
std::shared_ptr<T> FindAs(HINTERNET handle, Kind kind) {
  auto object = Find(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (object->kind != kind) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return std::static_pointer_cast<T>(object);
}

}  // namespace

// The access type and flags are stored unchecked; a later INTERNET_OPTION_PROXY query resolves a
// preconfigured session from the environment.
HINTERNET InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass,
                        DWORD flags) {
  EnsureCurl();
  auto s = std::make_shared<Session>();
  s->agent = Narrow(agent);
  s->access = accessType;
  s->proxy = Narrow(proxy);
  s->bypass = Narrow(proxyBypass);
  s->flags = flags;
  return Register(s);
}

// The callback and receive timeout are copied from the session now, so changing them on the
// session later does not reach this connection. The HANDLE_CREATED notice carries the new handle
// and fires only when context is non-zero.
HINTERNET InternetConnectW(HINTERNET session, LPCWSTR host, INTERNET_PORT port, LPCWSTR user,
                           LPCWSTR password, DWORD service, DWORD flags, DWORD_PTR context) {
  auto s = FindAs<Session>(session, Kind::Session);
  if (!s) return nullptr;
  if (service != INTERNET_SERVICE_HTTP || !host || !*host) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto c = std::make_shared<Connect>();
  c->session = s;
  c->host = Narrow(host);
  c->port = port;
  c->user = Narrow(user);
  c->password = Narrow(password);
  c->context = context;
  c->callback = s->Callback();
  c->receiveTimeoutMs = s->receiveTimeoutMs.load();
  s->Adopt(c);
  HINTERNET h = Register(c);
  INTERNET_ASYNC_RESULT created{reinterpret_cast<DWORD_PTR>(h), 0};
  c->Notify(INTERNET_STATUS_HANDLE_CREATED, &created, sizeof created);
  return h;
}

HINTERNET HttpOpenRequestW(HINTERNET connect, LPCWSTR verb, LPCWSTR object, LPCWSTR version,
                           LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags, DWORD_PTR context) {
  auto c = FindAs<Connect>(connect, Kind::Connect);
  if (!c) return nullptr;
  auto r = std::make_shared<Request>();
  r->session = c->session;
  r->verb = verb && *verb ? Narrow(verb) : "GET";
  r->flags = flags;
  r->context = context;
  r->callback = c->Callback();
  r->receiveTimeoutMs = c->receiveTimeoutMs.load();
  r->user = c->user;
  r->password = c->password;
  const bool secure = (flags & INTERNET_FLAG_SECURE) != 0;
  std::string host = c->host.find(':') != std::string::npos ? "[" + c->host + "]" : c->host;
  const unsigned port = c->port != 0 ? c->port : (secure ? 443u : 80u);
  std::string path = object && *object ? Narrow(object) : "/";
  // Safe to index: a null or empty object already became "/".
  if (path[0] != '/') path = "/" + path;
  r->url = std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(port) + path;
  if (referrer && *referrer) r->headers.push_back("Referer: " + Narrow(referrer));
  if (acceptTypes) {
    std::string accept;
    // The accept types form a null-terminated array, joined with ", ".
    for (LPCWSTR* t = acceptTypes; *t; ++t) accept += (accept.empty() ? "" : ", ") + Narrow(*t);
    if (!accept.empty()) r->headers.push_back("Accept: " + accept);
  }
  if (flags & INTERNET_FLAG_PRAGMA_NOCACHE) r->headers.push_back("Pragma: no-cache");
  (void)version;  // curl speaks HTTP/1.1 unless the server answers otherwise
  {
    std::lock_guard<std::mutex> hold(c->childLock);
    c->children.push_back(r);
  }
  c->session->Adopt(r);
  HINTERNET h = Register(r);
  INTERNET_ASYNC_RESULT created{reinterpret_cast<DWORD_PTR>(h), 0};
  r->Notify(INTERNET_STATUS_HANDLE_CREATED, &created, sizeof created);
  return h;
}

// Erasing under the lock means a second close of the same value fails with ERROR_INVALID_HANDLE.
// Closing a session or connection aborts its children but leaves their handles in the table; only
// a request has a worker to stop.
BOOL InternetCloseHandle(HINTERNET handle) {
  std::shared_ptr<Object> object;
  {
    std::lock_guard<std::mutex> hold(g_tableLock);
    auto it = Table().find(handle);
    if (it == Table().end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    object = it->second;
    Table().erase(it);
  }
  object->Abort();
  if (object->kind == Kind::Request) static_cast<Request&>(*object).StopWorker();
  return TRUE;
}

// Affects only this object; children created afterwards copy the callback they find at creation.
INTERNET_STATUS_CALLBACK InternetSetStatusCallbackW(HINTERNET handle,
                                                    INTERNET_STATUS_CALLBACK callback) {
  auto object = Find(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INTERNET_INVALID_STATUS_CALLBACK;
  }
  std::lock_guard<std::mutex> hold(object->callbackLock);
  INTERNET_STATUS_CALLBACK old = object->callback;
  object->callback = callback;
  return old;
}

// Receive timeout and handle type work on any handle kind; the proxy option works only on a
// session or a null handle, which reads the environment. Too small a buffer reports the needed
// size in bufferLength.
BOOL InternetQueryOptionW(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD bufferLength) {
  if (!bufferLength) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (option == INTERNET_OPTION_RECEIVE_TIMEOUT || option == INTERNET_OPTION_HANDLE_TYPE) {
    auto object = Find(handle);
    if (!object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (*bufferLength < sizeof(DWORD) || !buffer) {
      *bufferLength = sizeof(DWORD);
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    // Any kind other than Session or Connect reports as an HTTP request.
    const DWORD value = option == INTERNET_OPTION_RECEIVE_TIMEOUT ? object->receiveTimeoutMs.load()
                        : object->kind == Kind::Session           ? INTERNET_HANDLE_TYPE_INTERNET
                        : object->kind == Kind::Connect ? INTERNET_HANDLE_TYPE_CONNECT_HTTP
                                                        : INTERNET_HANDLE_TYPE_HTTP_REQUEST;
    std::memcpy(buffer, &value, sizeof value);
    *bufferLength = sizeof value;
    return TRUE;
  }
  if (option != INTERNET_OPTION_PROXY) {
    SetLastError(ERROR_INTERNET_INVALID_OPTION);
    return FALSE;
  }
  DWORD access;
  std::string proxy, bypass;
  if (!handle) {
    SystemProxy(access, proxy, bypass);
  } else {
    auto s = FindAs<Session>(handle, Kind::Session);
    if (!s) return FALSE;
    access = s->access;
    proxy = s->proxy;
    bypass = s->bypass;
    if (access == INTERNET_OPEN_TYPE_PRECONFIG) SystemProxy(access, proxy, bypass);
  }
  // As on Windows: the record, then its strings in the same buffer.
  const std::wstring wproxy = win32::FromUtf8(proxy), wbypass = win32::FromUtf8(bypass);
  // The record plus both strings with their terminators; for proxy "p:8" and no bypass, that is
  // the record plus five WCHARs.
  const DWORD need = static_cast<DWORD>(sizeof(INTERNET_PROXY_INFO) +
                                        (wproxy.size() + 1 + wbypass.size() + 1) * sizeof(WCHAR));
  if (!buffer || *bufferLength < need) {
    *bufferLength = need;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* info = static_cast<INTERNET_PROXY_INFO*>(buffer);
  // The strings follow the record directly, and the record points into the caller's buffer, so the
  // pointers are valid only as long as that buffer is.
  auto* text = reinterpret_cast<WCHAR*>(info + 1);
  std::wmemcpy(text, wproxy.c_str(), wproxy.size() + 1);
  WCHAR* text2 = text + wproxy.size() + 1;
  std::wmemcpy(text2, wbypass.c_str(), wbypass.size() + 1);
  info->dwAccessType = access;
  info->lpszProxy = text;
  info->lpszProxyBypass = text2;
  *bufferLength = need;
  return TRUE;
}

// A receive timeout set here changes only this handle; children already created keep the value
// they copied.
BOOL InternetSetOptionW(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength) {
  if (option == INTERNET_OPTION_RECEIVE_TIMEOUT) {
    auto object = Find(handle);
    if (!object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (!buffer || bufferLength < sizeof(DWORD)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    DWORD ms = 0;
    std::memcpy(&ms, buffer, sizeof ms);
    object->receiveTimeoutMs = ms;
    return TRUE;
  }
  if (option != INTERNET_OPTION_PROXY) {
    SetLastError(ERROR_INTERNET_INVALID_OPTION);
    return FALSE;
  }
  // Only a session takes a proxy setting. The access type is stored unchecked, and a null string
  // is stored as empty.
  auto s = FindAs<Session>(handle, Kind::Session);
  if (!s) return FALSE;
  if (!buffer || bufferLength < sizeof(INTERNET_PROXY_INFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* info = static_cast<const INTERNET_PROXY_INFO*>(buffer);
  s->access = info->dwAccessType;
  s->proxy = Narrow(info->lpszProxy);
  s->bypass = Narrow(info->lpszProxyBypass);
  return TRUE;
}
