#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include "WindowTestSupport.h"
#include "testsupport/Sandbox.h"

extern char** environ;

namespace {

class WindowDirectoryTest : public wintest::HeadlessTest {};

pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// The exit code, or -1 when the process has not ended within the bound (it is then killed).
int WaitExit(pid_t pid, int boundMs) {
  for (int waited = 0; waited < boundMs; waited += 5) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

HWND FindWithin(const wchar_t* cls, const wchar_t* title, int boundMs) {
  for (int waited = 0; waited < boundMs; waited += 10) {
    if (HWND h = FindWindowW(cls, title)) return h;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return nullptr;
}

TEST_F(WindowDirectoryTest, AnotherProcessWindowIsFoundAndTakesOnlyARestoreRequest) {
  const std::string peer = (testsupport::TestsDir() / "win32_window_peer").string();
  const pid_t pid = Spawn({peer, "UIPeerFrame", "Peer Title"});
  ASSERT_GT(pid, 0);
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
  EXPECT_EQ(WaitExit(pid, 5000), 7);
  EXPECT_FALSE(IsWindow(remote));
  EXPECT_EQ(FindWindowW(L"UIPeerFrame", nullptr), nullptr);
}

}  // namespace
