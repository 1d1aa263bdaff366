// The window table on a real display while another client holds the server, as a window manager
// does while it frames or moves a window: a window's call that waits there for the display's
// answer leaves the table to the program's other threads (a painter, a worker posting).
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "WindowTestSupport.h"
#include "win32/Window.h"

// After our headers: X11's macros must not reach them.
#include <X11/Xlib.h>
#include "SwitcherFocus.h"
#include "testsupport/XClients.h"
#include "testsupport/XDisplay.h"

using wintest::PumpUntil;
using wintest::Recorder;
using wintest::RecorderClass;

namespace {

// The server, held for a client of the test's own until let go: it answers no other client
// meanwhile.
class HeldServer {
 public:
  HeldServer() : d_(testsupport::OpenDisplay()) {
    if (d_ == nullptr) return;
    XGrabServer(d_);
    XSync(d_, False);
  }
  ~HeldServer() {
    if (d_ == nullptr) return;
    Release();
    XCloseDisplay(d_);
  }
  HeldServer(const HeldServer&) = delete;
  HeldServer& operator=(const HeldServer&) = delete;
  bool ok() const { return d_ != nullptr; }
  void Release() {
    XUngrabServer(d_);
    XSync(d_, False);
  }

 private:
  Display* d_;
};

// Whether the thread waits in poll(), as a call waiting for the display's answer does.
bool WaitsInPoll(pid_t thread) {
  std::ifstream call("/proc/self/task/" + std::to_string(thread) + "/syscall");
  long number = -1;  // a running thread reads "running"
  call >> number;
#ifdef SYS_poll
  if (number == SYS_poll) return true;
#endif
  return number == SYS_ppoll;
}

struct Held {
  bool waited = false;     // the call waited for the display
  bool tableFree = false;  // another thread read a window meanwhile
};

// Makes the call on this thread, the window's, with the server held until the call waits for it
// and another thread has read `probe` or given up.
Held WhileTheServerIsHeld(HWND probe, const std::function<void()>& call) {
  HeldServer held;
  Held seen;
  if (!held.ok()) return seen;
  const auto self = static_cast<pid_t>(syscall(SYS_gettid));
  std::atomic<bool> done{false};
  std::thread reader([&] {
    std::future<BOOL> read;
    testsupport::WaitUntil([&] { return done || (seen.waited = WaitsInPoll(self)); });
    if (seen.waited) {
      read = std::async(std::launch::async, [probe] { return IsWindowVisible(probe); });
      seen.tableFree = read.wait_for(testsupport::kEventLimit) == std::future_status::ready;
    }
    // Before the read is waited for: the call may hold what it waits on.
    held.Release();
  });
  call();
  done = true;
  reader.join();
  return seen;
}

TEST(WindowTableOnDisplay, ACallWaitingForTheDisplayLeavesTheTableToOtherThreads) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  testsupport::Pointer pointer;
  ASSERT_TRUE(pointer.ok());
  Display* d = testsupport::OpenDisplay();
  ASSERT_NE(d, nullptr);
  HWND top = CreateWindowExW(0, RecorderClass(), L"Velnor 主窗口 Main", WS_POPUP | WS_VISIBLE, 300,
                             300, 320, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  // Where it was put: a window manager may show it elsewhere first.
  const int x = 300, y = 300;
  int atX = 0, atY = 0;
  ASSERT_TRUE(PumpUntil([&] {
    return testsupport::ShownAt(d, win32::GetX11Window(top), atX, atY) && atX == x && atY == y;
  }));
  auto& rec = Recorder::Instance();
  HWND popup = nullptr;
  const struct {
    const char* what;
    std::function<void()> before, call, after;
  } cases[] = {
      {"a move asked from the caption, its press held",
       [&] {
         // Active, so that no window manager holds the press to activate it first.
         ASSERT_TRUE(wintest::ActivateAsSwitcherUntilForeground(d, top));
         rec.Take();
         pointer.MoveTo(x + 160, y + 100);
         ASSERT_TRUE(PumpUntil([&] { return !rec.Messages(top, {WM_MOUSEMOVE}).empty(); }));
         pointer.Button(1, true);
         ASSERT_TRUE(PumpUntil([&] { return !rec.Messages(top, {WM_LBUTTONDOWN}).empty(); }));
       },
       [&] { DefWindowProcW(top, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(x + 160, y + 100)); },
       [&] { pointer.Button(1, false); }},
      {"a popup the program activates, the keys kept with its owner",
       [&] {
         popup = CreateWindowExW(WS_EX_TOOLWINDOW, RecorderClass(), L"", WS_POPUP, x + 20, y + 20,
                                 120, 80, top, nullptr, nullptr, nullptr);
       },
       [&] { ShowWindow(popup, SW_SHOW); }, [&] { DestroyWindow(popup); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    const Held held = WhileTheServerIsHeld(top, c.call);
    EXPECT_TRUE(held.waited) << "the call waited for the display";
    EXPECT_TRUE(held.tableFree) << "another thread read a window meanwhile";
    c.after();
  }
  XCloseDisplay(d);
  DestroyWindow(top);
}

}  // namespace
