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

// The screen point a little right of a control's left edge (a song row's name), half way down,
// as the window lays it out now.
inline POINT ScreenPointOf(CMainFrameWnd& frame, DuiLib::CControlUI* control) {
  frame.GetPaintManager().UpdateLayout();
  const RECT rc = control->GetPos();
  POINT at{rc.left + 120, (rc.top + rc.bottom) / 2};
  ClientToScreen(frame.GetHWND(), &at);
  return at;
}

// Destroys the window while it lives and lets its last messages go.
template <class Frame>
void CloseFrame(std::unique_ptr<Frame>& frame) {
  if (frame != nullptr && IsWindow(frame->GetHWND())) DestroyWindow(frame->GetHWND());
  duitest::Drain();
  frame.reset();
}
