#pragma once
// The embedded web browser control and the listener of its page events. The control's
// window holds the page view as its third-level child.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/WebView.h"
#include "com/OleAuto.h"
#include "win32/Types.h"

using browser::CHtmlElement;

// A document click: the element it was made on.
class IHTMLEventObj {
 public:
  explicit IHTMLEventObj(CHtmlElement source) : m_source(source) {}
  const CHtmlElement& get_srcElement() const { return m_source; }

 private:
  CHtmlElement m_source;
};

// Ten slots, in this order; the page's clicks and finished loads arrive on the UI thread.
class IBrowserEvent {
 public:
  virtual int OnDocumentClick(IHTMLEventObj* event) = 0;
  virtual int OnBeforeNavigate(const wchar_t*) { return 1; }
  virtual int OnNavigateComplete(const wchar_t*) { return 1; }
  virtual int OnNavigateError(const wchar_t*) { return 1; }
  virtual int OnNewWindow(const wchar_t*) { return 1; }
  virtual int OnTitleChange(const wchar_t*) { return 1; }
  virtual int OnQuit() { return 1; }
  virtual int OnStatusTextChange(const wchar_t*) { return 1; }
  virtual void OnProgressChange(long) {}
  virtual void OnDocumentComplete(const wchar_t* address) = 0;

 protected:
  ~IBrowserEvent() = default;
};

class CHtmlBrowserCtrl {
 public:
  CHtmlBrowserCtrl() = default;
  virtual ~CHtmlBrowserCtrl();
  CHtmlBrowserCtrl(const CHtmlBrowserCtrl&) = delete;
  CHtmlBrowserCtrl& operator=(const CHtmlBrowserCtrl&) = delete;

  // The control's own window; null while it has none.
  HWND GetHWND() const { return m_hWnd; }
  // A child window of parent (WS_CHILD, hidden unless style says WS_VISIBLE).
  BOOL Create(DWORD style, const RECT& rect, HWND parent, UINT id);
  // Readies the page view inside the window; the text is what went wrong, empty when none.
  // The view itself (with its page engine) is made when the control is first shown or its
  // view is first asked for; an address navigated to before then loads at that moment.
  std::wstring InitCtrl();
  void SetBrowserEventHandler(IBrowserEvent* handler) { m_handler = handler; }
  void SetExternal(IDispatch* external);
  // Documents from other hosts neither call the program nor report clicks.
  void SetTrustedHosts(std::vector<std::wstring> hosts);
  void put_Silent(bool silent);

  virtual void Navigate(const std::wstring& url);
  virtual std::wstring GetLocationURL() const;
  virtual void GoBack();
  virtual void Refresh();

  // The loaded document; empty when there is none.
  std::vector<CHtmlElement> GetAll();
  std::vector<CHtmlElement> GetElementsByTagName(const std::wstring& tag);
  std::optional<CHtmlElement> GetElementById(const std::wstring& id);
  // The page view, made now when it is not yet; null before InitCtrl.
  browser::CWebView* GetView();

  // Views made from now on load nothing (tests that do not need real pages).
  static void UseStubViews(bool stub);

 protected:
  HWND m_hWnd = nullptr;

 private:
  static LRESULT ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  std::unique_ptr<browser::CWebView> m_view;
  bool m_viewReady = false;  // InitCtrl ran: the view may be made
  std::wstring m_pendingUrl;
  std::vector<std::wstring> m_trustedHosts;
  std::optional<bool> m_silent;
  IBrowserEvent* m_handler = nullptr;
  IDispatch* m_external = nullptr;
  bool m_ownsWindow = false;
};
