// The browser control: a window of its own around the platform's page view, passing the
// view's clicks and finished loads to its listener.
#include "utility/HtmlBrowserCtrl.h"

#include "win32/Message.h"
#include "win32/Window.h"

namespace {

bool g_stubViews = false;
const wchar_t kControlClass[] = L"CvtbHtmlBrowserCtrl";

LRESULT ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SIZE) {
    auto* view = reinterpret_cast<browser::CWebView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (view != nullptr) view->Resize(LOWORD(lParam), HIWORD(lParam));
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

void CHtmlBrowserCtrl::UseStubViews(bool stub) { g_stubViews = stub; }

CHtmlBrowserCtrl::~CHtmlBrowserCtrl() {
  if (!m_ownsWindow) return;
  if (IsWindow(m_hWnd)) SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
  m_view.reset();
  if (IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

BOOL CHtmlBrowserCtrl::Create(DWORD style, const RECT& rect, HWND parent, UINT id) {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ControlProc;
    wc.lpszClassName = kControlClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  m_hWnd = CreateWindowExW(0, kControlClass, L"", style | WS_CHILD | WS_CLIPCHILDREN, rect.left,
                           rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                           reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
  m_ownsWindow = m_hWnd != nullptr;
  return m_ownsWindow ? TRUE : FALSE;
}

std::wstring CHtmlBrowserCtrl::InitCtrl() {
  if (m_hWnd == nullptr) return L"no window";
  m_view = browser::CWebView::Create(m_hWnd, g_stubViews);
  if (m_view == nullptr) return L"no page view";
  SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(m_view.get()));
  m_view->SetExternal(m_external);
  m_view->SetEvents({[this](const std::wstring& url) {
                       if (m_handler != nullptr) m_handler->OnDocumentComplete(url.c_str());
                     },
                     [this](const CHtmlElement& source) {
                       IHTMLEventObj event(source);
                       if (m_handler != nullptr) m_handler->OnDocumentClick(&event);
                     }});
  return {};
}

void CHtmlBrowserCtrl::SetExternal(IDispatch* external) {
  m_external = external;
  if (m_view != nullptr) m_view->SetExternal(external);
}

void CHtmlBrowserCtrl::SetTrustedHosts(std::vector<std::wstring> hosts) {
  if (m_view != nullptr) m_view->SetTrustedHosts(std::move(hosts));
}

void CHtmlBrowserCtrl::put_Silent(bool silent) {
  if (m_view != nullptr) m_view->put_Silent(silent);
}

void CHtmlBrowserCtrl::Navigate(const std::wstring& url) {
  if (m_view != nullptr) m_view->Navigate(url);
}

std::wstring CHtmlBrowserCtrl::GetLocationURL() const {
  return m_view != nullptr ? m_view->GetLocationURL() : std::wstring();
}

void CHtmlBrowserCtrl::GoBack() {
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
