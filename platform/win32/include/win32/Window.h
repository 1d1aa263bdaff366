#pragma once
// Window objects over two hosts: a GTK 3 window when a display is present (DISPLAY set), an
// off-screen surface otherwise. Every window has a 32-bit top-down BGRA backing surface that
// painting draws into and the host shows. Top-level windows are listed in a per-user window
// directory, so FindWindowW and PostMessageW reach them from other processes of the same user.
#include <string>
#include <vector>

#include "win32/Message.h"
#include "win32/Types.h"

struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
};
struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};

struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};
using LPCREATESTRUCTW = CREATESTRUCTW*;

struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
};

// WM_NCCALCSIZE with wParam TRUE: rgrc[0] comes in as the window rectangle and goes back as
// the client area. With wParam FALSE lParam is that one RECT.
struct NCCALCSIZE_PARAMS {
  RECT rgrc[3];
  WINDOWPOS* lppos;
};
using LPNCCALCSIZE_PARAMS = NCCALCSIZE_PARAMS*;

// Class styles.
#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u
#define CS_DROPSHADOW 0x00020000u

// Window styles.
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)

#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_ACCEPTFILES 0x00000010u
#define WS_EX_TRANSPARENT 0x00000020u  // with WS_EX_LAYERED: the pointer goes through
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_WINDOWEDGE 0x00000100u
#define WS_EX_APPWINDOW 0x00040000u
#define WS_EX_LAYERED 0x00080000u
#define WS_EX_NOACTIVATE 0x08000000u

#define CW_USEDEFAULT (static_cast<int>(0x80000000u))

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9

// SetWindowPos.
#define HWND_TOP (reinterpret_cast<HWND>(0))
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2)))
#define HWND_MESSAGE (reinterpret_cast<HWND>(static_cast<std::intptr_t>(-3)))
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
#define SWP_FRAMECHANGED 0x0020u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u

// GetWindow.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

// Window longs.
#define GWL_WNDPROC (-4)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWL_ID (-12)
#define GWLP_WNDPROC (-4)
#define GWLP_USERDATA (-21)
#define GWLP_ID (-12)

// Hit-test codes.
#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17

// GetSystemMetrics.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1

// MessageBoxW.
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_ICONERROR 0x00000010u
#define MB_ICONHAND 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONINFORMATION 0x00000040u
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

ATOM RegisterClassExW(const WNDCLASSEXW* wc);
ATOM RegisterClassW(const WNDCLASSW* wc);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* wc);

// WM_NCCREATE and WM_CREATE are sent before the call returns; either may refuse the window.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
// Only the owning thread may destroy a window; calling it again from WM_DESTROY is harmless.
BOOL DestroyWindow(HWND hwnd);
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL GetClientRect(HWND hwnd, LPRECT rect);
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
BOOL ClientToScreen(HWND hwnd, LPPOINT pt);
BOOL ScreenToClient(HWND hwnd, LPPOINT pt);
HWND GetParent(HWND hwnd);
HWND SetParent(HWND child, HWND newParent);
HWND GetWindow(HWND hwnd, UINT cmd);
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);

LONG GetWindowLongW(HWND hwnd, int index);
LONG SetWindowLongW(HWND hwnd, int index, LONG value);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
int GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount);
int GetClassNameW(HWND hwnd, LPWSTR className, int maxCount);
BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data);
HANDLE GetPropW(HWND hwnd, LPCWSTR name);
HANDLE RemovePropW(HWND hwnd, LPCWSTR name);

// Top-level windows by class and title (either may be null; both compared without case);
// this process's windows first, then those other processes of the same user listed.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
// The deepest visible window at the screen point, topmost first; other programs' windows too
// when a display is present. Null over the bare desktop.
HWND WindowFromPoint(POINT pt);
// The thread's top-level windows in stacking order, top first; the callback returns FALSE
// to stop. FALSE when the thread has none.
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC callback, LPARAM lParam);
// Every top-level window on the screen in stacking order, top first: with a display those of
// every X client (another client's window is a handle that answers IsWindowVisible and
// GetWindowRect with what the display showed at this enumeration, and refuses everything
// else); without one, this process's windows.
BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam);
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND GetActiveWindow();

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL UpdateWindow(HWND hwnd);
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);

BOOL GetCursorPos(LPPOINT pt);
// Off screen the pointer is where the last call put it (GetCursorPos fails before the first).
BOOL SetCursorPos(int x, int y);

// One monitor: the screen. Its work area is the desktop's _NET_WORKAREA (the part panels and
// docks leave free), else the whole screen.
#define MONITOR_DEFAULTTONULL 0x00000000u
#define MONITOR_DEFAULTTOPRIMARY 0x00000001u
#define MONITOR_DEFAULTTONEAREST 0x00000002u
#define MONITORINFOF_PRIMARY 0x00000001u
struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};
using LPMONITORINFO = MONITORINFO*;
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);

