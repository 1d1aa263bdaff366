#pragma once
// Reads what the preview drew into its surface.
#include <gtest/gtest.h>

#include "PreviewCanvas.h"
#include "VideoType.h"
#include "win32/Window.h"

namespace previewprobe {

// A plain window the preview paints into.
inline HWND GuideWindow(int x = 0, int y = 0) {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"CvsGuideTest";
    return RegisterClassW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowExW(0, L"CvsGuideTest", L"", WS_POPUP, x, y, 320, 240, nullptr, nullptr,
                         nullptr, nullptr);
}

// Pixel (x, y) of the surface, y counted from the top.
inline const unsigned char* At(const PreviewCanvas& c, int x, int y) {
  return static_cast<const unsigned char*>(c.SurfaceBits()) + (479 - y) * kFrameWidth * 4 + 4 * x;
}

inline int RedPixels(const PreviewCanvas& c, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const unsigned char* p = At(c, x, y);
      n += p[2] > 150 && p[1] < 80 && p[0] < 80;
    }
  return n;
}

}  // namespace previewprobe
