// A name lookup that never answers must not hold up closing: the test binary puts its own
// getaddrinfo in front of the C library's and keeps one host's lookup waiting until released.
#include <dlfcn.h>
#include <netdb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "wininet/WinInet.h"

namespace {

constexpr const char* kSlowHost = "slow-lookup.test";

struct HeldLookup {
  std::mutex lock;
  std::condition_variable changed;
  bool entered = false;
  bool released = false;
  bool finished = false;
} g_held;

using GetAddrInfoFn = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result) {
  if (node != nullptr && std::strcmp(node, kSlowHost) == 0) {
    std::unique_lock<std::mutex> hold(g_held.lock);
    g_held.entered = true;
    g_held.changed.notify_all();
    // Bounded, so a regression fails the test instead of hanging it.
    g_held.changed.wait_for(hold, std::chrono::seconds(20), [] { return g_held.released; });
    g_held.finished = true;
    return EAI_NONAME;
  }
  static const auto real = reinterpret_cast<GetAddrInfoFn>(dlsym(RTLD_NEXT, "getaddrinfo"));
  return real(node, service, hints, result);
}

TEST(WinInetLookup, ClosingTheSessionDoesNotWaitForAHangingNameLookup) {
  HINTERNET session = InternetOpenW(L"downloader", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  ASSERT_NE(session, nullptr);
  std::thread closer([&] {
    std::unique_lock<std::mutex> hold(g_held.lock);
    g_held.changed.wait(hold, [] { return g_held.entered; });
    hold.unlock();
    InternetCloseHandle(session);
  });
  EXPECT_EQ(InternetOpenUrlW(session, L"http://slow-lookup.test/list", nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_OPERATION_CANCELLED));
  closer.join();
  bool lookupEndedFirst;
  {
    std::lock_guard<std::mutex> hold(g_held.lock);
    lookupEndedFirst = g_held.finished;
    g_held.released = true;
    g_held.changed.notify_all();
  }
  EXPECT_FALSE(lookupEndedFirst);
}
