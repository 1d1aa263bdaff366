#pragma once
// The notification area: an icon added with Shell_NotifyIconW becomes a StatusNotifierItem on
// the session bus (exported whether or not a watcher runs, registered with every watcher that
// appears), its clicks come back as the icon's callback message, and balloons become desktop
// notifications. The session bus is the one DBUS_SESSION_BUS_ADDRESS names, else
// $XDG_RUNTIME_DIR/bus; it is never started. A program names it in its environment at its start
// (win32/ProgramEnvironment.h), so that nothing in it or the processes it starts starts one
// either. The newest calls are also recorded for tests.
#include <string>
#include <vector>

#include "win32/Types.h"

#define NIM_ADD 0x00000000u
#define NIM_MODIFY 0x00000001u
#define NIM_DELETE 0x00000002u

#define NIF_MESSAGE 0x00000001u
#define NIF_ICON 0x00000002u
#define NIF_TIP 0x00000004u
#define NIF_STATE 0x00000008u
#define NIF_INFO 0x00000010u

#define NIIF_NONE 0x00000000u
#define NIIF_INFO 0x00000001u
#define NIIF_WARNING 0x00000002u
#define NIIF_ERROR 0x00000003u

struct NOTIFYICONDATAW {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  WCHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  WCHAR szInfo[256];
  union {
    UINT uTimeout;
    UINT uVersion;
  };
  WCHAR szInfoTitle[64];
  DWORD dwInfoFlags;
  GUID guidItem;
  HICON hBalloonIcon;
};
using PNOTIFYICONDATAW = NOTIFYICONDATAW*;

// NIM_ADD, NIM_MODIFY or NIM_DELETE of the icon (hWnd, uID). Clicks arrive as
// uCallbackMessage (wParam uID, lParam the mouse message): activation 513 (WM_LBUTTONDOWN),
// a second one within 300 ms 515 (WM_LBUTTONDBLCLK), the context menu 516 then 517. When a
// watcher (re)appears after none was running, the process's top-level windows get the
// registered message "TaskbarCreated". FALSE for an unknown message or a missing record.
BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data);

namespace win32 {

// One call as recorded.
struct NotifyIconCall {
  DWORD message = 0;
  DWORD cbSize = 0;
  HWND hwnd = nullptr;
  UINT id = 0;
  UINT flags = 0;
  UINT callbackMessage = 0;
  std::wstring tip;
  int iconWidth = 0;
  int iconHeight = 0;
  std::vector<uint32_t> iconPixels;  // straight ARGB, rows top first; empty without an icon
  std::wstring balloonText;
  std::wstring balloonTitle;
  UINT balloonTimeout = 0;
  DWORD balloonFlags = 0;
};
// The newest kKeptNotifyIconCalls calls, oldest first.
inline constexpr size_t kKeptNotifyIconCalls = 256;
std::vector<NotifyIconCall> GetNotifyIconCalls();
// True while a tray (a StatusNotifierWatcher) has accepted the icon (hwnd, id): only then can the
// user see it and click it.
bool IsNotifyIconShown(HWND hwnd, UINT id);
void ClearNotifyIconCalls();

}  // namespace win32
