/*
 * Checks the guard against window calls made off the window's thread. The fixture creates a window
 * on the test thread, and FromWorker runs work on another thread while a handler records the name
 * of each refused call. Calls a window serves from any thread must pass, and with no handler
 * installed the process dies with a message.
 */
#include "win32/ThreadCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "WindowTestSupport.h"
#include "win32/Gdi.h"

namespace {

class ThreadCheckTest : public wintest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    hwnd_ = CreateWindowExW(0, wintest::RecorderClass(), L"", WS_POPUP, 0, 0, 16, 16, nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
  }
  void TearDown() override {
    win32::SetWrongThreadHandler(nullptr);
    DestroyWindow(hwnd_);
  }
  // The calls a worker made on the wrong thread, in order.
  std::vector<std::string> FromWorker(const std::function<void()>& work) {
    std::vector<std::string> calls;
    // The handler captures the local list by reference, so it is cleared before the list is
    // returned. TearDown clears it again before the window is destroyed.
    win32::SetWrongThreadHandler([&](const char* call) { calls.emplace_back(call); });
    std::thread(work).join();
    win32::SetWrongThreadHandler(nullptr);
    return calls;
  }
  HWND hwnd_ = nullptr;
};

}  // namespace

TEST_F(ThreadCheckTest, AWorkerTouchingAWindowTripsTheCheckAndChangesNothing) {
  const auto calls = FromWorker([this] {
    EXPECT_EQ(SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 7), 0);
    EXPECT_EQ(SetFocus(hwnd_), nullptr);
    PAINTSTRUCT ps;
    EXPECT_EQ(BeginPaint(hwnd_, &ps), nullptr);
    EXPECT_FALSE(DestroyWindow(hwnd_));
  });
  EXPECT_EQ(calls, (std::vector<std::string>{"SetWindowLongPtrW", "SetFocus", "BeginPaint",
                                             "DestroyWindow"}));
  // The refused SetWindowLongPtrW left the user data at 0, and the refused DestroyWindow left the
  // window alive.
  EXPECT_EQ(GetWindowLongPtrW(hwnd_, GWLP_USERDATA), 0);
  EXPECT_TRUE(IsWindow(hwnd_));
}

// What a window allows from any thread stays allowed: sends and posts go to its thread, and a
// painter draws through a DC of its own.
TEST_F(ThreadCheckTest, CrossThreadCallsTheWindowServesPassTheCheck) {
  const auto calls = FromWorker([this] {
    EXPECT_TRUE(PostMessageW(hwnd_, WM_APP, 0, 0));
    InvalidateRect(hwnd_, nullptr, FALSE);
    HDC dc = GetDC(hwnd_);
    RECT r{0, 0, 2, 2};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(hwnd_, dc);
  });
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 9), 0);  // its own thread passes
  EXPECT_EQ(GetWindowLongPtrW(hwnd_, GWLP_USERDATA), 9);
}

TEST_F(ThreadCheckTest, WithoutAHandlerTheProcessStops) {
  // The threadsafe style runs the death statement in a fresh run of the test binary, because
  // forking a process that already has threads is unreliable.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(std::thread([this] { SetWindowLongPtrW(hwnd_, GWL_STYLE, WS_POPUP); }).join(),
               "SetWindowLongPtrW called off its window's thread");
}

TEST(ThreadChecker, BindsToItsThreadAndRebindsAfterDetaching) {
  win32::ThreadChecker checker;
  EXPECT_TRUE(checker.CalledOnValidThread());
  bool elsewhere = true;
  std::thread([&] { elsewhere = checker.CalledOnValidThread(); }).join();
  EXPECT_FALSE(elsewhere);
  // Detaching unbinds the checker, and the next thread that asks binds it. After that, the thread
  // that constructed it is the wrong one.
  checker.DetachFromThread();
  std::thread([&] { elsewhere = checker.CalledOnValidThread(); }).join();
  EXPECT_TRUE(elsewhere);
  EXPECT_FALSE(checker.CalledOnValidThread());
}
