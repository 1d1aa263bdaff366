// The browser control: a window of its own around the platform's page view, passing the
// view's clicks and finished loads to its listener.
#include "utility/HtmlBrowserCtrl.h"

#include <utility>

#include "win32/Message.h"
#include "win32/Window.h"

namespace {

// Shared by every control and read only when GetView makes a view, so UseStubViews affects only
// views made after it.
bool g_stubViews = false;
const wchar_t kControlClass[] = L"CvtbHtmlBrowserCtrl";
// Posted when the control shows, so that the page engine starts after the paint that
// showed it rather than inside it.
constexpr UINT kMsgMakeView = WM_APP + 0x2f2;

// The control's own show state: a shown control in a hidden window gets no later notice.
bool ShownItself(HWND hwnd) {
  return (static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & WS_VISIBLE) != 0;
}

}  // namespace

LRESULT CHtmlBrowserCtrl::ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The control stored by Create. It is null before that and after the destructor clears it, and
  // then messages get default handling only.
  auto* self = reinterpret_cast<CHtmlBrowserCtrl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self != nullptr) {
    if (msg == WM_SIZE && self->m_view != nullptr)
      self->m_view->Resize(LOWORD(lParam), HIWORD(lParam));
    // Only a show after InitCtrl, with no view yet, posts the request. Repeated shows may post
    // again, but GetView returns early once the view exists.
    if (msg == WM_SHOWWINDOW && wParam != FALSE && self->m_viewReady && self->m_view == nullptr)
      PostMessageW(hwnd, kMsgMakeView, 0, 0);
    if (msg == kMsgMakeView) {
      self->GetView();
      return 0;
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void CHtmlBrowserCtrl::UseStubViews(bool stub) { g_stubViews = stub; }

// Does nothing for a control without a window of its own. The user data is cleared first, so
// messages sent while the view and window are torn down no longer reach this object.
CHtmlBrowserCtrl::~CHtmlBrowserCtrl() {
  if (!m_ownsWindow) return;
  if (IsWindow(m_hWnd)) SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
  // The view goes before the window it lives in.
  m_view.reset();
  if (IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

BOOL CHtmlBrowserCtrl::Create(DWORD style, const RECT& rect, HWND parent, UINT id) {
  // Registers the class once per process on the first Create. A failed registration is not tried
  // again, and CreateWindowExW then fails.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ControlProc;
    wc.lpszClassName = kControlClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  // WS_CHILD and WS_CLIPCHILDREN are always added, and id travels as the child id in the menu
  // argument.
  m_hWnd = CreateWindowExW(0, kControlClass, L"", style | WS_CHILD | WS_CLIPCHILDREN, rect.left,
                           rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                           reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
  m_ownsWindow = m_hWnd != nullptr;
  // Stored after creation, so messages sent during CreateWindowExW find no control and get default
  // handling.
  if (m_ownsWindow) SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return m_ownsWindow ? TRUE : FALSE;
}

// Allows the view to be made and returns an empty string, or a message when there is no window. A
// shown control gets its view through a posted message; a hidden one waits for WM_SHOWWINDOW or
// for GetView.
std::wstring CHtmlBrowserCtrl::InitCtrl() {
  if (m_hWnd == nullptr) return L"no window";
  m_viewReady = true;
  if (ShownItself(m_hWnd)) PostMessageW(m_hWnd, kMsgMakeView, 0, 0);
  return {};
}

browser::CWebView* CHtmlBrowserCtrl::GetView() {
  // Returns the existing view, or null before InitCtrl and after a failed creation.
  if (m_view != nullptr || !m_viewReady) return m_view.get();
  m_view = browser::CWebView::Create(m_hWnd, g_stubViews);
  if (m_view == nullptr) {
    m_viewReady = false;  // the windows could not be made: no page, as before any InitCtrl
    return nullptr;
  }
  // Settings given before the view existed are applied now, so they may be set before or after
  // InitCtrl.
  m_view->SetExternal(m_external);
  m_view->SetTrustedHosts(m_trustedHosts);
  // The silent flag is passed only if put_Silent was called; otherwise the view keeps its own
  // default.
  if (m_silent) m_view->put_Silent(*m_silent);
  // m_handler is read at each event, so the listener may be set or changed after the view exists.
  m_view->SetEvents({[this](const std::wstring& url) {
                       if (m_handler != nullptr) m_handler->OnDocumentComplete(url.c_str());
                     },
                     [this](const CHtmlElement& source) {
                       IHTMLEventObj event(source);
                       if (m_handler != nullptr) m_handler->OnDocumentClick(&event);
                     }});
  // A URL held back while hidden is loaded now and cleared, so it is navigated only once.
  if (!m_pendingUrl.empty()) m_view->Navigate(std::exchange(m_pendingUrl, std::wstring()));
  return m_view.get();
}

void CHtmlBrowserCtrl::SetExternal(IDispatch* external) {
  m_external = external;
  if (m_view != nullptr) m_view->SetExternal(external);
}

void CHtmlBrowserCtrl::SetTrustedHosts(std::vector<std::wstring> hosts) {
  m_trustedHosts = std::move(hosts);
  if (m_view != nullptr) m_view->SetTrustedHosts(m_trustedHosts);
}

void CHtmlBrowserCtrl::put_Silent(bool silent) {
  m_silent = silent;
  if (m_view != nullptr) m_view->put_Silent(silent);
}

void CHtmlBrowserCtrl::Navigate(const std::wstring& url) {
  // Before the view exists, a hidden control stores the URL, replacing any earlier pending one; a
  // shown control makes its view at once.
  if (m_view == nullptr && m_viewReady && !ShownItself(m_hWnd)) {
    m_pendingUrl = url;  // a hidden page waits until it is shown or asked for
    return;
  }
  // Before InitCtrl, GetView gives null and the URL is dropped.
  if (browser::CWebView* view = GetView()) view->Navigate(url);
}

std::wstring CHtmlBrowserCtrl::GetLocationURL() const {
  // Before the view exists, the URL waiting to load is returned, or an empty one if none waits.
  return m_view != nullptr ? m_view->GetLocationURL() : m_pendingUrl;
}

void CHtmlBrowserCtrl::GoBack() {
  // Without a view, the navigation commands and element queries here do nothing and return empty
  // results.
  if (m_view != nullptr) m_view->GoBack();
}

void CHtmlBrowserCtrl::Refresh() {
  if (m_view != nullptr) m_view->Refresh();
}

std::vector<CHtmlElement> CHtmlBrowserCtrl::GetAll() {
  return m_view != nullptr ? m_view->get_all() : std::vector<CHtmlElement>();
}

std::vector<CHtmlElement> CHtmlBrowserCtrl::GetElementsByTagName(const std::wstring& tag) {
  return m_view != nullptr ? m_view->getElementsByTagName(tag) : std::vector<CHtmlElement>();
}

std::optional<CHtmlElement> CHtmlBrowserCtrl::GetElementById(const std::wstring& id) {
  if (m_view == nullptr) return std::nullopt;
  return m_view->getElementById(id);
}
