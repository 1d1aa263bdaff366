#pragma once
// The embedded web browser control and the listener of its page events. Until the browser
// lands a control has no window and no page.
#include <string>

#include "win32/Types.h"

class IBrowserEvent {
 public:
  virtual void OnDocumentClick() = 0;
  virtual void OnBeforeNavigate() {}
  virtual void OnNavigateComplete() {}
  virtual void OnNavigateError() {}
  virtual void OnNewWindow() {}
  virtual void OnTitleChange() {}
  virtual void OnStatusTextChange() {}
  virtual void OnProgressChange() {}
  virtual void OnQuit() {}
  virtual void OnDocumentComplete() = 0;

 protected:
  ~IBrowserEvent() = default;
};

class CHtmlBrowserCtrl {
 public:
  virtual ~CHtmlBrowserCtrl() = default;
  // The control's own window; null while it has none.
  HWND GetHWND() const { return m_hWnd; }
  virtual void Navigate(const std::wstring& url) {}
  // The address of the page it shows; empty while it shows none.
  virtual std::wstring GetLocationURL() const { return {}; }

 protected:
  HWND m_hWnd = nullptr;
};
