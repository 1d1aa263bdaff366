/*
 * Keeps the icon as one NOTIFYICONDATAW record that AddIcon fills, Modify and ShowBalloon resend
 * and DeleteIcon clears; a nonzero cbSize means shown. Create must come first, as it picks the
 * callback window: a hidden popup in mode 1, else the owner. On that popup, OnTrayWndMessage turns
 * callbacks into listener notifications, holding back a left click until no double click can
 * follow.
 */
#include "TrayIcon.h"

#include <algorithm>
#include <cwchar>

#include "ShellFunctions.h"
#include "win32/Message.h"
#include "win32/Window.h"

namespace {

constexpr const wchar_t* kTrayWndClass = L"WndClassForTrayWnd";
constexpr WORD kVersionWithFullRecord = 0x0502;

WORD (*g_osVersionReader)() = GetOsVersion;

// The hidden window serves the first icon of the process that asked for one.
CTrayIcon* g_pTrayInstance = nullptr;

// Copies at most capacity - 1 characters and always ends the field with 0: with capacity 4,
// "hello" becomes "hel".
void CopyCut(wchar_t* field, size_t capacity, const wchar_t* text) {
  std::wcsncpy(field, text, capacity - 1);
  field[capacity - 1] = 0;
}

}  // namespace

void SetTrayOsVersionReader(WORD (*reader)()) {
  g_osVersionReader = reader != nullptr ? reader : GetOsVersion;
}

CTrayIcon::CTrayIcon() = default;

CTrayIcon::~CTrayIcon() {
  if (IsShown()) DeleteIcon();
  if (m_hTrayWnd != nullptr) DestroyWindow(m_hTrayWnd);
  // Later messages to the hidden windows then fall to DefWindowProcW instead of reaching this
  // object.
  if (g_pTrayInstance == this) g_pTrayInstance = nullptr;
}

BOOL CTrayIcon::Create(HWND owner, int mode, int clickFlag) {
  m_nMode = mode;
  if (mode == 1) {
    if (g_pTrayInstance == nullptr) g_pTrayInstance = this;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = TrayWndProc;
    wc.lpszClassName = kTrayWndClass;
    RegisterClassExW(&wc);
    m_hTrayWnd = CreateWindowExW(0, kTrayWndClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 nullptr, nullptr);
    m_data.hWnd = m_hTrayWnd;
  } else {
    m_data.hWnd = owner;
  }
  m_uTaskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  return TRUE;
}

int CTrayIcon::AddIcon(HICON icon, const wchar_t* tip, int callbackMessage) {
  // Here a null tip and -1 keep the current values, whereas a first add takes an empty tip and
  // kMsgTrayCallback.
  if (IsShown()) return Modify(icon, tip, callbackMessage);
  const HWND window = m_data.hWnd;
  m_data = NOTIFYICONDATAW{};
  // IsShown reads this field, so the icon counts as shown from here on, whatever the shell
  // answers.
  m_data.cbSize = kRecordSize;
  m_data.hWnd = window;
  m_data.uID = 0;
  m_data.uFlags = NIF_TIP | NIF_ICON | NIF_MESSAGE;
  m_data.hIcon = icon;
  m_data.uCallbackMessage =
      callbackMessage == -1 ? kMsgTrayCallback : static_cast<UINT>(callbackMessage);
  CopyCut(m_data.szTip, std::size(m_data.szTip), tip != nullptr ? tip : L"");
  Shell_NotifyIconW(NIM_ADD, &m_data);
  return 0;
}

int CTrayIcon::Modify(HICON icon, const wchar_t* tip, int callbackMessage) {
  // Otherwise each change would show the last balloon again: after ShowBalloon, Modify(nullptr,
  // L"x", -1) sends ICON|MESSAGE|TIP.
  m_data.uFlags &= ~NIF_INFO;
  // A balloon leaves only its own flags: each part given says again that it is to change.
  if (icon != nullptr) {
    m_data.hIcon = icon;
    m_data.uFlags |= NIF_ICON;
  }
  if (tip != nullptr) {
    CopyCut(m_data.szTip, std::size(m_data.szTip), tip);
    m_data.uFlags |= NIF_TIP;
  }
  if (callbackMessage != -1) {
    m_data.uCallbackMessage = static_cast<UINT>(callbackMessage);
    m_data.uFlags |= NIF_MESSAGE;
  }
  Shell_NotifyIconW(NIM_MODIFY, &m_data);
  return 0;
}

