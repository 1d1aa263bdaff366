#include <gtest/gtest.h>

#include "Child.h"
#include "WindowTestSupport.h"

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

}  // namespace
