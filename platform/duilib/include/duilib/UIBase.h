#pragma once
// A window object: registers its class, creates the window with itself as the handler of its
// messages, shows it, runs it modally and tells the object when the window is gone.
#include "duilib/UIDefine.h"

namespace DuiLib {

// Flags of CenterWindow and the like.
#define UI_WNDSTYLE_FRAME (WS_VISIBLE | WS_OVERLAPPEDWINDOW)
#define UI_WNDSTYLE_DIALOG (WS_VISIBLE | WS_POPUP | WS_CAPTION | WS_DLGFRAME | WS_CLIPSIBLINGS)
#define UI_CLASSSTYLE_FRAME (CS_VREDRAW | CS_HREDRAW)
#define UI_CLASSSTYLE_DIALOG (CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS)

class CWindowWnd {
 public:
  CWindowWnd() = default;
  // An object that goes before its window leaves the window to the default handling.
  virtual ~CWindowWnd();
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;

  HWND GetHWND() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  bool RegisterWindowClass();
  // A class of its own over a system class (GetSuperClassName), whose procedure becomes the
  // object's default handling.
  bool RegisterSuperclass();
  HWND Create(HWND hwndParent, const wchar_t* name, DWORD style, DWORD exStyle, const RECT& rc,
              HMENU menu = nullptr);
  HWND Create(HWND hwndParent, const wchar_t* name, DWORD style, DWORD exStyle,
              int x = CW_USEDEFAULT, int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT,
              int cy = CW_USEDEFAULT, HMENU menu = nullptr);
  HWND Subclass(HWND hWnd);
  void Unsubclass();
  void ShowWindow(bool show = true, bool takeFocus = true);
  // Runs a loop of its own with the owner disabled until a WM_CLOSE ends it; the result is
  // that message's wParam (0 when the window was destroyed otherwise).
  UINT ShowModal();
  // Posts WM_CLOSE with the result.
  void Close(UINT ret = IDOK);
  void CenterWindow();
  void SetIcon(UINT) {}
  void ResizeClient(int cx = -1, int cy = -1);

  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

 protected:
  virtual const wchar_t* GetWindowClassName() const = 0;
  virtual const wchar_t* GetSuperClassName() const { return nullptr; }
  virtual UINT GetClassStyle() const { return 0; }
  virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  // Called after the window's last message; may delete the object.
  virtual void OnFinalMessage(HWND hWnd) {}

  static LRESULT WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

  HWND m_hWnd = nullptr;
  WNDPROC m_OldWndProc = nullptr;
  bool m_bSubclassed = false;

 private:
  int m_nHandling = 0;           // this window's messages now being handled
  bool m_bFinalPending = false;  // destroyed inside one of them: the final message waits
};

}  // namespace DuiLib
