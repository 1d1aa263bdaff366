/*
 * Drives the library's HTTP client end to end against a local peer that serves configured
 * resources: ranged, redirected, failing, dropped, stalled and slowly arriving bodies. The
 * synchronous tests share a fixture that opens one session per test and closes it in TearDown. The
 * helpers read bodies and headers and turn failures into values that the expectations can compare.
 * The asynchronous tests route status callbacks through a context pointer to a probe object
 * guarded by a mutex, because callbacks arrive on another thread, and they wait on its condition
 * variable with bounded waits. The last tests cover URL cracking and canonicalizing, and how the
 * connected state is decided from a hook or an interface list.
 */
#include "wininet/WinInet.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "peers/HttpPeer.h"
#include "win32/Strings.h"

namespace {

// Fills n bytes where byte i is (7i + i/251) mod 256: byte 1 is 7, and byte 251 is 1758 mod 256 =
// 222. The slow i/251 term stops the 256-byte cycle of 7i from repeating exactly, so a body read
// from a wrong offset (256 gives byte 1, not 0) does not compare equal.
std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

std::wstring W(const std::string& s) { return win32::FromUtf8(s); }

// Returns the header as text, or "<code>" holding the last error when the query fails, so a failed
// query shows its cause in the expectation's message.
std::wstring QueryText(HINTERNET h, DWORD level) {
  WCHAR buf[4096];
  // The buffer size goes in as bytes; on success the call overwrites len with the bytes written,
  // which the return turns into a WCHAR count.
  DWORD len = sizeof buf;
  if (!HttpQueryInfoW(h, level, buf, &len, nullptr))
    return L"<" + std::to_wstring(GetLastError()) + L">";
  return std::wstring(buf, len / sizeof(WCHAR));
}

// Queries the header as a number. 0xFFFFFFFF stands for failure and leaves the failure code in
// GetLastError, which several tests check right after.
DWORD QueryNumber(HINTERNET h, DWORD level) {
  DWORD v = 0, len = sizeof v;
  return HttpQueryInfoW(h, level | HTTP_QUERY_FLAG_NUMBER, &v, &len, nullptr) ? v : 0xFFFFFFFFu;
}

// Reads until the end or a failure; returns the failure code (0 at a clean end).
DWORD ReadAll(HINTERNET h, std::string& out, DWORD piece = 4096) {
  std::string buf(piece, '\0');
  for (;;) {
    DWORD n = 0;
    // A failed read returns its code with the bytes delivered before it already in out; a
    // successful read of 0 bytes is the clean end.
    if (!InternetReadFile(h, buf.data(), piece, &n)) return GetLastError();
    if (n == 0) return 0;
    out.append(buf.data(), n);
  }
}

// Each test gets its own peer and a direct session; a test that closes session_ itself resets it
// to nullptr so TearDown does not close it twice.
class WinInetSync : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = InternetOpenW(L"downloader", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(session_, nullptr);
  }
  void TearDown() override { InternetCloseHandle(session_); }
  peers::HttpPeer peer_;
  HINTERNET session_ = nullptr;
};

TEST_F(WinInetSync, OpenUrlWithRangeReadsTheTail) {
  peers::Resource r;
  r.body = Pattern(3u << 20);  // beyond the stand-in's buffer bound, so the transfer pauses
  peer_.Serve("/song.mp3", r);
  // A header length of -1 tells the call that the header string is zero-terminated.
  HINTERNET h = InternetOpenUrlW(session_, W(peer_.Url("/song.mp3")).c_str(), L"Range:bytes=1000-",
                                 static_cast<DWORD>(-1), INTERNET_FLAG_NO_CACHE_WRITE, 0);
  ASSERT_NE(h, nullptr);
  // The range is answered with 206, and the length covers the tail only: 3145728 - 1000 = 3144728
  // bytes.
  EXPECT_EQ(QueryNumber(h, HTTP_QUERY_STATUS_CODE), 206u);
  EXPECT_EQ(QueryText(h, HTTP_QUERY_VERSION), L"HTTP/1.1");
  EXPECT_EQ(QueryNumber(h, HTTP_QUERY_CONTENT_LENGTH), r.body.size() - 1000);
  // A reader slower than the network still gets every byte in order.
  std::string got;
  // Reads in 64 KiB pieces until the end; 0 means a clean end.
  EXPECT_EQ(ReadAll(h, got, 65536), 0u);
  EXPECT_TRUE(got == r.body.substr(1000));
  // The peer recorded the range exactly as the header gave it.
  EXPECT_EQ(peer_.Requests().at(0).range, "bytes=1000-");
  EXPECT_TRUE(InternetCloseHandle(h));
  EXPECT_FALSE(InternetCloseHandle(h));  // a second close of one handle is refused
}

