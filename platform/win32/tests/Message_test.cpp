/*
 * Exercises the message queue on a headless window of the Recorder class: posts and sends across
 * threads, thread messages and WM_QUIT, timers, painting and message waits. Window behaviour comes
 * from the Recorder hook, which answers chosen messages through its LRESULT and returns false for
 * the rest. TearDown clears the hook before destroying the window. Cross-thread sends complete
 * only while the owning thread serves messages, through GetMessageW, PumpUntil or a message wait.
 * Thread ids are compared as Linux thread ids from SYS_gettid, the same values PostThreadMessageW
 * takes.
 */
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>
#include <atomic>

#include "WindowTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Error.h"
#include "win32/Gdi.h"
#include "win32/Handle.h"
#include "win32/Path.h"
#include "win32/Sync.h"

using wintest::PumpUntil;
using wintest::Recorder;
using wintest::RecorderClass;

namespace {

// Message numbers above WM_APP: kMsgPing is posted, kMsgAsk is sent for a result, and kMsgBack is
// sent back to a worker's window.
constexpr UINT kMsgPing = WM_APP + 1;
constexpr UINT kMsgAsk = WM_APP + 2;
constexpr UINT kMsgBack = WM_APP + 3;

class MessageTest : public wintest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // Created without WS_VISIBLE, so the window starts hidden; ShowWindow from a worker later
    // reports that it was not visible.
    hwnd_ = CreateWindowExW(0, RecorderClass(), L"", WS_POPUP, 0, 0, 64, 32, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
    Recorder::Instance().Take();
  }
  void TearDown() override {
    Recorder::Instance().hook = nullptr;
    DestroyWindow(hwnd_);
  }
  HWND hwnd_ = nullptr;
};

TEST_F(MessageTest, WorkerPostsArriveInOrderAndWakeABlockedGetMessage) {
  std::thread worker([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the loop block first
    for (int i = 0; i < 5; ++i) PostMessageW(hwnd_, kMsgPing, static_cast<WPARAM>(i), 0);
  });
  std::vector<WPARAM> got;
  MSG msg;
  // Only the five pings are collected, though every message is dispatched. The loop stops at five,
  // or when GetMessageW returns 0 or less.
  while (got.size() < 5 && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == kMsgPing) got.push_back(msg.wParam);
    DispatchMessageW(&msg);
  }
  worker.join();
  EXPECT_EQ(got, (std::vector<WPARAM>{0, 1, 2, 3, 4}));
}

TEST_F(MessageTest, SendFromAWorkerRunsOnTheOwnerThreadAndReturnsTheResult) {
  // This UI thread's id, compared with the id seen inside the hook.
  const DWORD uiThread = static_cast<DWORD>(syscall(SYS_gettid));
  std::atomic<DWORD> handledOn{0};
  Recorder::Instance().hook = [&](HWND, UINT msg, WPARAM wp, LPARAM, LRESULT& r) {
    if (msg != kMsgAsk) return false;
    handledOn = static_cast<DWORD>(syscall(SYS_gettid));
    r = static_cast<LRESULT>(wp * 2);
    return true;
  };
  std::atomic<LRESULT> answer{0};
  // The worker blocks in SendMessageW until this thread dispatches kMsgAsk from PumpUntil, so the
  // answer becomes 21 * 2 = 42.
  std::thread worker([&] { answer = SendMessageW(hwnd_, kMsgAsk, 21, 0); });
  EXPECT_TRUE(PumpUntil([&] { return answer.load() != 0; }));
  worker.join();
  EXPECT_EQ(answer.load(), 42);
  EXPECT_EQ(handledOn.load(), uiThread);
}

