#pragma once
// The main window of a test on the display. Included last: the X headers define short macro
// names.
#include <memory>

#include "MainFrameWnd.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/ScreenPixel.h"

// Creates the window, 1000 x 700 at the screen's corner, and waits until the display shows it,
// so that the pointer aimed at it reaches it; false when it does not come.
inline bool ShowFrameOnDisplay(CMainFrameWnd& frame) {
  if (frame.Create(nullptr, L"Velnor Corvane Tembra", WS_POPUP | WS_VISIBLE, 0, 0, 0, 1000, 700) ==
      nullptr)
    return false;
  testsupport::ScreenPixels screen;
  if (!screen.WaitViewable(frame.GetHWND())) return false;
  duitest::Drain();
  return true;
}

// Destroys the window while it lives and lets its last messages go.
template <class Frame>
void CloseFrame(std::unique_ptr<Frame>& frame) {
  if (frame != nullptr && IsWindow(frame->GetHWND())) DestroyWindow(frame->GetHWND());
  duitest::Drain();
  frame.reset();
}
