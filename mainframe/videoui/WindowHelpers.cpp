/*
 * Thin wrappers over Win32 window and cursor queries, plus a stopwatch on the performance counter.
 * An enabled stopwatch reads the counter at construction and writes its formatted line to the
 * debugger output in its destructor, so its lifetime is the span it times. QueryCounter restarts
 * the span.
 */
#include "WindowHelpers.h"

#include <utility>

#include "win32/Debug.h"
#include "win32/Format.h"
#include "win32/Time.h"
#include "win32/Window.h"

RECT WindowRectOf(HWND window) {
  // Stays all zero when GetWindowRect fails.
  RECT rc{0, 0, 0, 0};
  GetWindowRect(window, &rc);
  return rc;
}

POINT CursorPosIn(HWND window) {
  POINT pt{0, 0};
  GetCursorPos(&pt);
  if (window != nullptr) ScreenToClient(window, &pt);
  return pt;
}

void GetRectInParent(RECT& out, HWND window, HWND parent) {
  if (parent == nullptr) {
    GetClientRect(window, &out);
    return;
  }
  // Only the top-left corner is converted; width and height are carried over from the screen
  // rectangle unchanged.
  const RECT rc = WindowRectOf(window);
  POINT topLeft{rc.left, rc.top};
  ScreenToClient(parent, &topLeft);
  out = RECT{topLeft.x, topLeft.y, topLeft.x + (rc.right - rc.left),
             topLeft.y + (rc.bottom - rc.top)};
}

HWND GetBrowserViewWindow(HWND window) {
  // Stops at the first level with no child, returning null, so at most three GetWindow calls are
  // made.
  for (int level = 0; level < 3 && window != nullptr; ++level) window = GetWindow(window, GW_CHILD);
  return window;
}

std::shared_ptr<browser::CHtmlStyle> GetElementStyle(browser::CHtmlElement element) {
  return element.get_style();
}

CStopwatch::CStopwatch(std::wstring label, bool enabled)
    : m_label(std::move(label)), m_bEnabled(enabled) {
  if (m_bEnabled) QueryCounter();
}

CStopwatch::~CStopwatch() {
  if (m_bEnabled) OutputDebugStringW(Format().c_str());
}

void CStopwatch::QueryCounter() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  m_start = now.QuadPart;
}

std::wstring CStopwatch::Format() const {
  LARGE_INTEGER now{}, frequency{};
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  // A zero frequency would divide by zero, so the elapsed time reads 0.
  const double seconds = frequency.QuadPart > 0
                             ? static_cast<double>(now.QuadPart - m_start) / frequency.QuadPart
                             : 0.0;
  // For example, label "paint" and 0.0025 seconds give "sp_in_microsecond:paint:2500\n"; the
  // fraction of a microsecond is cut off.
  return win32::FormatWide(L"sp_in_microsecond:%s:%d\n", m_label.c_str(),
                           static_cast<int>(seconds * 1000 * 1000));
}
