#pragma once
// Small helpers the main program's windows share: window rectangles and the cursor, the page
// view of an embedded browser and a microsecond stopwatch for timing lines on the debugger
// output.
#include <memory>
#include <string>

#include "browser/WebView.h"
#include "win32/Types.h"

// The window's screen rectangle.
RECT WindowRectOf(HWND window);
// The cursor's position, in the window's client coordinates when a window is given.
POINT CursorPosIn(HWND window = nullptr);
// Without a parent, the window's client rectangle; otherwise its rectangle in the parent's
// client coordinates (same width and height).
void GetRectInParent(RECT& out, HWND window, HWND parent);

// The first child of the first child of the first child of window; null when a level has none.
HWND GetBrowserViewWindow(HWND window);
// The element's style, for patching a loaded page; empty when the element gives none. The
// element is taken over.
std::shared_ptr<browser::CHtmlStyle> GetElementStyle(browser::CHtmlElement element);

class CStopwatch {
 public:
  // When enabled, the start time is taken now and the line is written at destruction.
  CStopwatch(std::wstring label, bool enabled);
  ~CStopwatch();
  CStopwatch(const CStopwatch&) = delete;
  CStopwatch& operator=(const CStopwatch&) = delete;

  // Takes the start time (again).
  void QueryCounter();
  // "sp_in_microsecond:<label>:<elapsed whole microseconds>\n".
  std::wstring Format() const;

 private:
  std::wstring m_label;
  bool m_bEnabled;
  LONGLONG m_start = 0;
};