TEST_F(WinInetSync, FollowsRedirectsAndReportsErrors) {
  peers::Resource target;
  target.body = "moved here";
  peer_.Serve("/new", target);
  peers::Resource moved;
  moved.redirectTo = "/new";
  peer_.Serve("/old", moved);
  peers::Resource failing;
  failing.status = 500;
  peer_.Serve("/fail", failing);

  // The status and body seen are those of /new after the redirect from /old is followed inside the
  // open.
  HINTERNET h = InternetOpenUrlW(session_, W(peer_.Url("/old")).c_str(), nullptr, 0, 0, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(QueryNumber(h, HTTP_QUERY_STATUS_CODE), 200u);
  std::string got;
  EXPECT_EQ(ReadAll(h, got), 0u);
  EXPECT_EQ(got, "moved here");
  InternetCloseHandle(h);

  // A 500 answer still opens a handle: the server's status is read through the query, not reported
  // as a failed call.
  h = InternetOpenUrlW(session_, W(peer_.Url("/fail")).c_str(), nullptr, 0, 0, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(QueryNumber(h, HTTP_QUERY_STATUS_CODE), 500u);
  InternetCloseHandle(h);

  // Nothing listens there any more.
  const std::wstring gone = W(peer_.Url("/new"));
  peer_.Stop();
  // The open itself fails, with a connect error rather than an HTTP status.
  EXPECT_EQ(InternetOpenUrlW(session_, gone.c_str(), nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_CANNOT_CONNECT);
}

TEST_F(WinInetSync, DroppedConnectionFailsTheReadAfterTheDeliveredBytes) {
  peers::Resource r;
  r.body = Pattern(100000);
  r.dropAt = 30000;
  peer_.Serve("/drop", r);
  HINTERNET h = InternetOpenUrlW(session_, W(peer_.Url("/drop")).c_str(), nullptr, 0, 0, 0);
  ASSERT_NE(h, nullptr);
  std::string got;
  // The peer cuts the connection after 30000 of 100000 bytes; ReadAll must hand back exactly those
  // bytes and then a reset, not a clean end.
  EXPECT_EQ(ReadAll(h, got), ERROR_INTERNET_CONNECTION_RESET);
  EXPECT_TRUE(got == r.body.substr(0, 30000));
  InternetCloseHandle(h);

  r.dropAt = -1;
  r.chunked = true;  // without a length, a cut body must not look complete either
  r.dropAt = 30000;
  peer_.Serve("/dropchunked", r);
  h = InternetOpenUrlW(session_, W(peer_.Url("/dropchunked")).c_str(), nullptr, 0, 0, 0);
  ASSERT_NE(h, nullptr);
  // A chunked answer carries no Content-Length header, so the number query fails with
  // header-not-found.
  EXPECT_EQ(QueryNumber(h, HTTP_QUERY_CONTENT_LENGTH), 0xFFFFFFFFu);
  EXPECT_EQ(GetLastError(), ERROR_HTTP_HEADER_NOT_FOUND);
  got.clear();
  // Any failure passes; only a clean 0 would mean the cut chunked body looked complete.
  EXPECT_NE(ReadAll(h, got), 0u);
  InternetCloseHandle(h);
}

// A length beyond 32 bits is kept whole: as a 32-bit number it is refused, never cut to one
// that would make the body look complete after a few bytes.
TEST_F(WinInetSync, ContentLengthsBeyond32BitsStayWhole) {
  // 4294967396 is 2^32 + 100. Cut to 32 bits it would read as 100, exactly the bytes this answer
  // sends, so a truncating reader would end cleanly and the test would catch it.
  peers::RawAnswer raw("HTTP/1.1 200 OK\r\nContent-Length: 4294967396\r\n\r\n" +
                       std::string(100, 'x'));
  HINTERNET h = InternetOpenUrlW(session_, W(raw.Url("/big")).c_str(), nullptr, 0, 0, 0);
  ASSERT_NE(h, nullptr);
  ULONGLONG length = 0;
  DWORD size = sizeof length;
  // HTTP_QUERY_FLAG_NUMBER64 with an 8-byte ULONGLONG receives the whole value.
  ASSERT_TRUE(HttpQueryInfoW(h, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER64, &length,
                             &size, nullptr));
  EXPECT_EQ(length, 4294967396ull);
  // The 32-bit query fails with an invalid-header error instead of returning the low bits.
  EXPECT_EQ(QueryNumber(h, HTTP_QUERY_CONTENT_LENGTH), 0xFFFFFFFFu);
  EXPECT_EQ(GetLastError(), ERROR_HTTP_INVALID_HEADER);
  std::string got;
  EXPECT_NE(ReadAll(h, got), 0u) << "the body ended long before its length";
  EXPECT_EQ(got.size(), 100u);
  InternetCloseHandle(h);
}

// A body that stalls ends with a time-out once nothing came for the receive time-out, whether
// the request inherits it from its session or has its own.
TEST_F(WinInetSync, AStalledBodyEndsAfterTheReceiveTimeout) {
  peers::Resource r;
  r.body = Pattern(50000);
  r.stallAt = 10000;
  peer_.Serve("/stall", r);
  // Reads the receive time-out from the fresh session first to confirm its default.
  DWORD ms = 0, size = sizeof ms;
  ASSERT_TRUE(InternetQueryOptionW(session_, INTERNET_OPTION_RECEIVE_TIMEOUT, &ms, &size));
  EXPECT_EQ(ms, 30000u);  // the platform's default

  for (const bool onRequest : {false, true}) {
    SCOPED_TRACE(onRequest ? "set on the request" : "set on the session");
    // Long enough for the local peer's headers on a busy machine, well short of the default.
    DWORD sessionMs = onRequest ? INFINITE : 2000, requestMs = 2000;
    ASSERT_TRUE(InternetSetOptionW(session_, INTERNET_OPTION_RECEIVE_TIMEOUT, &sessionMs,
                                   sizeof sessionMs));
    // The connect and request handles are opened separately, so the option can be set on the
    // request before it is sent.
    HINTERNET c = InternetConnectW(session_, L"127.0.0.1", static_cast<INTERNET_PORT>(peer_.Port()),
                                   nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    ASSERT_NE(c, nullptr);
    HINTERNET h = HttpOpenRequestW(c, L"GET", L"/stall", nullptr, nullptr, nullptr, 0, 0);
    ASSERT_NE(h, nullptr);
    if (onRequest) {
      ASSERT_TRUE(
          InternetSetOptionW(h, INTERNET_OPTION_RECEIVE_TIMEOUT, &requestMs, sizeof requestMs));
    }
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(HttpSendRequestW(h, nullptr, 0, nullptr, 0));
    std::string got;
    // The first 10000 bytes arrive, then nothing; the read ends with ERROR_INTERNET_TIMEOUT.
    EXPECT_EQ(ReadAll(h, got), ERROR_INTERNET_TIMEOUT);
    EXPECT_EQ(got.size(), 10000u);
    // 20 s is well under the 30 s default, so passing shows the 2000 ms setting took effect.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    InternetCloseHandle(h);
    InternetCloseHandle(c);
  }
  // Releases the answers that both passes left stalled.
  peer_.ReleaseStalls();
}

// Another thread closing the handles ends a blocked open and a blocked read.
TEST_F(WinInetSync, CloseFromAnotherThreadEndsBlockedCalls) {
  peers::Resource r;
  r.body = Pattern(50000);
  r.stallAt = 20000;
  peer_.Serve("/stall", r);
  HINTERNET h = InternetOpenUrlW(session_, W(peer_.Url("/stall")).c_str(), nullptr, 0, 0, 0);
  ASSERT_NE(h, nullptr);
  // The closer waits until the peer holds the answer at its stall, then 50 ms more, so the reader
  // is likely inside a blocked read when the handle closes.
  std::thread closer([&] {
    while (peer_.StalledNow() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    InternetCloseHandle(h);
  });
  std::string got;
  // The blocked read ends as cancelled, after the 20000 bytes sent before the stall.
  EXPECT_EQ(ReadAll(h, got), ERROR_INTERNET_OPERATION_CANCELLED);
  EXPECT_EQ(got.size(), 20000u);
  closer.join();

  // r still stalls its body; stallHeaders also holds back the headers, so the open itself blocks.
  r.stallHeaders = true;
  peer_.Serve("/silent", r);
  std::thread sessionCloser([&] {
    // The first answer still waits in its stall; this one is the second.
    while (peer_.StalledNow() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Closing the session, a parent of the request that InternetOpenUrlW is still making, must end
    // that open as well.
    InternetCloseHandle(session_);
  });
  EXPECT_EQ(InternetOpenUrlW(session_, W(peer_.Url("/silent")).c_str(), nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_OPERATION_CANCELLED);
  sessionCloser.join();
  // The session is already closed, so TearDown gets nullptr instead of a second close.
  session_ = nullptr;
}

// The asynchronous mode: handle-created and request-complete callbacks, pending reads.
struct AsyncProbe {
  // Guards every field; callbacks come on a library thread while the test reads these fields.
  std::mutex lock;
  std::condition_variable changed;
  // Every status reported, in arrival order.
  std::vector<DWORD> statuses;
  // The handle type of each handle reported as created.
  std::vector<DWORD> handleTypes;
  int completions = 0;
  // The result carried by the latest REQUEST_COMPLETE.
  INTERNET_ASYNC_RESULT last{};

  int Completions() {
    std::lock_guard<std::mutex> hold(lock);
    return completions;
  }
  // Waits up to 5 s for at least n completions. A false result means the wait timed out, which
  // ASSERT_TRUE turns into a failure instead of a hang.
  bool WaitCompletions(int n) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(5), [&] { return completions >= n; });
  }
};

// The context passed to the connect and request calls is the probe's address, recovered here.
void CALLBACK_Probe(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD) {
  auto* p = reinterpret_cast<AsyncProbe*>(context);
  auto* result = static_cast<INTERNET_ASYNC_RESULT*>(info);
  std::lock_guard<std::mutex> hold(p->lock);
  p->statuses.push_back(status);
  // For HANDLE_CREATED, the result's dwResult carries the new handle, whose type is queried here.
  if (status == INTERNET_STATUS_HANDLE_CREATED) {
    DWORD type = 0, len = sizeof type;
    InternetQueryOptionW(reinterpret_cast<HINTERNET>(result->dwResult), INTERNET_OPTION_HANDLE_TYPE,
                         &type, &len);
    p->handleTypes.push_back(type);
  }
  if (status == INTERNET_STATUS_REQUEST_COMPLETE) {
    ++p->completions;
    p->last = *result;
  }
  p->changed.notify_all();
}

TEST(WinInetAsync, SendAndReadCompleteThroughTheCallback) {
  peers::HttpPeer peer;
  peers::Resource r;
  r.body = Pattern(5000);
  r.lastModified = "Sun, 09 Sep 2001 01:46:40 GMT";
  r.stallAt = 1000;
  peer.Serve("/setup.exe", r);

  AsyncProbe probe;
  const auto context = reinterpret_cast<DWORD_PTR>(&probe);
  HINTERNET session =
      InternetOpenW(L"agent", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_ASYNC);
  // The callback is set before the connect and request are made, so both report their creation.
  InternetSetStatusCallbackW(session, CALLBACK_Probe);
  HINTERNET connect =
      InternetConnectW(session, L"127.0.0.1", static_cast<INTERNET_PORT>(peer.Port()), nullptr,
                       nullptr, INTERNET_SERVICE_HTTP, 0, context);
  ASSERT_NE(connect, nullptr);
  HINTERNET request =
      HttpOpenRequestW(connect, L"GET", L"/setup.exe", L"HTTP/1.1", nullptr, nullptr,
                       INTERNET_FLAG_RELOAD | INTERNET_FLAG_PRAGMA_NOCACHE, context);
  ASSERT_NE(request, nullptr);
  // Exactly two handles are reported: connect first, then request.
  EXPECT_EQ(probe.handleTypes, (std::vector<DWORD>{INTERNET_HANDLE_TYPE_CONNECT_HTTP,
                                                   INTERNET_HANDLE_TYPE_HTTP_REQUEST}));

  // In async mode the send returns FALSE with ERROR_IO_PENDING and finishes through a
  // REQUEST_COMPLETE whose dwResult is TRUE.
  EXPECT_FALSE(HttpSendRequestW(request, nullptr, 0, nullptr, 0));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  ASSERT_TRUE(probe.WaitCompletions(1));
  EXPECT_EQ(probe.last.dwResult, static_cast<DWORD_PTR>(TRUE));
  EXPECT_EQ(QueryNumber(request, HTTP_QUERY_STATUS_CODE), 200u);
  const std::wstring raw = QueryText(request, HTTP_QUERY_RAW_HEADERS_CRLF);
  // rfind with position 0 matches only at the start, so the raw headers must begin with the status
  // line.
  EXPECT_EQ(raw.rfind(L"HTTP/1.1 200", 0), 0u);
  EXPECT_NE(raw.find(L"Content-Length: 5000\r\n"), std::wstring::npos);
  SYSTEMTIME st{};
  DWORD len = sizeof st;
  // The Last-Modified text is parsed into a SYSTEMTIME: 9 Sep 2001, 01:46:40.
  ASSERT_TRUE(HttpQueryInfoW(request, HTTP_QUERY_LAST_MODIFIED | HTTP_QUERY_FLAG_SYSTEMTIME, &st,
                             &len, nullptr));
  EXPECT_EQ(st.wYear, 2001);
  EXPECT_EQ(st.wDay, 9);
  EXPECT_EQ(st.wHour, 1);
  EXPECT_EQ(st.wSecond, 40);

  // Reads up to the stall, waiting for completions where a read pends; the read at the stall
  // stays pending until the peer goes on.
  std::string got, buf(2048, '\0');
  INTERNET_BUFFERSA b{};
  bool pendingAtStall = false;
  while (got.size() < r.body.size()) {
    // Rebuilt on each pass because a read overwrites dwBufferLength with the bytes it delivered.
    // The sixth and seventh fields are buf and its 2048 bytes of room.
    b = {sizeof(INTERNET_BUFFERSA), nullptr, nullptr, 0, 0, buf.data(), 2048, 0, 0, 0};
    // The count is taken before the read, so this read's completion is the next one.
    const int before = probe.Completions();
    // A read that can finish at once returns TRUE with b filled; otherwise it pends and b is
    // filled before its completion arrives.
    if (!InternetReadFileExA(request, &b, IRF_ASYNC, context)) {
      ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
      // 1000 is where the peer stalls. The read pending there must not complete within 50 ms, and
      // the test waits for its completion only after the release.
      if (got.size() == 1000) {
        pendingAtStall = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(probe.Completions(), before);
        peer.ReleaseStalls();
      }
      ASSERT_TRUE(probe.WaitCompletions(before + 1));
      EXPECT_EQ(probe.last.dwResult, static_cast<DWORD_PTR>(TRUE));
    }
    ASSERT_GT(b.dwBufferLength, 0u);
    got.append(buf.data(), b.dwBufferLength);
    // At the stall point, the bytes read so far must match the body's first 1000.
    ASSERT_TRUE(got.size() != 1000 || r.body.compare(0, 1000, got) == 0);
  }
  EXPECT_TRUE(pendingAtStall);
  EXPECT_EQ(got, r.body);
  // One more read after the whole body must report 0 bytes, either at once or through a
  // completion.
  b = {sizeof(INTERNET_BUFFERSA), nullptr, nullptr, 0, 0, buf.data(), 2048, 0, 0, 0};
  const int before = probe.Completions();
  if (!InternetReadFileExA(request, &b, IRF_ASYNC, context)) {
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    ASSERT_TRUE(probe.WaitCompletions(before + 1));
  }
  EXPECT_EQ(b.dwBufferLength, 0u);  // the end

  const auto seen = peer.Requests();
  // Only one request reached the peer, and it carried the session's agent string.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].userAgent, "agent");
  EXPECT_TRUE(InternetCloseHandle(request));
  EXPECT_TRUE(InternetCloseHandle(connect));
  EXPECT_TRUE(InternetCloseHandle(session));
}

// A callback that closes its own request runs on the transfer thread; the transfer must still
// end cleanly after the handle (and the caller's last reference to it) is gone.
struct ClosingProbe {
  std::mutex lock;
  std::condition_variable changed;
  // The request handle, written under the lock while HttpOpenRequestW runs.
  HINTERNET request = nullptr;
  // Set once the callback's close succeeded.
  bool closed = false;
};

// Closes the request inside its first REQUEST_COMPLETE, under the probe lock. closed and the
// handle check keep this to one close of the recorded request.
void CALLBACK_CloseOnComplete(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID, DWORD) {
  auto* p = reinterpret_cast<ClosingProbe*>(context);
  if (status != INTERNET_STATUS_REQUEST_COMPLETE) return;
  std::lock_guard<std::mutex> hold(p->lock);
  if (p->closed || handle != p->request) return;
  p->closed = InternetCloseHandle(handle) != FALSE;
  p->changed.notify_all();
}

TEST(WinInetAsync, RequestClosedFromItsOwnCallbackEndsCleanly) {
  peers::HttpPeer peer;
  peers::Resource r;
  r.body = Pattern(200000);
  r.pieceSize = 4096;
  r.pieceDelayMs = 1;  // the body is still arriving when the handle goes
  peer.Serve("/big", r);

  ClosingProbe probe;
  HINTERNET session =
      InternetOpenW(L"agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, INTERNET_FLAG_ASYNC);
  InternetSetStatusCallbackW(session, CALLBACK_CloseOnComplete);
  HINTERNET connect =
      InternetConnectW(session, L"127.0.0.1", static_cast<INTERNET_PORT>(peer.Port()), nullptr,
                       nullptr, INTERNET_SERVICE_HTTP, 0, reinterpret_cast<DWORD_PTR>(&probe));
  ASSERT_NE(connect, nullptr);
  {
    // The lock is held across HttpOpenRequestW, so a callback cannot compare against request
    // before it is stored.
    std::lock_guard<std::mutex> hold(probe.lock);
    probe.request = HttpOpenRequestW(connect, L"GET", L"/big", nullptr, nullptr, nullptr, 0,
                                     reinterpret_cast<DWORD_PTR>(&probe));
    ASSERT_NE(probe.request, nullptr);
  }
  // The send pends, and the callback closes the request when it completes.
  EXPECT_FALSE(HttpSendRequestW(probe.request, nullptr, 0, nullptr, 0));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  {
    std::unique_lock<std::mutex> hold(probe.lock);
    ASSERT_TRUE(
        probe.changed.wait_for(hold, std::chrono::seconds(5), [&] { return probe.closed; }));
  }
  DWORD read = 0;
  char byte = 0;
  // The closed handle is refused with ERROR_INVALID_HANDLE instead of being read.
  EXPECT_FALSE(InternetReadFile(probe.request, &byte, 1, &read));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // Closing the parents waits for nothing the closed request still runs.
  EXPECT_TRUE(InternetCloseHandle(connect));
  EXPECT_TRUE(InternetCloseHandle(session));
  // Let the transfer thread, if still going, run on past the callback.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

TEST(WinInetUrl, CrackAndCanonicalize) {
  struct Case {
    const wchar_t* url;
    INTERNET_SCHEME scheme;
    const wchar_t* host;
    INTERNET_PORT port;
    const wchar_t* user;
    const wchar_t* password;
    const wchar_t* path;
  } cases[] = {
      {L"http://u:p@example.test:8080/a/b.php?x=1&y=[2]", INTERNET_SCHEME_HTTP, L"example.test",
       8080, L"u", L"p", L"/a/b.php?x=1&y=[2]"},
      {L"https://example.test/setup.exe", INTERNET_SCHEME_HTTPS, L"example.test", 443, L"", L"",
       L"/setup.exe"},
      {L"ftp://example.test/f", INTERNET_SCHEME_FTP, L"example.test", 21, L"", L"", L"/f"},
  };
  // A URL without a port takes the scheme's default (443 for https, 21 for ftp), and a missing
  // user and password come back empty.
  for (const Case& c : cases) {
    // Each part gets a buffer and its size in WCHARs; the call copies the part into it.
    WCHAR host[256], user[128], password[128], path[2048];
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUserName = user;
    parts.dwUserNameLength = 128;
    parts.lpszPassword = password;
    parts.dwPasswordLength = 128;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 2048;
    ASSERT_TRUE(InternetCrackUrlW(c.url, 0, 0, &parts)) << c.url;
    EXPECT_EQ(parts.nScheme, c.scheme) << c.url;
    EXPECT_EQ(std::wstring(host), c.host);
    EXPECT_EQ(parts.nPort, c.port) << c.url;
    EXPECT_EQ(std::wstring(user), c.user);
    EXPECT_EQ(std::wstring(password), c.password);
    EXPECT_EQ(std::wstring(path), c.path);
  }
  WCHAR small[8];
  // 8 WCHARs are too few for the 21 characters of the result; the failing call sets len to the
  // size needed, which sizes out for the retry.
  DWORD len = 8;
  EXPECT_FALSE(InternetCanonicalizeUrlW(L"HTTP://example.test/x", small, &len, ICU_NO_ENCODE));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  std::wstring out(len, L'\0');
  ASSERT_TRUE(InternetCanonicalizeUrlW(L"HTTP://example.test/x", out.data(), &len, ICU_NO_ENCODE));
  // The scheme comes back lowercased; substr cuts out to the length the call reports.
  EXPECT_EQ(out.substr(0, len), L"http://example.test/x");
  len = static_cast<DWORD>(out.size());
  // Free text without a scheme is refused.
  EXPECT_FALSE(InternetCanonicalizeUrlW(L"not a url", out.data(), &len, 0));
}

TEST(WinInetState, ConnectedStateCanBeReplaced) {
  // The hook decides the answer outright; setting nullptr at the end removes it, so later tests
  // use the machine's interfaces.
  wininet::SetConnectedStateHook([] { return false; });
  DWORD flags = 0;
  EXPECT_FALSE(InternetGetConnectedState(&flags, 0));
  wininet::SetConnectedStateHook([] { return true; });
  EXPECT_TRUE(InternetGetConnectedState(&flags, 0));
  // A true hook reports a LAN connection.
  EXPECT_EQ(flags, INTERNET_CONNECTION_LAN);
  wininet::SetConnectedStateHook(nullptr);
}

// The machine's answer, from its interface list: loopback alone is no network, nor is an
// interface that is down, without carrier or without an address.
TEST(WinInetState, ConnectedOnlyByAnInterfaceBeyondLoopbackThatIsUpRunningAndAddressed) {
  using wininet::InterfaceAddress;
  // Up and running with carrier, plus broadcast and multicast, as an ordinary Ethernet interface
  // reports.
  constexpr unsigned kUp = IFF_UP | IFF_RUNNING | IFF_BROADCAST | IFF_MULTICAST;
  const InterfaceAddress lo4{"lo", IFF_UP | IFF_RUNNING | IFF_LOOPBACK, AF_INET};
  const InterfaceAddress lo6{"lo", IFF_UP | IFF_RUNNING | IFF_LOOPBACK, AF_INET6};
  const struct {
    const char* what;
    std::vector<InterfaceAddress> interfaces;
    bool connected;
  } cases[] = {
      {"nothing", {}, false},
      {"loopback only", {lo4, lo6}, false},
      {"loopback only, down", {{"lo", IFF_LOOPBACK, AF_INET}}, false},
      {"a private IPv4 address", {lo4, {"eth0", kUp, AF_INET}}, true},
      {"a global IPv6 address alone", {lo6, {"wlp2s0", kUp, AF_INET6}}, true},
      {"no carrier (cable pulled)", {lo4, {"eth0", IFF_UP | IFF_BROADCAST, AF_INET}}, false},
      {"down", {lo4, {"eth0", IFF_BROADCAST, AF_INET}}, false},
      {"up without an address", {lo4, {"eth0", kUp, AF_PACKET}, {"eth0", kUp, AF_UNSPEC}}, false},
      {"one of two up", {{"eth0", IFF_BROADCAST, AF_INET}, {"eth1", kUp, AF_INET}}, true},
  };
  // Setting nullptr returns the reader in force, which is kept in before and put back at the end.
  const wininet::InterfaceReader before = wininet::SetInterfaceReaderForTest(nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    wininet::SetInterfaceReaderForTest([&] { return c.interfaces; });
    // flags starts as all ones, so the expectation shows that the call itself wrote LAN or
    // OFFLINE.
    DWORD flags = 0xFFFFFFFF;
    EXPECT_EQ(InternetGetConnectedState(&flags, 0) != FALSE, c.connected);
    EXPECT_EQ(flags, c.connected ? INTERNET_CONNECTION_LAN : INTERNET_CONNECTION_OFFLINE);
  }
  // A replaced answer goes before the interfaces.
  wininet::SetInterfaceReaderForTest([&] { return std::vector<InterfaceAddress>{lo4}; });
  wininet::SetConnectedStateHook([] { return true; });
  // The interfaces alone would say offline, yet the true hook wins; null flags are accepted.
  EXPECT_TRUE(InternetGetConnectedState(nullptr, 0));
  wininet::SetConnectedStateHook(nullptr);
  wininet::SetInterfaceReaderForTest(before);
}

}  // namespace
