// The parts every view shares: its windows, the trusted-host check, the SuperCall bridge's
// answer, the element proxies, and the stub view used without a display.
#include <dlfcn.h>
#include <json/json.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <random>
#include <sstream>

#include "Internal.h"
#include "browser/WebView.h"
#include "jsontext/JsonText.h"
#include "win32/Message.h"
#include "win32/Strings.h"

namespace browser {
namespace {

// Private messages in the WM_APP range, posted to the view window and handled in ViewProcEntry:
// the first finishes a stub load, the second moves the focus after a press.
constexpr UINT kMsgStubComplete = WM_APP + 0x2f1;
constexpr UINT kMsgPagePressed = WM_APP + 0x2f2;
// Class names for the view window and for the two plain panes above it; RegisterClasses registers
// both.
const wchar_t kViewClass[] = L"CvtbWebView";
const wchar_t kPaneClass[] = L"CvtbWebPane";

// Lowercases each character on its own with towlower, so host comparisons ignore case.
std::wstring Lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

}  // namespace

std::wstring UrlAuthority(const std::wstring& url) {
  const auto scheme = url.find(L"://");
  if (scheme == std::wstring::npos) return {};
  const auto start = scheme + 3;
  auto end = url.find_first_of(L"/?#", start);
  // When no delimiter follows, npos makes substr take the rest of the address.
  std::wstring authority = url.substr(start, end == std::wstring::npos ? end : end - start);
  const auto at = authority.rfind(L'@');
  if (at != std::wstring::npos) authority.erase(0, at + 1);
  return Lower(authority);
}

namespace {

std::string Quote(const std::string& text) {
  Json::StreamWriterBuilder builder;
  builder["emitUTF8"] = true;
  return Json::writeString(builder, Json::Value(text));
}

bool ParseJson(const std::string& text, Json::Value& value) { return ParseJsonText(text, value); }

// A page value as the argument a script engine would hand IDispatch.
void ToVariant(const Json::Value& value, VARIANT& out) {
  VariantInit(&out);
  if (value.isString()) {
    out.vt = VT_BSTR;
    // The BSTR is allocated here; the caller frees it with VariantClear.
    out.bstrVal = SysAllocString(win32::FromUtf8(value.asString()).c_str());
  } else if (value.isInt()) {
    out.vt = VT_I4;
    out.lVal = value.asInt();
  } else if (value.isNumeric()) {
    out.vt = VT_R8;
    out.dblVal = value.asDouble();
  } else if (value.isBool()) {
    out.vt = VT_BOOL;
    out.boolVal = value.asBool() ? VARIANT_TRUE : VARIANT_FALSE;
  } else {
    out.vt = VT_NULL;  // null, undefined and objects carry nothing the program reads
  }
}

// Registers both window classes once per process, because the function-local static runs its
// initializer only on the first call. Panes use DefWindowProcW, and the view class routes its
// messages to ViewProcEntry.
void RegisterClasses() {
  static const bool done = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = kPaneClass;
    RegisterClassExW(&wc);
    // The same structure is reused, so the view class differs from the pane class only in its name
    // and procedure.
    wc.lpszClassName = kViewClass;
    wc.lpfnWndProc = &CWebView::ViewProcEntry;
    RegisterClassExW(&wc);
    return true;
  }();
  (void)done;
}

// A view with no engine: it keeps a list of addresses and reports each load as complete through a
// posted message, so the completion comes from the message loop, as a real load's would, rather
// than from inside Navigate.
class StubView : public CWebView {
 public:
  // m_stub lets ViewProcEntry cast the base pointer back to StubView when kMsgStubComplete
  // arrives.
  StubView() { m_stub = true; }
  void Navigate(const std::wstring& url) override {
    m_history.push_back(url);
    PostMessageW(m_view, kMsgStubComplete, 0, 0);
  }
  // With one address or none there is nothing to go back to, so nothing is popped and no
  // completion is posted.
  void GoBack() override {
    if (m_history.size() < 2) return;
    m_history.pop_back();
    PostMessageW(m_view, kMsgStubComplete, 0, 0);
  }
  // Refresh before any Navigate posts nothing.
  void Refresh() override {
    if (!m_history.empty()) PostMessageW(m_view, kMsgStubComplete, 0, 0);
  }
  std::wstring GetLocationURL() const override {
    return m_history.empty() ? std::wstring() : m_history.back();
  }
  // Every script gives nullopt, so document queries on a stub return nothing.
  std::optional<std::string> Evaluate(const std::string&, int) override { return std::nullopt; }
  // Runs when the posted message arrives and reports whichever address is current by then. After
  // Navigate("/1") and Navigate("/2") in a row, both completions report "/2".
  void Completed() { ReportComplete(GetLocationURL()); }

