/*
 * Checks layered-window attributes: they are accepted only on windows with WS_EX_LAYERED, whether
 * given at creation or added later, and they read back as set. It also checks that
 * SetLayeredWindowAttributes can be found by name in User32, and that registered messages give one
 * number per name whatever the case or thread.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "WindowTestSupport.h"
#include "win32/Error.h"
#include "win32/Module.h"

namespace {

using LayeredTest = wintest::HeadlessTest;

TEST_F(LayeredTest, AttributesAreKeptForLayeredWindowsOnly) {
  HWND plain = CreateWindowExW(0, wintest::RecorderClass(), L"", WS_POPUP, 0, 0, 50, 40, nullptr,
                               nullptr, nullptr, nullptr);
  HWND layered = CreateWindowExW(WS_EX_LAYERED, wintest::RecorderClass(), L"", WS_POPUP, 0, 0, 50,
                                 40, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(layered, nullptr);
  SetLastError(0);
  // A window without WS_EX_LAYERED is refused with ERROR_INVALID_PARAMETER.
  EXPECT_FALSE(SetLayeredWindowAttributes(plain, 0, 200, LWA_ALPHA));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // The outputs start out different from the expected values, so the get must write every one.
  COLORREF key = 1;
  BYTE alpha = 0;
  DWORD flags = 9;
  ASSERT_TRUE(SetLayeredWindowAttributes(layered, RGB(1, 2, 3), 127, LWA_COLORKEY | LWA_ALPHA));
  ASSERT_TRUE(GetLayeredWindowAttributes(layered, &key, &alpha, &flags));
  EXPECT_EQ(key, RGB(1, 2, 3));
  EXPECT_EQ(alpha, 127);
  EXPECT_EQ(flags, LWA_COLORKEY | LWA_ALPHA);

  // The style may come later, on the live window.
  SetWindowLongW(plain, GWL_EXSTYLE, static_cast<LONG>(WS_EX_LAYERED));
  EXPECT_TRUE(SetLayeredWindowAttributes(plain, 0, 200, LWA_ALPHA));
  DestroyWindow(plain);
  DestroyWindow(layered);
  // Once the window is destroyed, its handle is refused.
  EXPECT_FALSE(SetLayeredWindowAttributes(layered, 0, 200, LWA_ALPHA));
}

TEST_F(LayeredTest, FoundByNameInTheSystemModule) {
  using Fn = BOOL (*)(HWND, COLORREF, BYTE, DWORD);
  // The module name is matched without case.
  HMODULE user32 = LoadLibraryW(L"User32.DLL");
  ASSERT_NE(user32, nullptr);
  auto fn = reinterpret_cast<Fn>(GetProcAddress(user32, "SetLayeredWindowAttributes"));
  ASSERT_NE(fn, nullptr);
  HWND layered = CreateWindowExW(WS_EX_LAYERED, wintest::RecorderClass(), L"", WS_POPUP, 0, 0, 50,
                                 40, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(fn(layered, 0, 200, LWA_ALPHA));
  BYTE alpha = 0;
  // Null key and flags pointers are allowed, so only alpha is read.
  EXPECT_TRUE(GetLayeredWindowAttributes(layered, nullptr, &alpha, nullptr));
  EXPECT_EQ(alpha, 200);
  DestroyWindow(layered);
  FreeLibrary(user32);
}

TEST(RegisteredMessage, OneNumberPerNameWithoutCase) {
  const UINT taskbar = RegisterWindowMessageW(L"TaskbarCreated");
  // Registered numbers lie in 0xC000–0xFFFF, the range above the fixed messages.
  EXPECT_GE(taskbar, 0xC000u);
  EXPECT_LE(taskbar, 0xFFFFu);
  EXPECT_EQ(RegisterWindowMessageW(L"TASKBARCREATED"), taskbar);
  const UINT other = RegisterWindowMessageW(L"Velnor.Other");
  EXPECT_GE(other, 0xC000u);
  EXPECT_NE(other, taskbar);
  // An empty or null name gets 0.
  EXPECT_EQ(RegisterWindowMessageW(L""), 0u);
  EXPECT_EQ(RegisterWindowMessageW(nullptr), 0u);
  // Any thread gets the same number.
  UINT seen = 0;
  // The thread is joined before seen is read.
  std::thread([&] { seen = RegisterWindowMessageW(L"taskbarcreated"); }).join();
  EXPECT_EQ(seen, taskbar);
}

}  // namespace