// A send that may wait only so long gives up on a thread that serves no messages meanwhile, and
// gives the procedure's answer when it does.
TEST_F(MessageTest, ASendWithATimeOutGivesUpOnAThreadThatServesNoMessages) {
  Recorder::Instance().hook = [&](HWND, UINT msg, WPARAM wp, LPARAM, LRESULT& r) {
    if (msg != kMsgAsk) return false;
    r = static_cast<LRESULT>(wp * 2);
    return true;
  };
  DWORD_PTR result = 1;
  LRESULT sent = -1;
  DWORD error = 0;
  // This thread only waits for the worker meanwhile.
  std::thread([&] {
    // The send comes from a thread this one only joins, so nothing serves it; after 50 ms it
    // returns 0 and sets ERROR_TIMEOUT.
    sent = SendMessageTimeoutW(hwnd_, kMsgAsk, 21, 0, SMTO_ABORTIFHUNG, 50, &result);
    error = GetLastError();
  }).join();
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(error, ERROR_TIMEOUT);
  std::atomic<LRESULT> answered{-1};
  std::thread worker([&] {
    // This time the UI thread pumps, so the send succeeds and stores 42 in result.
    answered = SendMessageTimeoutW(hwnd_, kMsgAsk, 21, 0, SMTO_NORMAL, testsupport::kEventLimitMs,
                                   &result);
  });
  EXPECT_TRUE(PumpUntil([&] { return answered.load() != -1; }));
  worker.join();
  EXPECT_NE(answered.load(), 0);
  EXPECT_EQ(result, 42u);
  // On the window's own thread the procedure runs at once.
  EXPECT_NE(SendMessageTimeoutW(hwnd_, kMsgAsk, 5, 0, SMTO_NORMAL, 0, &result), 0);
  // Even with a zero timeout, the same-thread call yields 5 * 2 = 10.
  EXPECT_EQ(result, 10u);
}

TEST_F(MessageTest, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  // The UI window, while handling the worker's send, sends back to the worker's window.
  std::atomic<HWND> workerWnd{nullptr};
  std::atomic<bool> done{false};
  Recorder::Instance().hook = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT& r) {
    if (msg == kMsgAsk && hwnd == hwnd_) {
      // While the worker is blocked in its send, the UI thread sends back to the worker's window.
      // The worker must serve that incoming send during its own wait, so 10 + 1 = 11 reaches the
      // worker.
      r = SendMessageW(workerWnd.load(), kMsgBack, 0, 0) + 1;
      return true;
    }
    if (msg == kMsgBack) {
      r = 10;
      return true;
    }
    return false;
  };
  std::atomic<LRESULT> answer{0};
  std::thread worker([&] {
    HWND w = CreateWindowExW(0, RecorderClass(), L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                             nullptr, nullptr);
    // Published before the send so the UI hook has a target.
    workerWnd = w;
    answer = SendMessageW(hwnd_, kMsgAsk, 0, 0);
    DestroyWindow(w);
    done = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(answer.load(), 11);
}

TEST_F(MessageTest, ShowingAndMovingFromAWorkerRunOnTheOwnerThread) {
  const DWORD uiThread = static_cast<DWORD>(syscall(SYS_gettid));
  std::atomic<DWORD> showOn{0}, moveOn{0};
  Recorder::Instance().hook = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT&) {
    if (msg == WM_SHOWWINDOW) showOn = static_cast<DWORD>(syscall(SYS_gettid));
    if (msg == WM_WINDOWPOSCHANGED) moveOn = static_cast<DWORD>(syscall(SYS_gettid));
    return false;
  };
  std::atomic<bool> done{false};
  BOOL wasVisible = TRUE, moved = FALSE;
  std::thread worker([&] {
    // ShowWindow returns the previous visibility, FALSE here, and its WM_SHOWWINDOW is handled on
    // the UI thread.
    wasVisible = ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    moved = SetWindowPos(hwnd_, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    done = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_FALSE(wasVisible);
  EXPECT_TRUE(moved);
  EXPECT_TRUE(IsWindowVisible(hwnd_));
  RECT r;
  GetWindowRect(hwnd_, &r);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(showOn.load(), uiThread);
  EXPECT_EQ(moveOn.load(), uiThread);
}

TEST_F(MessageTest, ThreadMessagesNeedAQueueAndQuitComesAfterPostedMessages) {
  EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0u, WM_QUIT, 0, 0));  // no such queue: nothing happens

  const DWORD self = static_cast<DWORD>(syscall(SYS_gettid));
  // Queued in order: a thread message with a null hwnd, then a window message, then the quit
  // request. WM_QUIT comes only after both, with GetMessageW returning 0.
  EXPECT_TRUE(PostThreadMessageW(self, kMsgPing, 7, 0));
  PostMessageW(hwnd_, kMsgPing, 8, 0);
  PostQuitMessage(3);
  MSG msg;
  ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.wParam, 7u);
  ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.hwnd, hwnd_);
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);

  // A worker's own queue ends its loop on a posted WM_QUIT.
  std::atomic<DWORD> workerId{0};
  std::atomic<int> loopResult{-5};
  std::thread worker([&] {
    MSG m;
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
    // The id is published only after the queue exists, so the post below cannot reach a thread
    // without a queue.
    workerId = static_cast<DWORD>(syscall(SYS_gettid));
    loopResult = GetMessageW(&m, nullptr, 0, 0);
  });
  while (workerId.load() == 0) std::this_thread::yield();
  EXPECT_TRUE(PostThreadMessageW(workerId.load(), WM_QUIT, 0, 0));
  worker.join();
  // GetMessageW returns 0 for WM_QUIT.
  EXPECT_EQ(loopResult.load(), 0);
}

