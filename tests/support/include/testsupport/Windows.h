#pragma once
// Window test helpers shared by every folder: the off-screen host and a bounded message pump.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "testsupport/Wait.h"
#include "win32/Message.h"
#include "win32/Window.h"

namespace testsupport {

// Unit tests always use the off-screen host, even when the test run has a display.
class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    ASSERT_TRUE(win32::IsHeadless());
  }
};

// Dispatches messages until done() or the bound passes; false on time-out. A filter that
// answers true has handled the message itself (a toolkit's pre-translation).
inline bool PumpUntil(const std::function<bool()>& done, int boundMs = kEventLimitMs,
                      const std::function<bool(MSG&)>& filter = nullptr) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  MSG msg;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (filter && filter(msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

}  // namespace testsupport
