#pragma once
// The desktop lyric on a real display, where only the pixels of its text take the pointer (its
// clear pixels let it through): a point of the text, and the pointer brought onto it. Include it
// last: it brings the X headers, whose short macro names must not reach the project's.
#include <cstdint>
#include <vector>

#include "DesktopLyricWnd.h"
#include "LyricToolbar.h"
#include "testsupport/DuiTestSupport.h"
#include "win32/Window.h"

#include "testsupport/XDisplay.h"

// The screen point of a pixel of the text the lyric shows now; false when it shows none.
inline bool LyricTextPoint(HWND lyric, POINT& at) {
  std::vector<uint32_t> pixels;
  SIZE size{};
  RECT r{};
  if (!win32::GetLayeredPicture(lyric, pixels, size) || !GetWindowRect(lyric, &r)) return false;
  for (int y = 0; y < size.cy; ++y)
    for (int x = 0; x < size.cx; ++x)
      if ((pixels[static_cast<size_t>(y) * size.cx + x] >> 24) >= 200) {
        at = POINT{r.left + x, r.top + y};
        return true;
      }
  return false;
}

// Brings the pointer onto the lyric's text at `text` until its toolbar shows. One move, then
// pumping without moving: GDK holds the latest motion back until the window's frame clock runs,
// and that runs only once no new pointer event is waiting.
inline bool HoverLyricText(CDesktopLyricWnd& lyric, testsupport::Pointer& pointer, POINT text) {
  if (lyric.GetToolbar() == nullptr) return false;
  const HWND bar = lyric.GetToolbar()->GetHWND();
  int step = 0;
  return testsupport::WaitUntil([&] {
    pointer.MoveTo(text.x + ++step % 2, text.y);
    return duitest::PumpUntil([&] { return IsWindowVisible(bar) != FALSE; }, 300);
  });
}
