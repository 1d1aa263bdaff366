// The browser control over the stub view: its windows, its listener and an empty document.
#include "utility/HtmlBrowserCtrl.h"

#include <gtest/gtest.h>

#include "testsupport/Windows.h"
#include "win32/Message.h"
#include "win32/Window.h"

namespace {

class Listener : public IBrowserEvent {
 public:
  int OnDocumentClick(IHTMLEventObj*) override { return ++clicks; }
  void OnDocumentComplete(const wchar_t* address) override { completed.push_back(address); }
  int clicks = 0;
  std::vector<std::wstring> completed;
};

class HtmlBrowserCtrlTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"BrowserCtrlTestParent";
    RegisterClassExW(&wc);
    parent = CreateWindowExW(0, L"BrowserCtrlTestParent", L"", WS_POPUP, 0, 0, 800, 600, nullptr,
                             nullptr, nullptr, nullptr);
  }
  void TearDown() override { DestroyWindow(parent); }
  HWND parent = nullptr;
};

TEST_F(HtmlBrowserCtrlTest, HiddenChildWithThePageViewThreeLevelsDownReportingLoads) {
  Listener listener;
  {
    CHtmlBrowserCtrl ctrl;
    EXPECT_EQ(ctrl.InitCtrl(), L"no window");
    ASSERT_TRUE(ctrl.Create(WS_CHILD, RECT{350, 159, 799, 575}, parent, 22136));
    EXPECT_EQ(GetParent(ctrl.GetHWND()), parent);
    EXPECT_FALSE(IsWindowVisible(ctrl.GetHWND()));
    EXPECT_EQ(ctrl.InitCtrl(), L"");
    ctrl.SetBrowserEventHandler(&listener);
    browser::CWebView* page = ctrl.GetView();
    ASSERT_NE(page, nullptr);
    HWND view = ctrl.GetHWND();
    for (int i = 0; i < 3; ++i) view = GetWindow(view, GW_CHILD);
    EXPECT_EQ(view, page->GetViewWindow());

    // The view follows the control's size.
    MoveWindow(ctrl.GetHWND(), 0, 0, 300, 120, TRUE);
    RECT rc{};
    GetClientRect(view, &rc);
    EXPECT_EQ(rc.right - rc.left, 300);
    EXPECT_EQ(rc.bottom - rc.top, 120);

    ctrl.Navigate(L"http://acc.example/static/default.htm");
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !listener.completed.empty(); }));
    EXPECT_EQ(listener.completed[0], L"http://acc.example/static/default.htm");
    EXPECT_EQ(ctrl.GetLocationURL(), L"http://acc.example/static/default.htm");
    EXPECT_EQ(ctrl.GetElementById(L"song1"), std::nullopt) << "a stub has no document";
    EXPECT_TRUE(ctrl.GetAll().empty());
  }
  HWND child = GetWindow(parent, GW_CHILD);
  EXPECT_EQ(child, nullptr) << "the control takes its windows with it";
}

// The page engine is costly: a hidden control makes no view until it first shows, and an
// address asked for before then loads at that moment.
TEST_F(HtmlBrowserCtrlTest, AHiddenControlLoadsItsFirstPageWhenItFirstShows) {
  Listener listener;
  CHtmlBrowserCtrl ctrl;
  ASSERT_TRUE(ctrl.Create(WS_CHILD, RECT{350, 129, 799, 575}, parent, 22137));
  EXPECT_EQ(ctrl.InitCtrl(), L"");
  ctrl.SetBrowserEventHandler(&listener);
  ctrl.Navigate(L"http://acc.example/static/default.htm");
  EXPECT_EQ(ctrl.GetLocationURL(), L"http://acc.example/static/default.htm");
  EXPECT_EQ(GetWindow(ctrl.GetHWND(), GW_CHILD), nullptr) << "no view while hidden";
  EXPECT_TRUE(ctrl.GetAll().empty());

  ShowWindow(ctrl.GetHWND(), SW_SHOW);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return !listener.completed.empty(); }));
  EXPECT_EQ(listener.completed,
            std::vector<std::wstring>{L"http://acc.example/static/default.htm"});
  HWND view = ctrl.GetHWND();
  for (int i = 0; i < 3; ++i) view = GetWindow(view, GW_CHILD);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view, ctrl.GetView()->GetViewWindow());
  RECT rc{};
  GetClientRect(view, &rc);
  EXPECT_EQ(rc.right - rc.left, 449) << "the view takes the control's size";

  // A second hidden control is made at once when its page is asked for.
  CHtmlBrowserCtrl other;
  ASSERT_TRUE(other.Create(WS_CHILD, RECT{0, 0, 100, 100}, parent, 22136));
  other.InitCtrl();
  other.SetBrowserEventHandler(&listener);
  other.Navigate(L"http://lib.example/n8/html/home.html");
  ASSERT_NE(other.GetView(), nullptr);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return listener.completed.size() == 2; }));
  EXPECT_EQ(listener.completed[1], L"http://lib.example/n8/html/home.html");
}

}  // namespace
