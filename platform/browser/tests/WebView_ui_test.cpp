// A real page view on the display, with pages from a small local server.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <thread>

#include "browser/WebView.h"
#include "peers/LoopbackServer.h"
#include "testsupport/GlDrivers.h"
#include "testsupport/OwnProcess.h"
#include "testsupport/Windows.h"
// After the project's headers: X11's macros must not reach them.
#include "testsupport/ScreenPixel.h"

namespace {

using browser::CWebView;

const char kPage[] = R"(<html><head><title>t</title></head><body>
<ul id="songs" class="list"><li id="song1" data-hash="A1">One</li><li id="song2" data-hash="B2">Two
</li><li id="song3">Three</li></ul>
<input type="button" id="btnAdd2" value="add">
<div id="panel" style="height:10px">x<b>y</b></div>
<div style="height:5000px"></div>
</body></html>)";

// A trusted page holding a frame of another host, which forges the bridge's calls the way the
// old bridge took them, then tells the page it is done.
const char kFramed[] = R"(<html><body><input type="button" id="btnAdd2" value="add">
<script>window.addEventListener('message', function () { window.__forged = true; });</script>
<iframe src="http://localhost:PORT/forger"></iframe></body></html>)";
const char kForger[] = R"(<html><body><script>
try { prompt('cvtb:supercall', JSON.stringify([21, '{"Files":[]}'])); } catch (e) {}
try { window.webkit.messageHandlers.cvtbClick.postMessage(0); } catch (e) {}
try { window.webkit.messageHandlers.cvtbClick.postMessage(['', 0]); } catch (e) {}
parent.postMessage('forged', '*');
</script></body></html>)";

// A page of one colour under a long Chinese title, as the song pages are.
const char kColoured[] = R"(<html><head><title>伴奏 歌曲 列表 — 很长的标题 很长的标题</title></head>
<body style="margin:0;background:#3366cc"><p style="color:#fff">我的 歌曲</p></body></html>)";

class Server {
 public:
  Server() {
    m_server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kPage, "text/html; charset=utf-8");
    });
    m_server.Get("/coloured", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kColoured, "text/html; charset=utf-8");
    });
    m_server.Get("/framed", [this](const httplib::Request&, httplib::Response& res) {
      std::string page = kFramed;
      page.replace(page.find("PORT"), 4, std::to_string(m_port));
      res.set_content(page, "text/html; charset=utf-8");
    });
    m_server.Get("/forger", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kForger, "text/html; charset=utf-8");
    });
    m_port = peers::ServeOnLoopback(m_server, m_thread, 0, "pages");
  }
  ~Server() {
    m_server.stop();
    m_thread.join();
  }
  std::wstring Url(const wchar_t* host, const wchar_t* path = L"/page") const {
    return std::wstring(L"http://") + host + L":" + std::to_wstring(m_port) + path;
  }
  std::wstring Authority() const { return L"127.0.0.1:" + std::to_wstring(m_port); }

 private:
  httplib::Server m_server;
  int m_port = 0;
  std::thread m_thread;
};

// Answers SuperCall with cmd + 1000 and remembers the text.
class External : public IDispatch {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = this;
    return S_OK;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) override {
    *ids = 1;
    return S_OK;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    ++calls;
    if (params->rgvarg[1].vt != VT_I4 || params->rgvarg[0].vt != VT_BSTR)
      return DISP_E_TYPEMISMATCH;
    text = params->rgvarg[0].bstrVal;
    result->vt = VT_I4;
    result->lVal = params->rgvarg[1].lVal + 1000;
    return S_OK;
  }
  int calls = 0;
  std::wstring text;
};

class WebViewUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("GSETTINGS_BACKEND", "memory", 1);
    if (win32::IsHeadless()) GTEST_SKIP() << "needs a display";
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"WebViewUiHost";
    RegisterClassExW(&wc);
    host = CreateWindowExW(0, L"WebViewUiHost", L"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                           nullptr, nullptr, nullptr);
    control = CreateWindowExW(0, L"WebViewUiHost", L"", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, host,
                              nullptr, nullptr, nullptr);
    view = CWebView::Create(control);
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(CWebView::IsStubbed(*view));
    view->SetExternal(&external);
    view->SetTrustedHosts({server.Authority()});
    view->SetEvents({[this](const std::wstring& url) { completed.push_back(url); },
                     [this](const browser::CHtmlElement& e) { clicked.push_back(e.get_id()); }});
  }
  void TearDown() override {
    view.reset();
    if (host != nullptr) DestroyWindow(host);
  }
  void Load(const std::wstring& url) {
    const size_t before = completed.size();
    view->Navigate(url);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return completed.size() > before; }));
    ASSERT_EQ(completed.back(), url);
  }
  std::string Eval(const std::string& script) { return view->Evaluate(script).value_or("<none>"); }

  Server server;
  HWND host = nullptr, control = nullptr;
  std::unique_ptr<CWebView> view;
  External external;
  std::vector<std::wstring> completed, clicked;
};

TEST_F(WebViewUiTest, DocumentQueriesReadAndPatchTheLoadedPage) {
  Load(server.Url(L"127.0.0.1"));
  auto items = view->getElementsByTagName(L"li");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].get_id(), L"song2");
  EXPECT_EQ(items[1].getAttribute(L"data-hash"), L"B2");
  EXPECT_EQ(items[2].getAttribute(L"data-hash"), L"");
  EXPECT_EQ(items[0].get_innerText(), L"One");
  EXPECT_EQ(items[0].get_tagName(), L"LI");

  std::vector<std::wstring> ids;
  for (const auto& e : view->get_all()) ids.push_back(e.get_id());
  ASSERT_GE(ids.size(), 8u);
  auto list = std::find(ids.begin(), ids.end(), L"songs");
  ASSERT_NE(list, ids.end());
  const auto all = view->get_all();
  const auto& ul = all[static_cast<size_t>(list - ids.begin())];
  EXPECT_EQ(ul.get_className(), L"list");
  EXPECT_EQ(ul.get_children().size(), 3u);

  const auto panel = view->getElementsByTagName(L"div").at(0);
  EXPECT_EQ(panel.get_innerHTML(), L"x<b>y</b>");
  const auto style = panel.get_style();
  ASSERT_NE(style, nullptr);
  style->put_height(L"55px");
  style->put_display(L"none");
  EXPECT_EQ(Eval("document.getElementById('panel').style.height"), "\"55px\"");
  EXPECT_EQ(Eval("getComputedStyle(document.getElementById('panel')).display"), "\"none\"");

  // A new document starts a new node table: the old proxies name nothing.
  view->Refresh();
  ASSERT_TRUE(testsupport::PumpUntil([&] { return completed.size() == 2; }));
  EXPECT_EQ(panel.get_style(), nullptr);
  EXPECT_EQ(panel.get_id(), L"");
}

TEST_F(WebViewUiTest, SuperCallIsSynchronousAndOnlyForTrustedDocuments) {
  Load(server.Url(L"127.0.0.1"));
  EXPECT_EQ(Eval("window.external.SuperCall(21, '{\"Files\":[]}')"), "1021");
  EXPECT_EQ(external.text, L"{\"Files\":[]}");
  // A refused call leaves the page running with nothing back.
  EXPECT_EQ(Eval("String(window.external.SuperCall('21', 5)) + '|ok'"), "\"undefined|ok\"");
  // The page's own dialogs are answered with their defaults, unseen.
  EXPECT_EQ(Eval("String(confirm('sure?')) + prompt('name', 'dflt')"), "\"falsedflt\"");

  Load(server.Url(L"localhost"));  // same server, another host
  const int before = external.calls;
  EXPECT_EQ(Eval("String(window.external.SuperCall(21, '{}'))"), "\"undefined\"");
  EXPECT_EQ(external.calls, before);
}

