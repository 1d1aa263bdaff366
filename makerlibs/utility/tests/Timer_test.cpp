/*
 * Tests CTimer, which runs numbered timers on the thread that started them and reports each tick
 * to an ITimerEvent handler by id. Each test drives the thread's own message loop through RunLoop.
 * The loop ends when the handler posts WM_QUIT, or else when a bounding thread timer fires. The
 * cases cover a one-shot use that kills from inside the handler, restarting a running id, refusal
 * from another thread, and a handler that is cleared or a timer destroyed while ticks are due.
 */
#include "utility/Timer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "utility/ITimerEvent.h"
#include "win32/Message.h"
#include "win32/Thread.h"

namespace {

class Recorder : public ITimerEvent {
 public:
  // Records the id and calling thread before running `then`, so a `then` that destroys the timer
  // still leaves its tick recorded.
  void OnTimer(UINT_PTR id) override {
    fired.push_back(id);
    threads.push_back(GetCurrentThreadId());
    if (then) then(id);
  }
  std::vector<UINT_PTR> fired;
  std::vector<DWORD> threads;
  std::function<void(UINT_PTR)> then;
};

// Runs this thread's message loop until WM_QUIT or the bound.
void RunLoop(UINT boundMs) {
  // A windowless guard timer whose callback posts WM_QUIT, so a test whose handler never quits
  // still ends after boundMs.
  const UINT_PTR guard =
      ::SetTimer(nullptr, 0, boundMs, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(0); });
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  ::KillTimer(nullptr, guard);
}

TEST(UtilityTimer, TimersCallTheHandlerWithTheirOwnIdsOnTheStartingThread) {
  CTimer timer;
  Recorder handler;
  timer.SetTimerEventHandler(&handler);
  int sevens = 0;
  handler.then = [&](UINT_PTR id) {
    if (id == 1) {
      EXPECT_TRUE(timer.KillTimer(1));  // a one-shot, as the import window uses it
    }
    // Quits on the third tick of timer 7, at about 90 ms; by then timer 1 (20 ms) has fired once
    // and killed itself.
    if (id == 7 && ++sevens == 3) PostQuitMessage(0);
  };
  ASSERT_TRUE(timer.SetTimer(1, 20));
  ASSERT_TRUE(timer.SetTimer(7, 30));
  RunLoop(5000);

  EXPECT_EQ(std::count(handler.fired.begin(), handler.fired.end(), 1u), 1);
  EXPECT_EQ(std::count(handler.fired.begin(), handler.fired.end(), 7u), 3);
  for (DWORD thread : handler.threads) EXPECT_EQ(thread, GetCurrentThreadId());
  EXPECT_FALSE(timer.KillTimer(1)) << "already stopped";
  EXPECT_FALSE(timer.KillTimer(99)) << "never started";
}

TEST(UtilityTimer, StartingARunningTimerAgainTakesTheNewPeriod) {
  CTimer timer;
  Recorder handler;
  handler.then = [](UINT_PTR) { PostQuitMessage(0); };
  timer.SetTimerEventHandler(&handler);
  ASSERT_TRUE(timer.SetTimer(3, 600000));
  // Restarting id 3 replaces the ten-minute period; a single tick at about 20 ms shows that the
  // old period no longer applies.
  ASSERT_TRUE(timer.SetTimer(3, 20));
  RunLoop(5000);
  EXPECT_EQ(handler.fired, std::vector<UINT_PTR>{3});
}

TEST(UtilityTimer, TimersOfAnotherThreadAreRefused) {
  CTimer timer;
  ASSERT_TRUE(timer.SetTimer(1, 1000));
  bool started = true;
  std::thread([&] { started = timer.SetTimer(2, 1000); }).join();
  EXPECT_FALSE(started);
}

TEST(UtilityTimer, NobodyIsCalledWithoutAHandlerOrAfterTheTimerIsGone) {
  Recorder handler;
  {
    CTimer timer;
    timer.SetTimerEventHandler(&handler);
    ASSERT_TRUE(timer.SetTimer(1, 10));
    timer.SetTimerEventHandler(nullptr);
    RunLoop(100);
    EXPECT_TRUE(handler.fired.empty());
  }
  // Deleted by its own handler while its other timers are due: they call nobody afterwards.
  auto timer = std::make_unique<CTimer>();
  timer->SetTimerEventHandler(&handler);
  // The first tick destroys the timer; the other timer, also due at 10 ms, must then call nobody,
  // so exactly one tick is recorded.
  handler.then = [&](UINT_PTR) { timer.reset(); };
  ASSERT_TRUE(timer->SetTimer(1, 10));
  ASSERT_TRUE(timer->SetTimer(2, 10));
  RunLoop(200);
  EXPECT_EQ(handler.fired.size(), 1u);
  EXPECT_EQ(timer, nullptr);
}

}  // namespace
