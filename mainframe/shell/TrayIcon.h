#pragma once
// The program's notification-area icon: shows and changes it, tells a single left click from a
// double click, shows balloons and passes every event to its listeners.
#include <vector>

#include "win32/NotifyIcon.h"
#include "win32/Types.h"

class ITrayEvent {
 public:
  virtual void OnTrayNotify(UINT iconId, UINT mouseMessage) = 0;

 protected:
  ~ITrayEvent() = default;
};

// Where the tray reads the system's version (GetOsVersion unless a test sets another; null
// restores it).
void SetTrayOsVersionReader(WORD (*reader)());

class CTrayIcon {
 public:
  static constexpr UINT kMsgTrayCallback = 2025;
  static constexpr UINT_PTR kTrayClickTimer = 1;
  static constexpr UINT kTrayClickMs = 300;
  static constexpr UINT kTrayCodeClick = 2789;
  static constexpr UINT kTrayCodeTaskbarCreated = 2791;
  // The record sizes the shell knows: the full one, and the one before version 5.2.
  static constexpr DWORD kRecordSize = 956;
  static constexpr DWORD kOldRecordSize = 952;

  CTrayIcon();
  ~CTrayIcon();
  CTrayIcon(const CTrayIcon&) = delete;
  CTrayIcon& operator=(const CTrayIcon&) = delete;

  // mode 1: the icon gets a hidden window of its own (the first such icon of the process is
  // the one that window serves); otherwise owner receives the callback.
  BOOL Create(HWND owner, int mode, int clickFlag);
  // On a shown icon this only modifies it. callbackMessage -1: 2025. Answers 0.
  int AddIcon(HICON icon, const wchar_t* tip, int callbackMessage);
  // Null icon or tip, or callbackMessage -1: that part stays. Answers 0.
  int Modify(HICON icon, const wchar_t* tip, int callbackMessage);
  // Answers 1; a later AddIcon adds anew.
  int DeleteIcon();
  BOOL ShowBalloon(const wchar_t* text, const wchar_t* title, UINT timeoutMs);

  void AddListener(ITrayEvent* listener);
  void RemoveListener(ITrayEvent* listener);
  void Notify(UINT id, UINT code);

  bool IsShown() const { return m_data.cbSize != 0; }
  HWND GetCallbackWindow() const { return m_data.hWnd; }
  UINT GetTaskbarCreatedMessage() const { return m_uTaskbarCreated; }

 private:
  static LRESULT TrayWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnTrayWndMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  NOTIFYICONDATAW m_data{};
  int m_nMode = 0;
  bool m_bClickPending = false;
  HWND m_hTrayWnd = nullptr;
  std::vector<ITrayEvent*> m_listeners;
  UINT m_uTaskbarCreated = 0;
};