 private:
  std::vector<std::wstring> m_history;
};

}  // namespace

namespace detail {

// The engine draws pages without GL in this process: its DMA-BUF renderer would make a GL
// context here for the first view, and naming the render device spares it the EGL display it
// opens to find one when it starts a page process. Mesa and LLVM, once loaded, stay mapped for
// good (about 50 MB). The engine reads these once; they are set here, while the program loads
// and no other thread can read the environment, and never over a user's own choice.
__attribute__((constructor)) void DrawPagesWithoutGl() {
  // The last argument 0 leaves in place a value the user has already set.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  std::string device = "/dev/null";  // no device: the page process draws in memory
  // Takes the first existing node from renderD128 through renderD191; if none exists, /dev/null
  // stays.
  for (int node = 128; node < 192; ++node) {
    const std::string path = "/dev/dri/renderD" + std::to_string(node);
    if (access(path.c_str(), F_OK) == 0) {
      device = path;
      break;
    }
  }
  setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", device.c_str(), 0);
}

// The module sits beside this library.
std::unique_ptr<CWebView> CreateWebKitView() {
  // The module is loaded at most once per process: the static keeps the handle, or null after a
  // failure, which is not retried. dladdr on this function gives the path of the library that
  // holds it.
  static void* const module = [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&CreateWebKitView), &info) == 0 || info.dli_fname == nullptr)
      return static_cast<void*>(nullptr);
    std::string path = info.dli_fname;
    // If the path has no '/', rfind gives npos and npos + 1 is 0, so only the bare file name
    // reaches dlopen, which then searches the usual library paths.
    path = path.substr(0, path.rfind('/') + 1) + "libbrowser_webkit.so";
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }();
  if (module == nullptr) return nullptr;
  // The module's factory returns a new view, and ownership passes to the unique_ptr. A missing
  // symbol gives null, which Create answers with a stub.
  auto* create = reinterpret_cast<CWebView* (*)()>(dlsym(module, "CvtbCreateWebKitView"));
  return std::unique_ptr<CWebView>(create != nullptr ? create() : nullptr);
}

}  // namespace detail

