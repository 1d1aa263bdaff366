#include "StandInMainWnd.h"

#include <ctime>

#include "LastExitTime.h"
#include "MainframeApp.h"
#include "tools/Tools.h"
#include "win32/Gdi.h"

namespace {

constexpr const wchar_t* kClass = L"UIMainFrame";
constexpr const wchar_t* kTitle = L"Velnor Corvane Tembra";

}  // namespace

HWND CStandInMainWnd::Create() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = &CStandInMainWnd::Proc;
  wc.lpszClassName = kClass;
  RegisterClassExW(&wc);
  // WS_VISIBLE | WS_DLGFRAME with a window edge, plus the desktop's caption and close box: the
  // main window draws its own title bar and close button, this stand-in has none, and without
  // them nobody could move or close it.
  m_hWnd =
      CreateWindowExW(0x100, kClass, kTitle, 0x10400000u | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, this);
  if (m_hWnd != nullptr) {
    ShowWindow(m_hWnd, SW_SHOW);
    SetForegroundWindow(m_hWnd);
  }
  return m_hWnd;
}

CStandInMainWnd::~CStandInMainWnd() {
  if (m_hWnd != nullptr && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

LRESULT CStandInMainWnd::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0u) == SC_RESTORE) Log(LOG_INFO, "main window restore requested");
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      HBRUSH back = CreateSolidBrush(RGB(32, 36, 44));
      FillRect(dc, &ps.rcPaint, back);
      DeleteObject(back);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_DESTROY:
      WriteLastExitTime(static_cast<std::int64_t>(std::time(nullptr)));
      delete g_fis;
      g_fis = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