TEST_F(WebViewUiTest, ClicksArriveWithTheirElementOnlyFromTrustedDocuments) {
  Load(server.Url(L"127.0.0.1"));
  Eval("document.getElementById('btnAdd2').click(), 0");
  ASSERT_TRUE(testsupport::PumpUntil([&] { return !clicked.empty(); }));
  EXPECT_EQ(clicked.back(), L"btnAdd2");

  Load(server.Url(L"localhost"));
  clicked.clear();
  Eval("document.getElementById('btnAdd2').click(), 0");
  Eval("document.getElementById('song1').click(), 0");  // the second settles the first's report
  testsupport::PumpUntil([] { return false; }, 300);
  EXPECT_TRUE(clicked.empty());
}

// A frame of an untrusted host inside a trusted page reaches neither SuperCall nor the click
// handling: the trust is the calling frame's, not the top page's.
TEST_F(WebViewUiTest, AFrameOfAnotherHostInATrustedPageReachesNothing) {
  Load(server.Url(L"127.0.0.1", L"/framed"));
  ASSERT_TRUE(testsupport::PumpUntil([&] { return Eval("window.__forged === true") == "true"; }));
  // The page's own click comes after the frame's posts and settles them.
  Eval("document.getElementById('btnAdd2').click(), 0");
  ASSERT_TRUE(testsupport::PumpUntil([&] { return !clicked.empty(); }));
  EXPECT_EQ(clicked, std::vector<std::wstring>{L"btnAdd2"});
  EXPECT_EQ(external.calls, 0);
  // The page's own bridge still works.
  EXPECT_EQ(Eval("window.external.SuperCall(21, '{\"Files\":[]}')"), "1021");
}

TEST_F(WebViewUiTest, AForwardedWheelScrollsThePage) {
  Load(server.Url(L"127.0.0.1"));
  const WPARAM down = MAKEWPARAM(0, static_cast<WORD>(-2 * WHEEL_DELTA));
  SendMessageW(view->GetViewWindow(), WM_MOUSEWHEEL, down, 0);
  EXPECT_TRUE(testsupport::PumpUntil([&] { return Eval("window.scrollY") == "240"; }))
      << Eval("window.scrollY");
  SendMessageW(view->GetViewWindow(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  EXPECT_TRUE(testsupport::PumpUntil([&] { return Eval("window.scrollY") == "120"; }));
}

TEST_F(WebViewUiTest, GoBackAndRefreshReportTheDocumentAgain) {
  Load(server.Url(L"127.0.0.1"));
  Load(server.Url(L"localhost"));
  view->GoBack();
  ASSERT_TRUE(testsupport::PumpUntil([&] { return completed.size() == 3; }));
  EXPECT_EQ(completed.back(), server.Url(L"127.0.0.1"));
  view->Refresh();
  ASSERT_TRUE(testsupport::PumpUntil([&] { return completed.size() == 4; }));
  EXPECT_EQ(view->GetLocationURL(), server.Url(L"127.0.0.1"));
}

// What the page paints is what the display shows in the view's place (how the engine draws
// may change: the page must still show).
TEST_F(WebViewUiTest, ALoadedPageShowsOnTheDisplay) {
  testsupport::ScreenPixels screen;
  ASSERT_TRUE(screen.Ok());
  Load(server.Url(L"127.0.0.1", L"/coloured"));
  EXPECT_EQ(screen.WaitFor(control, 200, 200, RGB(0x33, 0x66, 0xcc)), RGB(0x33, 0x66, 0xcc));
}

// The engine draws without GL in the program: no GL driver comes into it with a page, and the
// page still shows where the view is.
TEST_F(WebViewUiTest, APageShowsWithoutAGlDriverInTheProgram) {
  if (testsupport::RanInOwnProcess()) return;
  testsupport::ScreenPixels screen;
  ASSERT_TRUE(screen.Ok());
  Load(server.Url(L"127.0.0.1", L"/coloured"));
  EXPECT_EQ(screen.WaitFor(control, 200, 200, RGB(0x33, 0x66, 0xcc)), RGB(0x33, 0x66, 0xcc));
  EXPECT_EQ(testsupport::MappedGlDrivers(), std::vector<std::string>{});
}

}  // namespace
