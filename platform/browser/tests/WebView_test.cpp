// The stub view, the trusted-host check and the SuperCall bridge's answer, without a display.
#include "browser/WebView.h"

#include <gtest/gtest.h>

#include "testsupport/Windows.h"
#include "win32/Message.h"

namespace {

using browser::CWebView;

// Records what the page passed and answers with a set result.
class RecordingExternal : public IDispatch {
 public:
  // Answers any interface with itself and does no reference counting, because the object lives in
  // the fixture for the whole test.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Records the name asked for and answers id 7, so the test can check that Invoke receives the id
  // GetIDsOfNames gave.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID,
                                          DISPID* ids) override {
    asked = names[0];
    *ids = 7;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO*, UINT*) override {
    ++calls;
    invokedId = id;
    // Arguments arrive last-first: rgvarg[1] is cmd and rgvarg[0] is the json text.
    cmdType = params->rgvarg[1].vt;
    textType = params->rgvarg[0].vt;
    if (cmdType == VT_I4) cmd = params->rgvarg[1].lVal;
    if (textType == VT_BSTR) text = params->rgvarg[0].bstrVal;
    // A failing answer returns before result is filled, and AnswerSuperCall then gives nullopt.
    if (FAILED(answer)) return answer;
    result->vt = VT_I4;
    result->lVal = value;
    return answer;
  }

  // answer is the HRESULT that Invoke returns and value the integer it answers with; tests set
  // them before calling.
  HRESULT answer = S_OK;
  LONG value = 1;
  int calls = 0;
  DISPID invokedId = 0;
  std::wstring asked, text;
  VARTYPE cmdType = VT_EMPTY, textType = VT_EMPTY;
  LONG cmd = 0;
};

class WebViewTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"WebViewTestHost";
    RegisterClassExW(&wc);
    host = CreateWindowExW(0, L"WebViewTestHost", L"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                           nullptr, nullptr);
    control = CreateWindowExW(0, L"WebViewTestHost", L"", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200,
                              host, nullptr, nullptr, nullptr);
    // Create is expected to give a stub here; the first test checks that.
    view = CWebView::Create(control);
    ASSERT_NE(view, nullptr);
    view->SetExternal(&external);
    // Mixed case and a port check that matching ignores case but keeps the port.
    view->SetTrustedHosts({L"Music.Example:8080", L"acc.example"});
  }
  void TearDown() override {
    // The view goes first, so its destructor finds its frame under a live host.
    view.reset();
    DestroyWindow(host);
  }

  HWND host = nullptr, control = nullptr;
  std::unique_ptr<CWebView> view;
  RecordingExternal external;
};

TEST_F(WebViewTest, StubViewIsTheControlsThirdLevelChildAndReportsEachAddress) {
  EXPECT_TRUE(CWebView::IsStubbed(*view));
  HWND level = control;
  // The chain is control, frame, document, view, so three GW_CHILD steps from the control reach
  // the view window.
  for (int i = 0; i < 3; ++i) level = GetWindow(level, GW_CHILD);
  EXPECT_EQ(level, view->GetViewWindow());

  std::vector<std::wstring> completed;
  view->SetEvents({[&](const std::wstring& url) { completed.push_back(url); }, nullptr});
  // Each completion reports the address current when it arrives, so both report "/2".
  view->Navigate(L"http://a.example/1");
  view->Navigate(L"http://a.example/2");
  ASSERT_TRUE(testsupport::PumpUntil([&] { return completed.size() == 2; }));
  EXPECT_EQ(view->GetLocationURL(), L"http://a.example/2");
  view->GoBack();
  ASSERT_TRUE(testsupport::PumpUntil([&] { return completed.size() == 3; }));
  EXPECT_EQ(completed.back(), L"http://a.example/1");
  // Only one address is left, so GoBack posts nothing and the next completion counted is the one
  // from Refresh.
  view->GoBack();  // nothing further back
  view->Refresh();
  ASSERT_TRUE(testsupport::PumpUntil([&] { return completed.size() == 4; }));
  EXPECT_EQ(completed.back(), L"http://a.example/1");
  EXPECT_TRUE(view->get_all().empty()) << "a stub has no document";
}