int CTrayIcon::DeleteIcon() {
  Shell_NotifyIconW(NIM_DELETE, &m_data);
  const HWND window = m_data.hWnd;
  // cbSize becomes 0, so IsShown is false and the next AddIcon sends NIM_ADD.
  m_data = NOTIFYICONDATAW{};
  // The callback target stays for the next icon.
  m_data.hWnd = window;
  return 1;
}

BOOL CTrayIcon::ShowBalloon(const wchar_t* text, const wchar_t* title, UINT timeoutMs) {
  m_data.cbSize = g_osVersionReader() < kVersionWithFullRecord ? kOldRecordSize : kRecordSize;
  m_data.uTimeout = timeoutMs;
  m_data.dwInfoFlags = NIIF_INFO;
  // Assigned, not ORed: the tip flag drops, so only the balloon, icon and callback are sent.
  m_data.uFlags = NIF_INFO | NIF_ICON | NIF_MESSAGE;
  m_data.uID = 0;
  m_data.uCallbackMessage = kMsgTrayCallback;
  CopyCut(m_data.szInfo, std::size(m_data.szInfo), text != nullptr ? text : L"");
  CopyCut(m_data.szInfoTitle, std::size(m_data.szInfoTitle), title != nullptr ? title : L"");
  return Shell_NotifyIconW(NIM_MODIFY, &m_data);
}

void CTrayIcon::AddListener(ITrayEvent* listener) {
  if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
    m_listeners.push_back(listener);
}

void CTrayIcon::RemoveListener(ITrayEvent* listener) { std::erase(m_listeners, listener); }

void CTrayIcon::Notify(UINT id, UINT code) {
  // A listener may remove itself meanwhile.
  const std::vector<ITrayEvent*> listeners = m_listeners;
  for (ITrayEvent* listener : listeners) listener->OnTrayNotify(id, code);
}

LRESULT CTrayIcon::TrayWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_pTrayInstance == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return g_pTrayInstance->OnTrayWndMessage(hwnd, message, wParam, lParam);
}

LRESULT CTrayIcon::OnTrayWndMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const UINT id = static_cast<UINT>(wParam);
  if (message == kMsgTrayCallback) {
    switch (static_cast<UINT>(lParam)) {
      // Listeners hear the press at once. Example: a double click 200 ms later kills the timer, so
      // no click code follows; without one, kTrayCodeClick comes after 300 ms.
      case WM_LBUTTONDOWN:
        SetTimer(hwnd, kTrayClickTimer, kTrayClickMs, nullptr);
        m_bClickPending = true;
        Notify(id, WM_LBUTTONDOWN);
        break;
      case WM_LBUTTONDBLCLK:
        KillTimer(hwnd, kTrayClickTimer);
        m_bClickPending = false;
        Notify(id, WM_LBUTTONDBLCLK);
        break;
      case WM_RBUTTONDOWN:
      case WM_RBUTTONUP:
      case kTrayCodeClick:
        Notify(id, static_cast<UINT>(lParam));
        break;
      default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  // The pending flag keeps a tick already queued before a double click from making a click.
  if (message == WM_TIMER && wParam == kTrayClickTimer && m_bClickPending) {
    KillTimer(hwnd, kTrayClickTimer);
    m_bClickPending = false;
    // No second click came: a single one.
    SendMessageW(hwnd, kMsgTrayCallback, 0, kTrayCodeClick);
    return 0;
  }
  // TaskbarCreated is broadcast when the taskbar is recreated; the nonzero test keeps message 0
  // from matching when registration failed.
  if (message == m_uTaskbarCreated && m_uTaskbarCreated != 0) {
    Notify(id, kTrayCodeTaskbarCreated);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}