std::atomic<int> g_procTicks{0};
void CALLBACK_TimerProc(HWND, UINT, UINT_PTR, DWORD) { ++g_procTicks; }

TEST_F(MessageTest, TimersRepeatUntilKilledEvenFromAnotherThread) {
  int ticks = 0;
  Recorder::Instance().hook = [&](HWND, UINT msg, WPARAM wp, LPARAM, LRESULT&) {
    if (msg == WM_TIMER && wp == 1007) ++ticks;
    return false;
  };
  // With no procedure, SetTimer returns the given id, and each expiry arrives as WM_TIMER with
  // that id in wParam.
  ASSERT_EQ(SetTimer(hwnd_, 1007, 10, nullptr), 1007u);
  EXPECT_TRUE(PumpUntil([&] { return ticks >= 3; }));
  // KillTimer from another thread stops the timer; afterwards at most one more tick may arrive
  // within 60 ms.
  std::thread([this] { EXPECT_TRUE(KillTimer(hwnd_, 1007)); }).join();
  const int after = ticks;
  PumpUntil([] { return false; }, 60);
  EXPECT_LE(ticks, after + 1);  // one tick may already have been due
  // A second kill finds nothing and returns FALSE.
  EXPECT_FALSE(KillTimer(hwnd_, 1007));

  // A timer procedure is called by DispatchMessageW instead of the window procedure.
  ASSERT_NE(SetTimer(hwnd_, 1001, 10, &CALLBACK_TimerProc), 0u);
  EXPECT_TRUE(PumpUntil([] { return g_procTicks.load() >= 2; }));
  KillTimer(hwnd_, 1001);
  // Without a window, each new timer gets an id of its own.
  const UINT_PTR a = SetTimer(nullptr, 0, 10, nullptr), b = SetTimer(nullptr, 0, 10, nullptr);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  KillTimer(nullptr, a);
  KillTimer(nullptr, b);
}

TEST_F(MessageTest, ArmedTimersReadBackWithTheirPeriodsUntilKilled) {
  ASSERT_NE(SetTimer(hwnd_, 1007, 60000, nullptr), 0u);
  ASSERT_NE(SetTimer(hwnd_, 1006, 5, nullptr), 0u);
  SetTimer(hwnd_, 1007, 5000, nullptr);  // setting again replaces the period
  using T = win32::ArmedTimer;
  // The 5 ms request reads back as 10 ms, and 1007 appears once, with its replaced period.
  EXPECT_EQ(win32::ArmedTimers(hwnd_), (std::vector<T>{{1006, 10}, {1007, 5000}}));
  KillTimer(hwnd_, 1006);
  EXPECT_EQ(win32::ArmedTimers(hwnd_), (std::vector<T>{{1007, 5000}}));
  // Destroying the window drops its timers; hwnd_ is cleared so TearDown is not handed the dead
  // handle.
  DestroyWindow(hwnd_);
  EXPECT_TRUE(win32::ArmedTimers(hwnd_).empty());
  hwnd_ = nullptr;
}

TEST_F(MessageTest, InvalidatedWindowGetsOnePaintThatDrawsIntoItsSurface) {
  int paints = 0;
  Recorder::Instance().hook = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT&) {
    if (msg != WM_PAINT) return false;
    ++paints;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT r{0, 0, 10, 10};
    FillRect(dc, &r, red);
    DeleteObject(red);
    EndPaint(hwnd, &ps);
    return true;
  };
  ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  // Showing the window invalidates it, which produces the first WM_PAINT.
  EXPECT_TRUE(PumpUntil([&] { return paints == 1; }));
  PumpUntil([] { return false; }, 30);
  EXPECT_EQ(paints, 1);  // painting validated the window
  std::vector<BYTE> px;
  int w = 0, h = 0;
  ASSERT_TRUE(win32::ReadWindowPixels(hwnd_, px, w, h));
  ASSERT_EQ(w, 64);
  // Pixels are four bytes in blue, green, red order, so px[2] is red at (0, 0), and index (9 * 64
  // + 10) * 4 + 2 is red at x = 10, y = 9.
  EXPECT_EQ(px[2], 255);                    // red of pixel (0, 0)
  EXPECT_EQ(px[(9 * 64 + 10) * 4 + 2], 0);  // (10, 9) is outside the fill
  const auto file = testsupport::MakeTempDir("png") / "w.png";
  ASSERT_TRUE(win32::SaveWindowPng(hwnd_, win32::FromPath(file)));
  // A PNG file's signature has the letters PNG at bytes 1 to 3.
  EXPECT_EQ(testsupport::ReadFile(file).substr(1, 3), "PNG");
  InvalidateRect(hwnd_, nullptr, FALSE);
  EXPECT_TRUE(PumpUntil([&] { return paints == 2; }));
}

