#include <gtest/gtest.h>
#include <signal.h>

#include "Child.h"
#include "WindowTestSupport.h"
#include "win32/Error.h"

namespace {

class WindowDirectoryTest : public wintest::HeadlessTest {};

HWND FindWithin(const wchar_t* cls, const wchar_t* title, int boundMs) {
  for (int waited = 0; waited < boundMs; waited += 10) {
    if (HWND h = FindWindowW(cls, title)) return h;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return nullptr;
}

TEST_F(WindowDirectoryTest, AnotherProcessWindowIsFoundAndTakesOnlyARestoreRequest) {
  Child peer({"window", "UIPeerFrame", "Peer Title"});
  ASSERT_EQ(peer.Line(), "shown");
  HWND remote = FindWithin(L"UIPeerFrame", L"Peer Title", 5000);
  ASSERT_NE(remote, nullptr);
  EXPECT_TRUE(IsWindow(remote));
  wchar_t title[64];
  GetWindowTextW(remote, title, 64);
  EXPECT_STREQ(title, L"Peer Title");
  EXPECT_EQ(FindWindowW(L"UIPeerFrame", L"Other Title"), nullptr);

  // Messages that could carry pointers never leave the process.
  EXPECT_FALSE(PostMessageW(remote, WM_APP + 1, 0, 0));
  EXPECT_FALSE(PostMessageW(remote, WM_CLOSE, 0, 0));
  EXPECT_TRUE(PostMessageW(remote, WM_SYSCOMMAND, SC_RESTORE, 0));
  EXPECT_EQ(peer.Wait(), 7);
  EXPECT_FALSE(IsWindow(remote));
  EXPECT_EQ(FindWindowW(L"UIPeerFrame", nullptr), nullptr);
}

// Another process's window answers a bounded WM_NULL while its thread serves messages, from its
// own loop or from a loop of the toolkit's (a modal dialog's), and not while the process is
// stopped: that is how a hung program is told from a busy one.
TEST_F(WindowDirectoryTest, AnotherProcessWindowAnswersWhileItsThreadServesMessages) {
  for (const char* loop : {"window", "window-modal"}) {
    SCOPED_TRACE(loop);
    Child peer({loop, "UIPeerFrame", "Peer Title"});
    ASSERT_EQ(peer.Line(), "shown");
    HWND remote = FindWithin(L"UIPeerFrame", L"Peer Title", 5000);
    ASSERT_NE(remote, nullptr);
    DWORD_PTR result = 5;
    EXPECT_NE(SendMessageTimeoutW(remote, WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                  testsupport::kEventLimitMs, &result),
              0);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(SendMessageTimeoutW(remote, WM_APP + 1, 0, 0, SMTO_NORMAL, 1000, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << "nothing else leaves the process";

    ASSERT_EQ(kill(peer.pid(), SIGSTOP), 0);
    // A stopped process never answers: the bound is all the test waits.
    EXPECT_EQ(SendMessageTimeoutW(remote, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 200, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    ASSERT_EQ(kill(peer.pid(), SIGCONT), 0);
    EXPECT_NE(SendMessageTimeoutW(remote, WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                  testsupport::kEventLimitMs, &result),
              0);
  }
}

}  // namespace
