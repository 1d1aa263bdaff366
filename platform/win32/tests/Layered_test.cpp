#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>

#include "WindowTestSupport.h"
#include "win32/Error.h"
#include "win32/Gdi.h"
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
  EXPECT_FALSE(SetLayeredWindowAttributes(plain, 0, 200, LWA_ALPHA));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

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
  EXPECT_FALSE(SetLayeredWindowAttributes(layered, 0, 200, LWA_ALPHA));
}

TEST_F(LayeredTest, FoundByNameInTheSystemModule) {
  using Fn = BOOL (*)(HWND, COLORREF, BYTE, DWORD);
  HMODULE user32 = LoadLibraryW(L"User32.DLL");
  ASSERT_NE(user32, nullptr);
  auto fn = reinterpret_cast<Fn>(GetProcAddress(user32, "SetLayeredWindowAttributes"));
  ASSERT_NE(fn, nullptr);
  HWND layered = CreateWindowExW(WS_EX_LAYERED, wintest::RecorderClass(), L"", WS_POPUP, 0, 0, 50,
                                 40, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(fn(layered, 0, 200, LWA_ALPHA));
  BYTE alpha = 0;
  EXPECT_TRUE(GetLayeredWindowAttributes(layered, nullptr, &alpha, nullptr));
  EXPECT_EQ(alpha, 200);
  DestroyWindow(layered);
  FreeLibrary(user32);
}

// A 4 x 2 top-down 32-bit picture in a memory DC; the pixels are 0xAARRGGBB.
struct Picture {
  explicit Picture(const std::vector<uint32_t>& argb) {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, -2, 1, 32, 0, 0, 0, 0, 0, 0};
    void* p = nullptr;
    bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    std::memcpy(p, argb.data(), argb.size() * 4);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bmp);
  }
  ~Picture() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  HBITMAP bmp;
  HDC dc;
  HGDIOBJ old;
};

TEST_F(LayeredTest, PushedPictureKeepsItsAlphaAsTheFlagsAsk) {
  HWND layered = CreateWindowExW(WS_EX_LAYERED, wintest::RecorderClass(), L"", WS_POPUP, 0, 0, 50,
                                 40, nullptr, nullptr, nullptr, nullptr);
  // Premultiplied: half-transparent red, clear, opaque key blue, opaque white.
  const std::vector<uint32_t> source{0x80800000, 0x00000000, 0xFF0000FF, 0xFFFFFFFF,
                                     0x40404040, 0x00000000, 0xFF0000FF, 0xFF102030};
  Picture picture(source);
  struct Case {
    const char* what;
    DWORD flags;
    BYTE constant;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"per-pixel alpha", ULW_ALPHA, 255, source},
      {"half the constant alpha",
       ULW_ALPHA,
       128,
       {0x40400000, 0, 0x80000080, 0x80808080, 0x20202020, 0, 0x80000080, 0x80081018}},
      {"colour key",
       ULW_COLORKEY,
       255,
       {0xFF800000, 0xFF000000, 0, 0xFFFFFFFF, 0xFF404040, 0xFF000000, 0, 0xFF102030}},
      {"opaque",
       ULW_OPAQUE,
       255,
       {0xFF800000, 0xFF000000, 0xFF0000FF, 0xFFFFFFFF, 0xFF404040, 0xFF000000, 0xFF0000FF,
        0xFF102030}},
  };
  for (const auto& c : cases) {
    POINT to{30, 20}, from{0, 0};
    SIZE size{4, 2};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, c.constant, AC_SRC_ALPHA};
    ASSERT_TRUE(UpdateLayeredWindow(layered, nullptr, &to, &size, picture.dc, &from, RGB(0, 0, 255),
                                    &blend, c.flags))
        << c.what;
    std::vector<uint32_t> pixels;
    SIZE got{};
    ASSERT_TRUE(win32::GetLayeredPicture(layered, pixels, got)) << c.what;
    EXPECT_EQ(4, got.cx);
    EXPECT_EQ(2, got.cy);
    EXPECT_EQ(c.expected, pixels) << c.what;
  }
  RECT rect;
  GetWindowRect(layered, &rect);
  EXPECT_EQ(30, rect.left);
  EXPECT_EQ(20, rect.top);
  EXPECT_EQ(4, rect.right - rect.left);
  EXPECT_EQ(2, rect.bottom - rect.top);

  // A source rectangle the bitmap does not hold fails and keeps the last picture.
  POINT outside{1, 1};
  SIZE size{4, 2};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  EXPECT_FALSE(UpdateLayeredWindow(layered, nullptr, nullptr, &size, picture.dc, &outside, 0,
                                   &blend, ULW_ALPHA));
  std::vector<uint32_t> pixels;
  SIZE got{};
  ASSERT_TRUE(win32::GetLayeredPicture(layered, pixels, got));
  EXPECT_EQ(0xFF800000u, pixels[0]);
  // Moving alone keeps it too; the older attributes call gives painting back to the window.
  POINT to{5, 6};
  EXPECT_TRUE(UpdateLayeredWindow(layered, nullptr, &to, nullptr, nullptr, nullptr, 0, nullptr, 0));
  EXPECT_TRUE(win32::GetLayeredPicture(layered, pixels, got));
  GetWindowRect(layered, &rect);
  EXPECT_EQ(5, rect.left);
  EXPECT_EQ(4, rect.right - rect.left);
  ASSERT_TRUE(SetLayeredWindowAttributes(layered, 0, 255, LWA_ALPHA));
  EXPECT_FALSE(win32::GetLayeredPicture(layered, pixels, got));

  HWND plain = CreateWindowExW(0, wintest::RecorderClass(), L"", WS_POPUP, 0, 0, 50, 40, nullptr,
                               nullptr, nullptr, nullptr);
  EXPECT_FALSE(UpdateLayeredWindow(plain, nullptr, nullptr, &size, picture.dc, nullptr, 0, &blend,
                                   ULW_ALPHA));
  DestroyWindow(plain);
  DestroyWindow(layered);
}

TEST(RegisteredMessage, OneNumberPerNameWithoutCase) {
  const UINT taskbar = RegisterWindowMessageW(L"TaskbarCreated");
  EXPECT_GE(taskbar, 0xC000u);
  EXPECT_LE(taskbar, 0xFFFFu);
  EXPECT_EQ(RegisterWindowMessageW(L"TASKBARCREATED"), taskbar);
  const UINT other = RegisterWindowMessageW(L"Velnor.Other");
  EXPECT_GE(other, 0xC000u);
  EXPECT_NE(other, taskbar);
  EXPECT_EQ(RegisterWindowMessageW(L""), 0u);
  EXPECT_EQ(RegisterWindowMessageW(nullptr), 0u);
  // Any thread gets the same number.
  UINT seen = 0;
  std::thread([&] { seen = RegisterWindowMessageW(L"taskbarcreated"); }).join();
  EXPECT_EQ(seen, taskbar);
}

}  // namespace