// With TME_LEAVE the window gets one WM_MOUSELEAVE when the pointer next leaves it, or at once
// when the pointer has already left; TME_CANCEL | TME_LEAVE withdraws the request. A pointer
// leaving while a button pressed in the window is held counts when the button is released.
// Hover tracking is not provided.
struct TRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
};
using LPTRACKMOUSEEVENT = TRACKMOUSEEVENT*;
#define TME_LEAVE 0x00000002u
#define TME_CANCEL 0x80000000u
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track);
int GetSystemMetrics(int index);
// With a display: a GTK dialog. Without one nobody can answer: the text goes to the error
// output and the default button comes back at once.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// Common controls need no set-up here.
struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};
#define ICC_WIN95_CLASSES 0x000000FFu
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

// Layered windows (WS_EX_LAYERED only). LWA_COLORKEY: pixels of the key colour are cut out of
// the window as it paints them; LWA_ALPHA: the whole window at that opacity (a property the
// desktop's compositor applies). Headless both are only kept.
#define LWA_COLORKEY 0x00000001u
#define LWA_ALPHA 0x00000002u
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags);
BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags);
// Pushes a whole picture into a layered window: psize pixels of the source DC's 32-bit bitmap
// from pptSrc, with per-pixel alpha (ULW_ALPHA with AC_SRC_ALPHA: the source is premultiplied)
// times the blend's constant alpha, or the key colour cut out (ULW_COLORKEY), or opaque
// (ULW_OPAQUE). pptDst and psize also move and size the window; without a source DC only that
// happens. Pixels of alpha 0 let clicks through. Until SetLayeredWindowAttributes the picture
// replaces what the window paints; the desktop shows the alpha only with a compositor.
#define ULW_COLORKEY 0x00000001u
#define ULW_ALPHA 0x00000002u
#define ULW_OPAQUE 0x00000004u
struct BLENDFUNCTION;
BOOL UpdateLayeredWindow(HWND hwnd, HDC hdcDst, POINT* pptDst, SIZE* psize, HDC hdcSrc,
                         POINT* pptSrc, COLORREF crKey, BLENDFUNCTION* pblend, DWORD dwFlags);
namespace win32 {
// The picture last pushed by UpdateLayeredWindow, as premultiplied 0xAARRGGBB rows; false when
// none is in force.
bool GetLayeredPicture(HWND hwnd, std::vector<uint32_t>& pixels, SIZE& size);
// The window whose default procedure was last asked for a desktop move (WM_NCLBUTTONDOWN with
// HTCAPTION, on a top-level window), and the screen point asked; null when none was since the
// last call. The desktop moves the window only while the press that asked is still held.
HWND TakeMoveDragRequest(POINT* at = nullptr);
// Whether the window holds the display's pointer and keys now (a tracked menu, once its window
// is on the screen).
bool HoldsInput(HWND hwnd);
}  // namespace win32

BOOL PtInRect(const RECT* rect, POINT pt);
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
BOOL IsRectEmpty(const RECT* rect);
BOOL OffsetRect(LPRECT rect, int dx, int dy);
BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b);
BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b);

namespace win32 {

// True when windows get the off-screen host (decided once, at the first window, from DISPLAY).
bool IsHeadless();
// False when the windows' own crossing events show the pointer over none of the process's
// windows on hwnd's place (the window, and any other window overlapping it but its ancestors),
// so the pointer is not over it and no display query is needed; true when it may be, and
// always where the desktop reports no crossings. Any thread.
bool PointerMayBeOver(HWND hwnd);
// The native X11 window behind a window; 0 without a display or before it is realised.
unsigned long GetX11Window(HWND hwnd);
// A copy of the window's backing surface: 32-bit BGRA rows, top first, 4 x width each.
bool ReadWindowPixels(HWND hwnd, std::vector<BYTE>& pixels, int& width, int& height);
bool SaveWindowPng(HWND hwnd, const std::wstring& path);
// Whether the desktop draws its frame (title bar, borders) around a window: only a top-level
// window whose styles ask for a caption and whose procedure's answer to WM_NCCALCSIZE (`client`
// for the window rectangle `window`) leaves room above the client area for one. A procedure
// that takes the whole window as client area draws its own frame.
bool WantsDesktopFrame(DWORD style, const RECT& window, const RECT& client);
// That decision for an existing window, as its host applies it.
bool HasDesktopFrame(HWND hwnd);
// Replaces the monitor's work area (tests place windows against panels that are not there);
// null restores the desktop's own.
void SetWorkAreaForTest(const RECT* area);

}  // namespace win32