TEST_F(MessageTest, APaintErasesWithTheClassBrushWhenTheInvalidationAsksForIt) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.hbrBackground = CreateSolidBrush(RGB(169, 219, 129));
  wc.lpszClassName = L"画框 Brushed";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND framed = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(framed, nullptr);
  const auto corner = [&] {
    std::vector<BYTE> px;
    int w = 0, h = 0;
    // 0xFFFFFFFF marks a failed read; RGB never sets the top byte, so it cannot match a real
    // colour.
    if (!win32::ReadWindowPixels(framed, px, w, h)) return COLORREF{0xFFFFFFFF};
    return RGB(px[2], px[1], px[0]);
  };
  // Shown: the default paint fills the window with the class's brush.
  ShowWindow(framed, SW_SHOWNOACTIVATE);
  UpdateWindow(framed);
  EXPECT_EQ(corner(), RGB(169, 219, 129));
  const auto drawRed = [&] {
    HDC dc = GetDC(framed);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT r{0, 0, 4, 4};
    FillRect(dc, &r, red);
    DeleteObject(red);
    ReleaseDC(framed, dc);
  };
  const struct {
    BOOL erase;
    COLORREF after;
  } cases[] = {{FALSE, RGB(255, 0, 0)}, {TRUE, RGB(169, 219, 129)}};
  for (const auto& c : cases) {
    drawRed();
    InvalidateRect(framed, nullptr, c.erase);
    UpdateWindow(framed);
    EXPECT_EQ(corner(), c.after) << "erase " << c.erase;
  }
  DestroyWindow(framed);
  UnregisterClassW(wc.lpszClassName, nullptr);
  DeleteObject(wc.hbrBackground);
}

TEST_F(MessageTest, AWorkerPaintsThroughItsOwnDcWithoutWaitingForTheWindowThread) {
  std::thread painter([this] {
    HDC dc = GetDC(hwnd_);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT r{0, 0, 4, 4};
    FillRect(dc, &r, blue);
    DeleteObject(blue);
    ReleaseDC(hwnd_, dc);
  });
  painter.join();  // this thread serves nothing meanwhile
  std::vector<BYTE> px;
  int w = 0, h = 0;
  ASSERT_TRUE(win32::ReadWindowPixels(hwnd_, px, w, h));
  // Byte 0 is the blue of (0, 0), set by the worker while this thread was only joining.
  EXPECT_EQ(px[0], 255);
}

TEST_F(MessageTest, AMessageWaitServesAWorkersSendUntilItsEventIsSet) {
  Recorder::Instance().hook = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT& r) {
    if (msg != kMsgAsk) return false;
    r = 5;
    return true;
  };
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<LRESULT> answer{0};
  std::thread worker([&] {
    answer = SendMessageW(hwnd_, kMsgAsk, 0, 0);  // served only while this thread waits
    SetEvent(done);
  });
  DWORD result = WAIT_TIMEOUT;
  // Each round waits up to 2 s for the event or queued input. WAIT_OBJECT_0 + 1 means input
  // arrived, so the queue is drained, which also serves the worker's send, and the wait repeats.
  // The event or a timeout ends the loop.
  for (int rounds = 0; rounds < 20; ++rounds) {
    result = MsgWaitForMultipleObjects(1, &done, FALSE, 2000, QS_ALLINPUT);
    if (result != WAIT_OBJECT_0 + 1) break;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  worker.join();
  // The event, index 0, ended the wait after the worker got its answer of 5.
  EXPECT_EQ(result, WAIT_OBJECT_0);
  EXPECT_EQ(answer.load(), 5);
  CloseHandle(done);
  // Nothing to wait for: the bound ends it.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT),
            static_cast<DWORD>(WAIT_TIMEOUT));
}

}  // namespace
