#pragma once
// Basic types of the toolkit: its string, the event and notification records, the handler
// interfaces, control states and flags.
#include <string>

#include "win32/Gdi.h"
#include "win32/Input.h"
#include "win32/Message.h"
#include "win32/Types.h"
#include "win32/Window.h"

#ifndef WM_CONTEXTMENU
#define WM_CONTEXTMENU 0x007Bu
#endif
#ifndef WM_NOTIFY
#define WM_NOTIFY 0x004Eu
#endif
#ifndef WM_GETMINMAXINFO
#define WM_GETMINMAXINFO 0x0024u
#endif

namespace DuiLib {

class CControlUI;
class CPaintManagerUI;

// The toolkit's string: a wide string with the few members the program calls.
class CDuiString : public std::wstring {
 public:
  CDuiString() = default;
  CDuiString(const wchar_t* s) : std::wstring(s != nullptr ? s : L"") {}
  CDuiString(const std::wstring& s) : std::wstring(s) {}
  CDuiString(std::wstring&& s) : std::wstring(std::move(s)) {}
  const wchar_t* GetData() const { return c_str(); }
  operator const wchar_t*() const { return c_str(); }
  int GetLength() const { return static_cast<int>(size()); }
  bool IsEmpty() const { return empty(); }
  void Empty() { clear(); }
  int Compare(const wchar_t* s) const { return compare(s != nullptr ? s : L""); }
  int CompareNoCase(const wchar_t* s) const;
  CDuiString Left(int n) const { return CDuiString(substr(0, n < 0 ? 0 : n)); }
  CDuiString Mid(int pos, int n = -1) const;
  int Find(wchar_t c, int start = 0) const;
  int Find(const wchar_t* s, int start = 0) const;
  void MakeUpper();
  void MakeLower();
  int Format(const wchar_t* format, ...);
};

// Control states (bits of a control's state word).
inline constexpr UINT UISTATE_FOCUSED = 0x01;
inline constexpr UINT UISTATE_SELECTED = 0x02;
inline constexpr UINT UISTATE_DISABLED = 0x04;
inline constexpr UINT UISTATE_HOT = 0x08;
inline constexpr UINT UISTATE_PUSHED = 0x10;
inline constexpr UINT UISTATE_READONLY = 0x20;
inline constexpr UINT UISTATE_CAPTURED = 0x40;

// Control flags (GetControlFlags).
inline constexpr UINT UIFLAG_TABSTOP = 0x01;
inline constexpr UINT UIFLAG_SETCURSOR = 0x02;
inline constexpr UINT UIFLAG_WANTRETURN = 0x04;

// FindControl flags.
inline constexpr UINT UIFIND_ALL = 0x0000;
inline constexpr UINT UIFIND_VISIBLE = 0x0001;
inline constexpr UINT UIFIND_ENABLED = 0x0002;
inline constexpr UINT UIFIND_HITTEST = 0x0004;
inline constexpr UINT UIFIND_TOP_FIRST = 0x0008;
inline constexpr UINT UIFIND_ME_FIRST = 0x8000;

enum {
  UIEVENT__FIRST = 1,
  UIEVENT__KEYBEGIN,
  UIEVENT_KEYDOWN,
  UIEVENT_KEYUP,
  UIEVENT_CHAR,
  UIEVENT_SYSKEY,
  UIEVENT__KEYEND,
  UIEVENT__MOUSEBEGIN,
  UIEVENT_MOUSEMOVE,
  UIEVENT_MOUSELEAVE,
  UIEVENT_MOUSEENTER,
  UIEVENT_MOUSEHOVER,
  UIEVENT_BUTTONDOWN,
  UIEVENT_BUTTONUP,
  UIEVENT_RBUTTONDOWN,
  UIEVENT_DBLCLICK,
  UIEVENT_CONTEXTMENU,
  UIEVENT_SCROLLWHEEL,
  UIEVENT__MOUSEEND,
  UIEVENT_KILLFOCUS,
  UIEVENT_SETFOCUS,
  UIEVENT_WINDOWSIZE,
  UIEVENT_SETCURSOR,
  UIEVENT_TIMER,
  UIEVENT_NOTIFY,
  UIEVENT_COMMAND,
  UIEVENT__LAST,
};

// Scroll codes carried in a wheel event's wParam.
#ifndef SB_LINEUP
#define SB_LINEUP 0
#define SB_LINEDOWN 1
#define SB_PAGEUP 2
#define SB_PAGEDOWN 3
#endif

struct TEventUI {
  int Type = 0;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse{0, 0};
  wchar_t chKey = 0;
  WORD wKeyState = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

struct TNotifyUI {
  CDuiString sType;
  CDuiString sVirtualWnd;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse{0, 0};
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

class INotifyUI {
 public:
  virtual void Notify(TNotifyUI& msg) = 0;

 protected:
  ~INotifyUI() = default;
};

// Sees a window's messages before its paint manager; setting bHandled ends their way there.
class IMessageFilterUI {
 public:
  virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;

 protected:
  ~IMessageFilterUI() = default;
};

// A resource named by text or by number; the program only names layouts by text.
class STRINGorID {
 public:
  STRINGorID(const wchar_t* s) : m_lpstr(s) {}
  STRINGorID(UINT id) : m_lpstr(reinterpret_cast<const wchar_t*>(static_cast<UINT_PTR>(id))) {}
  const wchar_t* m_lpstr;
};

// Parses "#AARRGGBB", "0xAARRGGBB" or plain hex digits; six digits get an opaque alpha.
DWORD ParseColor(const wchar_t* text);
// Parses "l,t,r,b" (missing values 0).
RECT ParseRect(const wchar_t* text);
// Parses "cx,cy".
SIZE ParseSize(const wchar_t* text);

}  // namespace DuiLib