namespace {

// A page takes the keyboard focus when pressed, as the system's browser does; not while its
// window or one it lies in is disabled (a modal box has the focus then).
void TakeFocusOnPress(HWND view) {
  // Walks from the view up through its parents while each window is a child, ending with the first
  // top-level window; a disabled window anywhere on that path leaves the focus where it is.
  for (HWND w = view; w != nullptr;
       w = (GetWindowLongW(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr)
    if (!IsWindowEnabled(w)) return;
  SetFocus(view);
}

}  // namespace

LRESULT CWebView::ViewProcEntry(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // GWLP_USERDATA holds the view only between MakeWindows and the destructor. Messages outside
  // that span, such as those sent during CreateWindowExW, fall through to DefWindowProcW.
  auto* self = reinterpret_cast<CWebView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self != nullptr) {
    if (msg == kMsgStubComplete && self->m_stub) {
      static_cast<StubView*>(self)->Completed();
      return 0;
    }
    if (msg == kMsgPagePressed) {
      TakeFocusOnPress(hwnd);
      return 0;
    }
    // Layout gets the new client size, and the message still goes on to DefWindowProcW.
    if (msg == WM_SIZE) self->Layout(LOWORD(lParam), HIWORD(lParam));
    if (msg == WM_MOUSEWHEEL) {
      // HIWORD is unsigned and the short cast restores the sign, so two notches toward the user
      // arrive as -240.
      self->Wheel(static_cast<short>(HIWORD(wParam)));
      return 0;
    }
    if (msg == WM_DESTROY) self->Layout(-1, -1);
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

CWebView::~CWebView() {
  // Clearing the pointer first keeps messages sent while the windows are destroyed from reaching
  // an object that is being torn down.
  if (m_view != nullptr) SetWindowLongPtrW(m_view, GWLP_USERDATA, 0);
  // Destroying the frame takes the document pane and the view window with it. IsWindow covers a
  // frame that was already destroyed along with the control.
  if (m_frame != nullptr && IsWindow(m_frame)) DestroyWindow(m_frame);
}

bool CWebView::MakeWindows(HWND control) {
  RegisterClasses();
  RECT rc{};
  GetClientRect(control, &rc);
  // All three windows start at the control's client size, each at its parent's origin.
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
  m_frame =
      CreateWindowExW(0, kPaneClass, L"", style, 0, 0, w, h, control, nullptr, nullptr, nullptr);
  m_document =
      CreateWindowExW(0, kPaneClass, L"", style, 0, 0, w, h, m_frame, nullptr, nullptr, nullptr);
  m_view =
      CreateWindowExW(0, kViewClass, L"", style, 0, 0, w, h, m_document, nullptr, nullptr, nullptr);
  // Only the innermost window is checked: a WS_CHILD window cannot be created without its parent,
  // so if a pane failed, the view fails too.
  if (m_view == nullptr) return false;
  // The pointer is set only after creation, so the WM_SIZE that CreateWindowExW sends finds no
  // view; Create makes the first Layout call itself for that reason.
  SetWindowLongPtrW(m_view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return true;
}

std::unique_ptr<CWebView> CWebView::Create(HWND control, bool stub) {
  std::unique_ptr<CWebView> view;
  // A test that runs the whole program asks for stubs through the environment.
  if (std::getenv("CVTB_STUB_BROWSER") != nullptr) stub = true;
  // A headless session, an explicit stub request and a module that fails to load all end with a
  // StubView.
  if (!stub && !win32::IsHeadless()) view = detail::CreateWebKitView();
  if (view == nullptr) view = std::make_unique<StubView>();
  if (!view->MakeWindows(control)) return nullptr;
  RECT rc{};
  GetClientRect(view->m_view, &rc);
  // The first layout uses the view window's own client size, which MakeWindows made equal to the
  // control's.
  view->Layout(rc.right - rc.left, rc.bottom - rc.top);
  return view;
}

void CWebView::Resize(int width, int height) {
  // Each window moves to 0,0 within its parent, so the three stay stacked at the same size.
  for (HWND hwnd : {m_frame, m_document, m_view}) MoveWindow(hwnd, 0, 0, width, height, TRUE);
}

bool CWebView::IsTrustedUrl(const std::wstring& url) const {
  const std::wstring authority = UrlAuthority(url);
  if (authority.empty()) return false;
  for (const auto& host : m_trusted)
    if (!host.empty() && Lower(host) == authority) return true;
  return false;
}

void CWebView::ReportPress() {
  // Heard within the toolkit's event handling: the focus moves once it is through.
  if (m_view != nullptr) PostMessageW(m_view, kMsgPagePressed, 0, 0);
}

void CWebView::ReportComplete(const std::wstring& url) {
  if (m_events.documentComplete) m_events.documentComplete(url);
}

void CWebView::ReportClick(int node, const std::wstring& documentUrl) {
  // A negative node, an untrusted document or a missing handler drops the click; otherwise the
  // handler gets a proxy naming the node in this view's table.
  if (node < 0 || !IsTrustedUrl(documentUrl) || !m_events.documentClick) return;
  m_events.documentClick(CHtmlElement(this, node));
}

std::optional<std::string> CWebView::AnswerSuperCall(const std::string& argumentsJson,
                                                     const std::wstring& documentUrl) {
  // Refuses before touching the external object unless one is set, the calling document is trusted
  // and the arguments parse as a JSON array of exactly two values. A refusal answers as cancelled.
  Json::Value args;
  if (m_external == nullptr || !IsTrustedUrl(documentUrl) || !ParseJson(argumentsJson, args) ||
      !args.isArray() || args.size() != 2)
    return std::nullopt;
  wchar_t name[] = L"SuperCall";
  LPOLESTR names[] = {name};
  DISPID id = DISPID_UNKNOWN;
  // The dispatch id is looked up on every call, with an empty IID and locale 0; a failure answers
  // as cancelled.
  if (FAILED(m_external->GetIDsOfNames(IID{}, names, 1, 0, &id))) return std::nullopt;
  VARIANT argv[2];  // reverse order: json first, cmd last
  // DISPPARAMS takes its arguments last-first, so args[1] (json) goes in argv[0] and args[0] (cmd)
  // in argv[1]. For [21,"{}"], argv[1] is VT_I4 21 and argv[0] is the BSTR "{}".
  ToVariant(args[1], argv[0]);
  ToVariant(args[0], argv[1]);
  DISPPARAMS params{argv, nullptr, 2, 0};
  VARIANT result;
  VariantInit(&result);
  const HRESULT hr =
      m_external->Invoke(id, IID{}, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
  std::optional<std::string> answer;
  // Any success code, S_FALSE included, gives an answer. A VT_I4 result becomes decimal text (42
  // gives "42"), and any other result gives empty text, which the injected script turns into
  // undefined. A failed Invoke leaves nullopt, which the page sees as a cancelled prompt.
  if (SUCCEEDED(hr)) answer = result.vt == VT_I4 ? std::to_string(result.lVal) : std::string();
  // Clearing frees the BSTRs made by ToVariant and anything Invoke put in the result.
  VariantClear(&argv[0]);
  VariantClear(&argv[1]);
  VariantClear(&result);
  return answer;
}

// Runs a script expected to give a JSON array of node-table indices and wraps each integer entry
// as a proxy. Other entries are skipped, and a failed or non-array result gives an empty list.
std::vector<CHtmlElement> CWebView::Elements(const std::string& script) {
  std::vector<CHtmlElement> out;
  Json::Value ids;
  const auto text = Evaluate(script);
  if (!text || !ParseJson(*text, ids) || !ids.isArray()) return out;
  for (const auto& id : ids)
    if (id.isInt()) out.emplace_back(this, id.asInt());
  return out;
}

std::vector<CHtmlElement> CWebView::get_all() {
  // __cvtbNodes.put registers each element in the page's table and returns its index; an element
  // already in the table gets its old index back.
  return Elements("Array.prototype.map.call(document.getElementsByTagName('*'), __cvtbNodes.put)");
}

std::vector<CHtmlElement> CWebView::getElementsByTagName(const std::wstring& tag) {
  return Elements("Array.prototype.map.call(document.getElementsByTagName(" +
                  Quote(win32::ToUtf8(tag)) + "), __cvtbNodes.put)");
}

// The wrapper gives [] when no element has the id, so a miss yields an empty list and then
// nullopt.
std::optional<CHtmlElement> CWebView::getElementById(const std::wstring& id) {
  auto found = Elements(
      "(function(n){ return n ? [__cvtbNodes.put(n)] : []; })("
      "document.getElementById(" +
      Quote(win32::ToUtf8(id)) + "))");
  if (found.empty()) return std::nullopt;
  return found.front();
}

// Evaluates expression with n bound to this proxy's node and answers with text. A node missing
// from the table, as after a new load starts a new table, gives ''; null or undefined also give
// ''; anything else goes through String(). A failed evaluation or a non-string result gives empty
// text. The expression is spliced in as code, so callers quote any text they put in it.
std::wstring CHtmlElement::Text(const char* expression) const {
  std::ostringstream script;
  script << "(function(n){ if (!n) return ''; var v = " << expression
         << "; return v == null ? '' : String(v); })(__cvtbNodes.get(" << m_node << "))";
  Json::Value value;
  const auto text = m_view->Evaluate(script.str());
  if (!text || !ParseJson(*text, value) || !value.isString()) return {};
  return win32::FromUtf8(value.asString());
}

std::wstring CHtmlElement::get_id() const { return Text("n.id"); }
std::wstring CHtmlElement::get_tagName() const { return Text("n.tagName"); }
std::wstring CHtmlElement::get_className() const { return Text("n.className"); }
std::wstring CHtmlElement::get_innerText() const { return Text("n.innerText"); }
std::wstring CHtmlElement::get_innerHTML() const { return Text("n.innerHTML"); }

std::wstring CHtmlElement::getAttribute(const std::wstring& name) const {
  return Text(("n.getAttribute(" + Quote(win32::ToUtf8(name)) + ")").c_str());
}

std::vector<CHtmlElement> CHtmlElement::get_children() const {
  return m_view->Elements(
      "(function(n){ return n ? Array.prototype.map.call(n.children, "
      "__cvtbNodes.put) : []; })(__cvtbNodes.get(" +
      std::to_string(m_node) + "))");
}

std::shared_ptr<CHtmlStyle> CHtmlElement::get_style() const {
  // A stale proxy's Text gives '' here, so a node from an earlier document has no style.
  if (Text("n.style ? 'style' : ''") != L"style") return nullptr;
  return std::make_shared<CHtmlStyle>(*this);
}

// Assigns the quoted value as code: put_height(L"55px") runs (n.style.height = "55px"). Text's
// result is discarded.
void CHtmlStyle::Put(const char* property, const std::wstring& value) const {
  m_element.Text(
      (std::string("(n.style.") + property + " = " + Quote(win32::ToUtf8(value)) + ")").c_str());
}

void CHtmlStyle::put_height(const std::wstring& value) const { Put("height", value); }
void CHtmlStyle::put_display(const std::wstring& value) const { Put("display", value); }

// Four 32-bit draws from random_device, each printed as eight zero-padded hex digits, make 32
// characters; part holds eight digits and the terminator. Being hex only, the secret can sit
// inside the script's single quotes without escaping.
std::string NewBridgeSecret() {
  std::random_device random;
  std::string secret;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    secret += part;
  }
  return secret;
}

// Must equal the text the injected script passes to prompt(), which is 'cvtb:supercall:' followed
// by the same secret.
std::string BridgeMarker(const std::string& secret) { return "cvtb:supercall:" + secret; }

// The secret is spliced in as a single-quoted JavaScript literal. The node table dedupes with
// indexOf, so an element keeps one index per document. SuperCall sends [cmd, json] with undefined
// sent as null, and turns an empty or null prompt answer into undefined and any other into a
// Number. The click listener runs in the capture phase.
std::string InjectedScript(const std::string& secret) {
  return "(function () {\n  var secret = '" + secret + "';\n" + R"JS(
  var table = [];
  window.__cvtbNodes = {
    put: function (n) { var i = table.indexOf(n); if (i < 0) { table.push(n); i = table.length - 1; } return i; },
    get: function (i) { return table[i]; }
  };
  var superCall = function (cmd, json) {
    var r = prompt('cvtb:supercall:' + secret, JSON.stringify([cmd === undefined ? null : cmd,
                                                           json === undefined ? null : json]));
    return r === null || r === '' ? undefined : Number(r);
  };
  try { window.external.SuperCall = superCall; } catch (e) {}
  if (!window.external || window.external.SuperCall !== superCall)
    Object.defineProperty(window, 'external', { value: { SuperCall: superCall }, configurable: true });
  // Reported once the click's own handlers have run: one of them may wait in SuperCall's
  // prompt(), and the program's queries about the click must not meet a blocked page.
  document.addEventListener('click', function (e) {
    var node = window.__cvtbNodes.put(e.target);
    setTimeout(function () {
      try { window.webkit.messageHandlers.cvtbClick.postMessage([secret, node]); } catch (x) {}
    }, 0);
  }, true);
})();)JS";
}

}  // namespace browser