TEST_F(WebViewTest, OnlyTheConfiguredHostsAreTrusted) {
  const struct {
    const wchar_t* url;
    bool trusted;
  } cases[] = {
      {L"http://music.example:8080/n8/html/home.html", true},
      {L"HTTP://ACC.EXAMPLE/static/default.htm", true},
      {L"http://user@acc.example/x", true},
      {L"http://music.example/x", false},  // another port
      {L"http://acc.example.evil.test/x", false},
      {L"http://evil.test/?acc.example", false},
      {L"file:///home/acc.example", false},
      {L"about:blank", false},
      {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(view->IsTrustedUrl(c.url), c.trusted) << c.url;
}

TEST_F(WebViewTest, SuperCallHandsInvokeThePagesArgumentsAndAnswersItsResult) {
  const std::wstring page = L"http://acc.example/p";
  external.value = 42;
  // cmd 21 arrives as VT_I4, and the JSON-escaped string arrives as a BSTR whose text holds the
  // character unescaped.
  EXPECT_EQ(view->AnswerSuperCall(R"([21,"{\"a\":\"\u6b4c\"}"])", page), "42");
  EXPECT_EQ(external.asked, L"SuperCall");
  EXPECT_EQ(external.invokedId, 7);
  EXPECT_EQ(external.cmdType, VT_I4);
  EXPECT_EQ(external.cmd, 21);
  EXPECT_EQ(external.textType, VT_BSTR);
  EXPECT_EQ(external.text, L"{\"a\":\"\u6b4c\"}");

  // Other types reach Invoke as they are, for it to refuse.
  const struct {
    const char* args;
    VARTYPE cmd, text;
  } types[] = {
      {R"(["21","{}"])", VT_BSTR, VT_BSTR},
      {R"([21.5,{}])", VT_R8, VT_NULL},
      {R"([true,5])", VT_BOOL, VT_I4},
      {R"([null,null])", VT_NULL, VT_NULL},
  };
  // The bridge passes each value's own variant type through, and RecordingExternal accepts them
  // all.
  for (const auto& t : types) {
    view->AnswerSuperCall(t.args, page);
    EXPECT_EQ(external.cmdType, t.cmd) << t.args;
    EXPECT_EQ(external.textType, t.text) << t.args;
  }

  external.answer = S_FALSE;
  external.value = 0;
  // S_FALSE counts as success, so the set value 0 comes back as "0".
  EXPECT_EQ(view->AnswerSuperCall(R"([38,""])", page), "0");
  external.answer = DISP_E_TYPEMISMATCH;
  // A failing HRESULT gives nullopt, the cancelled answer.
  EXPECT_EQ(view->AnswerSuperCall(R"([38,5])", page), std::nullopt);
}

TEST_F(WebViewTest, SuperCallFromElsewhereOrMalformedNeverReachesTheProgram) {
  const struct {
    const char* args;
    const wchar_t* url;
  } refused[] = {
      {R"([21,"{}"])", L"http://evil.test/p"},    {R"([21,"{}"])", L""},
      {R"([21,"{}")", L"http://acc.example/p"},   {R"([21])", L"http://acc.example/p"},
      {R"({"cmd":21})", L"http://acc.example/p"},
  };
  // Untrusted or empty addresses, unparseable JSON, a one-element array and an object are all
  // refused; calls staying at 0 shows that none of them reached Invoke.
  for (const auto& r : refused) EXPECT_EQ(view->AnswerSuperCall(r.args, r.url), std::nullopt);
  EXPECT_EQ(external.calls, 0);
  view->SetExternal(nullptr);
  // With no external object set, even a trusted, well-formed call is refused.
  EXPECT_EQ(view->AnswerSuperCall(R"([21,"{}"])", L"http://acc.example/p"), std::nullopt);
}

}  // namespace
