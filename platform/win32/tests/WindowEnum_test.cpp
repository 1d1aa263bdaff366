// A thread's top-level windows, as EnumThreadWindows hands them over.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "testsupport/Windows.h"
#include "win32/Thread.h"
#include "win32/Window.h"

namespace {

class WindowEnumTest : public testsupport::HeadlessTest {
 protected:
  // Registers the class again on every call; once the class exists a repeated RegisterClassExW
  // fails and the first registration stays. Every window answers only through DefWindowProcW and
  // is 10 x 10 at (0, 0).
  static HWND Make(HWND parent, DWORD style) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"WindowEnumTest";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, L"WindowEnumTest", L"", style, 0, 0, 10, 10, parent, nullptr, nullptr,
                           nullptr);
  }
  // Collects the handles in the order EnumThreadWindows hands them over. The callback returns
  // FALSE once stopAfter handles are seen, so a stopAfter of 1 gives exactly one handle even when
  // the thread has several windows.
  static std::vector<HWND> Listed(DWORD thread, std::size_t stopAfter = 100) {
    struct Walk {
      std::vector<HWND> seen;
      std::size_t stopAfter;
    } walk{{}, stopAfter};
    // The Walk travels through the LPARAM because the callback is a captureless lambda converted
    // to a plain function pointer.
    EnumThreadWindows(
        thread,
        [](HWND h, LPARAM p) -> BOOL {
          auto* w = reinterpret_cast<Walk*>(p);
          w->seen.push_back(h);
          return w->seen.size() < w->stopAfter ? TRUE : FALSE;
        },
        reinterpret_cast<LPARAM>(&walk));
    return walk.seen;
  }
};

TEST_F(WindowEnumTest, ListsOnlyTheThreadsTopLevelWindowsTopFirst) {
  HWND first = Make(nullptr, WS_POPUP);
  HWND second = Make(nullptr, WS_POPUP | WS_VISIBLE);
  HWND child = Make(first, WS_CHILD | WS_VISIBLE);
  HWND elsewhere = nullptr;
  // This window belongs to another thread and is already destroyed when the list is taken, so its
  // old handle must not show up in this thread's list.
  std::thread([&] {
    elsewhere = Make(nullptr, WS_POPUP);
    DestroyWindow(elsewhere);
  }).join();

  const auto seen = Listed(GetCurrentThreadId());
  EXPECT_EQ(std::count(seen.begin(), seen.end(), child), 0);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), elsewhere), 0);
  const auto at = [&](HWND h) { return std::find(seen.begin(), seen.end(), h) - seen.begin(); };
  ASSERT_LT(at(first), static_cast<long>(seen.size()));
  ASSERT_LT(at(second), static_cast<long>(seen.size()));
  EXPECT_LT(at(second), at(first)) << "the newer window is on top";
  EXPECT_EQ(Listed(GetCurrentThreadId(), 1).size(), 1u) << "FALSE stops the walk";

  DestroyWindow(first);
  DestroyWindow(second);
  // Destroying the two top-level windows takes exactly two entries away; the child goes with first
  // but was never listed.
  EXPECT_EQ(Listed(GetCurrentThreadId()).size(), seen.size() - 2);
}

}  // namespace

// EnumWindows walks every thread's top-level windows. The expected order is other first (made
// last, on a second thread), then front, then back, while child is absent, so its at() equals
// seen.size().
TEST_F(WindowEnumTest, WithoutADisplayTheDesktopsWindowsAreThisProcesssTopFirst) {
  HWND back = Make(nullptr, WS_POPUP | WS_VISIBLE);
  HWND front = Make(nullptr, WS_POPUP);
  HWND child = Make(back, WS_CHILD | WS_VISIBLE);
  HWND other = nullptr;
  // The window outlives the thread that made it, so it is still listed after the join.
  std::thread([&] { other = Make(nullptr, WS_POPUP); }).join();
  std::vector<HWND> seen;
  EXPECT_TRUE(EnumWindows(
      [](HWND h, LPARAM p) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&seen)));
  // Every thread's top-level windows, the latest on top; no child.
  const auto at = [&](HWND h) { return std::find(seen.begin(), seen.end(), h) - seen.begin(); };
  ASSERT_LT(at(front), static_cast<long>(seen.size()));
  ASSERT_LT(at(other), static_cast<long>(seen.size()));
  EXPECT_LT(at(other), at(front));
  EXPECT_LT(at(front), at(back));
  EXPECT_EQ(at(child), static_cast<long>(seen.size()));
  DestroyWindow(child);
  DestroyWindow(front);
  DestroyWindow(back);
}
