#pragma once
// The embedded web browser: a page view inside a window of its own, MSHTML-style document
// queries and the page's calls into the program through window.external.SuperCall.
// Windows: control -> frame -> document -> view; the view is the control's third-level child.
// Every call is made on the UI thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "com/OleAuto.h"
#include "win32/Window.h"

namespace browser {

class CWebView;
class CHtmlStyle;

// Names one node of the loaded document in the table the page's injected script keeps; it
// stays valid until the next load.
class CHtmlElement {
 public:
  CHtmlElement(CWebView* view, int node) : m_view(view), m_node(node) {}
  int Node() const { return m_node; }
  std::wstring get_id() const;
  std::wstring get_tagName() const;
  std::wstring get_className() const;
  std::wstring get_innerText() const;
  std::wstring get_innerHTML() const;
  // Empty when the element has no such attribute.
  std::wstring getAttribute(const std::wstring& name) const;
  std::vector<CHtmlElement> get_children() const;
  // The element's inline style; empty when the node has none or is gone with its document.
  std::shared_ptr<CHtmlStyle> get_style() const;

 private:
  friend class CHtmlStyle;
  std::wstring Text(const char* expression) const;
  CWebView* m_view;
  int m_node;
};

// The inline style of one element of the loaded document.
class CHtmlStyle {
 public:
  explicit CHtmlStyle(CHtmlElement element) : m_element(element) {}
  void put_height(const std::wstring& value) const;
  void put_display(const std::wstring& value) const;

 private:
  void Put(const char* property, const std::wstring& value) const;
  CHtmlElement m_element;
};

struct WebViewEvents {
  std::function<void(const std::wstring& url)> documentComplete;
  // A click in a trusted document, with the element it was made on.
  std::function<void(const CHtmlElement& source)> documentClick;
};

class CWebView {
 public:
  virtual ~CWebView();
  // A real view when a display is present, else (or when stub is asked, or the environment
  // has CVTB_STUB_BROWSER) one that loads nothing and reports each address as complete.
  static std::unique_ptr<CWebView> Create(HWND control, bool stub = false);
  static bool IsStubbed(const CWebView& view) { return view.m_stub; }

  HWND GetFrameWindow() const { return m_frame; }
  HWND GetViewWindow() const { return m_view; }
  void SetEvents(WebViewEvents events) { m_events = std::move(events); }
  // The page's window.external; held, not owned (the caller outlives the view).
  void SetExternal(IDispatch* external) { m_external = external; }
  // Hosts ("name" or "name:port", case-blind) whose documents may call SuperCall and report
  // clicks; documents from anywhere else are ignored.
  void SetTrustedHosts(std::vector<std::wstring> hosts) { m_trusted = std::move(hosts); }
  bool IsTrustedUrl(const std::wstring& url) const;

  virtual void Navigate(const std::wstring& url) = 0;
  virtual void GoBack() = 0;
  virtual void Refresh() = 0;
  // Silent: the page's own alerts, confirms and prompts are answered without showing.
  void put_Silent(bool silent) { m_silent = silent; }
  virtual std::wstring GetLocationURL() const = 0;
  void Resize(int width, int height);

  std::vector<CHtmlElement> get_all();
  std::vector<CHtmlElement> getElementsByTagName(const std::wstring& tag);
  std::optional<CHtmlElement> getElementById(const std::wstring& id);

  // Runs script in the page and gives its result as JSON text; nullopt when there is no
  // page, the script throws or the bound passes.
  virtual std::optional<std::string> Evaluate(const std::string& script, int boundMs = 3000) = 0;

  // What the bridge does with one SuperCall: the arguments as the page gave them (JSON
  // text of [cmd, json]), the calling document's address; the text the page's prompt gets
  // back (nullopt answers as cancelled).
  std::optional<std::string> AnswerSuperCall(const std::string& argumentsJson,
                                             const std::wstring& documentUrl);

 protected:
  CWebView() = default;
  virtual void Layout(int width, int height) {}
  // A wheel turn forwarded to the view window (WHEEL_DELTA units, positive away from the user).
  virtual void Wheel(int delta) {}
  // A button went down on the page.
  void ReportPress();
  void ReportComplete(const std::wstring& url);
  void ReportClick(int node, const std::wstring& documentUrl);
  std::vector<CHtmlElement> Elements(const std::string& script);

  bool m_stub = false;
  bool m_silent = true;
  HWND m_frame = nullptr;
  HWND m_document = nullptr;
  HWND m_view = nullptr;
  WebViewEvents m_events;
  IDispatch* m_external = nullptr;
  std::vector<std::wstring> m_trusted;

 private:
  friend class CHtmlElement;
  bool MakeWindows(HWND control);

 public:
  static LRESULT ViewProcEntry(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};

// "http://user@Host:80/x" -> "host:80"; empty when the address has no authority.
std::wstring UrlAuthority(const std::wstring& url);

// A view's bridge secret: random text that only the script injected into its top document
// holds. A frame of another origin inside a trusted page can call prompt() and post messages
// too, but cannot read the top document's script, so what it sends lacks the secret.
std::string NewBridgeSecret();
// The script that runs at the start of every top document: the node table, the click reporter
// (which posts [secret, node]) and window.external.SuperCall over prompt().
std::string InjectedScript(const std::string& secret);
// The message the bridge's own prompt() carries, to tell it from the page's prompts and from
// prompts of other frames.
std::string BridgeMarker(const std::string& secret);

}  // namespace browser
