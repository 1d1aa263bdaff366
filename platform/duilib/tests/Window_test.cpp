// Window objects: modal loops, the final message, drop-down and menu windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Path.h"
#include "win32/ThreadCheck.h"

using namespace DuiLib;
using duitest::LayoutWindow;

namespace {

class WindowTest : public duitest::HeadlessTest {};

class Owned : public LayoutWindow {
 public:
  using LayoutWindow::LayoutWindow;
  bool* finalSeen = nullptr;

 protected:
  void OnFinalMessage(HWND) override {
    if (finalSeen != nullptr) *finalSeen = true;
  }
};

// Both the modal loop and the final message are checked here: the click is handled inside
// ShowModal, and the owner is tested while that loop runs.
TEST_F(WindowTest, AModalLoopDisablesTheOwnerAndReturnsTheClosingResult) {
  LayoutWindow owner(L"<Window size=\"100,100\"><Control/></Window>");
  ASSERT_NE(owner.Open(), nullptr);
  bool finalSeen = false;
  Owned box(
      L"<Window size=\"80,40\"><HorizontalLayout><Button "
      L"name=\"ok\"/></HorizontalLayout></Window>");
  // The flag lives on this stack frame, so it can still be read after the box's window has been
  // destroyed.
  box.finalSeen = &finalSeen;
  box.Create(owner.GetHWND(), L"box", WS_POPUP, 0);
  // The box has a 100 by 100 owner, so centering gives (100 - 80) / 2 = 10 and (100 - 40) / 2 =
  // 30, which matches an owner at the screen origin.
  box.CenterWindow();
  RECT rc;
  GetWindowRect(box.GetHWND(), &rc);
  EXPECT_EQ(rc.left, 10);
  EXPECT_EQ(rc.top, 30);

  bool ownerDisabledWhileModal = false;
  // The handler runs inside the modal loop, so it samples the owner's enabled state at the only
  // moment it is disabled; Close(7) supplies the value ShowModal must return.
  box.onNotify = [&](TNotifyUI& msg) {
    if (msg.sType != L"click") return;
    ownerDisabledWhileModal = !IsWindowEnabled(owner.GetHWND());
    box.Close(7);
  };
  // The click is posted before ShowModal, so it waits in the queue and only the modal loop can
  // dispatch it; (40, 10) lies inside the 80 by 40 box, on its only button.
  duitest::PostClick(box.GetHWND(), 40, 10);
  EXPECT_EQ(box.ShowModal(), 7u);
  EXPECT_TRUE(ownerDisabledWhileModal);
  // After ShowModal returns, the owner must be enabled again, the box's window gone and
  // OnFinalMessage already run.
  EXPECT_TRUE(IsWindowEnabled(owner.GetHWND()));
  EXPECT_FALSE(IsWindow(box.GetHWND()));
  EXPECT_TRUE(finalSeen);
}

// A quit posted before ShowModal is the first message the modal loop meets: the loop returns 0,
// and the quit, still carrying exit code 3, must remain in the queue for the outer loop.
TEST_F(WindowTest, AQuitDuringAModalLoopEndsItAndReachesTheOuterLoop) {
  Owned box(L"<Window size=\"80,40\"><Control/></Window>");
  box.Create(nullptr, L"box", WS_POPUP, 0);
  PostQuitMessage(3);
  EXPECT_EQ(box.ShowModal(), 0u);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
}

// Records the name of each element the menu reports, or an empty string when the report carries no
// element.
class Receiver : public ContextMenuReceiver {
 public:
  std::vector<std::wstring> chosen;
  BOOL Receive(ContextMenuParam param) override {
    chosen.push_back(param.pMenuElement != nullptr ? std::wstring(param.pMenuElement->GetName())
                                                   : L"");
    return TRUE;
  }
};

// The menu is read from a zip built on the fly and registered as the resource zip, so its layout
// comes only from this XML.
TEST_F(WindowTest, AMenuTakesItsSizeFromItsItemsAndBroadcastsTheChosenOne) {
  const auto zip = testsupport::MakeTempDir() / "skin.zip";
  ASSERT_TRUE(duitest::MakeZip(zip, {{"menu_test.xml", R"(<Window><Menu>
      <MenuElement name="menuA" text="设置" height="26" width="120">
        <Control name="bmpCheck" float="true" pos="4,8,14,18"/>
      </MenuElement>
      <MenuElement name="menuB" text="退出" height="26" width="120"/>
    </Menu></Window>)"}}));
  CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
  Receiver receiver;
  // The observer is global while the receiver lives on this stack frame, so it must be removed
  // before the test returns.
  CMenuWnd::GetGlobalContextMenuObserver().AddReceiver(&receiver);

  auto* menu = new CMenuWnd;
  menu->Init(nullptr, L"menu_test.xml", L"xml", POINT{50, 60});
  HWND hwnd = menu->GetHWND();
  ASSERT_NE(hwnd, nullptr);
  RECT rc;
  GetWindowRect(hwnd, &rc);
  EXPECT_EQ(rc.left, 50);
  EXPECT_EQ(rc.top, 60);
  // Width 122 is two more than the items' 120; height 54 is two more than two 26-pixel rows (52).
  EXPECT_EQ(rc.right - rc.left, 122);
  EXPECT_EQ(rc.bottom - rc.top, 54);
  ASSERT_NE(menu->FindControl(L"bmpCheck"), nullptr);
  menu->FindControl(L"bmpCheck")->SetBkImage(L"checked.png");

  // Resizing to 130 must show in the client area at once, with no message pumping.
  menu->ResizeMenu(130, 54);
  GetClientRect(hwnd, &rc);
  EXPECT_EQ(rc.right, 130);

  // y = 40 lies past the first 26-pixel row, so the click lands on menuB; the menu then closes its
  // own window.
  duitest::PostClick(hwnd, 20, 40);
  EXPECT_TRUE(duitest::PumpUntil([&] { return !IsWindow(hwnd); }));
  EXPECT_EQ(receiver.chosen, std::vector<std::wstring>{L"menuB"});
  CMenuWnd::GetGlobalContextMenuObserver().RemoveReceiver(&receiver);
}

// A 24-pixel combo at the top of a 200 by 150 window, holding two 20-pixel rows.
const wchar_t kTwoRowCombo[] =
    LR"(<Window size="200,150"><VerticalLayout>
    <Combo name="combo" height="24">
      <ListLabelElement text="one" height="20"/><ListLabelElement text="two" height="20"/>
    </Combo><Control/></VerticalLayout></Window>)";

TEST_F(WindowTest, AComboSelectsFromCodeAndFromItsDropDown) {
  LayoutWindow w(kTwoRowCombo);
  ASSERT_NE(w.Open(200, 150), nullptr);
  // The notifications from opening the window are drained and cleared, so only this test's
  // selections are counted.
  duitest::Drain();
  w.seen.clear();
  auto* combo = w.Find<CComboUI>(L"combo");
  // Selecting from code reports at once.
  combo->SelectItem(0);
  EXPECT_EQ(w.Seen(), std::vector<std::wstring>{L"itemselect:combo"});
  EXPECT_EQ(combo->GetText(), L"one");

  w.seen.clear();
  // (50, 10) lies inside the combo's 24-pixel strip, which opens the drop-down.
  duitest::PostClick(w.GetHWND(), 50, 10);
  ASSERT_TRUE(duitest::PumpUntil([&] { return combo->IsDropped(); }));
  HWND drop = FindWindowW(L"ComboWnd", nullptr);
  ASSERT_NE(drop, nullptr);
  // In the drop-down, y = 30 falls in the second 20-pixel row, index 1.
  duitest::PostClick(drop, 20, 30);
  ASSERT_TRUE(duitest::PumpUntil([&] { return !combo->IsDropped(); }));
  EXPECT_EQ(combo->GetCurSel(), 1);
  EXPECT_EQ(combo->GetText(), L"two");
  EXPECT_EQ(w.Seen().back(), L"itemselect:combo");
  // The rows are the combo's again.
  EXPECT_EQ(combo->GetItemAt(1)->GetManager(), &w.pm);

  // Clicking the row already chosen closes the drop-down too, and reports nothing new.
  w.seen.clear();
  duitest::PostClick(w.GetHWND(), 50, 10);
  ASSERT_TRUE(duitest::PumpUntil([&] { return combo->IsDropped(); }));
  drop = FindWindowW(L"ComboWnd", nullptr);
  ASSERT_NE(drop, nullptr);
  duitest::PostClick(drop, 20, 30);
  // The wait also covers the drop-down window's destruction, not just IsDropped turning false.
  EXPECT_TRUE(duitest::PumpUntil([&] { return !combo->IsDropped() && !IsWindow(drop); }));
  EXPECT_EQ(combo->GetCurSel(), 1);
  const auto seen = w.Seen();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), L"itemselect:combo"), 0);
}

TEST_F(WindowTest, AWindowDestroyedInsideItsOwnMessageIsFinishedOnlyAfterThatMessage) {
  // The final message may delete the object, so it must wait for the handler to return.
  class SelfDestroying : public Owned {
   public:
    using Owned::Owned;
    bool finalInside = false;

   protected:
    // The window is destroyed while its own WM_APP is still being handled; finalInside records
    // whether OnFinalMessage had already run at that point.
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
      if (msg != WM_APP) return Owned::HandleMessage(msg, wParam, lParam);
      DestroyWindow(m_hWnd);
      finalInside = *finalSeen;
      return 7;
    }
  };
  SelfDestroying w(L"<Window><Control/></Window>");
  bool finalSeen = false;
  w.finalSeen = &finalSeen;
  const HWND hwnd = w.Open();
  ASSERT_NE(hwnd, nullptr);
  // The handler's return value still comes back through SendMessage after the window has been
  // destroyed.
  EXPECT_EQ(SendMessageW(hwnd, WM_APP, 0, 0), 7);
  EXPECT_FALSE(w.finalInside);
  EXPECT_TRUE(finalSeen);
  EXPECT_FALSE(IsWindow(hwnd));
}

// Once the object is destroyed, its window stays alive and must fall back to default handling
// instead of reaching the deleted object.
TEST_F(WindowTest, AWindowThatOutlivesItsObjectGetsTheDefaultHandling) {
  class Counting : public CWindowWnd {
   public:
    explicit Counting(int* handled) : m_handled(handled) {}

   protected:
    const wchar_t* GetWindowClassName() const override { return L"CountingWnd"; }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
      if (msg != WM_APP) return CWindowWnd::HandleMessage(msg, wParam, lParam);
      ++*m_handled;
      return 5;
    }

   private:
    int* m_handled;
  };
  int handled = 0;
  auto object = std::make_unique<Counting>(&handled);
  const HWND hwnd = object->Create(nullptr, L"counting", WS_POPUP, 0, 0, 0, 40, 40);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(SendMessageW(hwnd, WM_APP, 0, 0), 5);
  object.reset();
  // With the object gone, WM_APP gets the default result 0 and the counter stays at 1.
  EXPECT_EQ(SendMessageW(hwnd, WM_APP, 0, 0), 0);
  EXPECT_EQ(handled, 1);
  // DestroyWindow succeeds, which shows the window outlived its object.
  EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST_F(WindowTest, AComboMayRefillItselfWhenARowIsChosenFromItsDropDown) {
  LayoutWindow w(kTwoRowCombo);
  ASSERT_NE(w.Open(200, 150), nullptr);
  duitest::Drain();
  auto* combo = w.Find<CComboUI>(L"combo");
  w.onNotify = [&](TNotifyUI& msg) {
    // The count check lets the refill run only while the original two rows are there, so the
    // single row it adds does not trigger another refill.
    if (msg.sType != L"itemselect" || combo->GetCount() != 2) return;
    combo->RemoveAll();
    auto* row = new CListLabelElementUI;
    row->SetText(L"three");
    combo->Add(row);
  };
  duitest::PostClick(w.GetHWND(), 50, 10);
  ASSERT_TRUE(duitest::PumpUntil([&] { return combo->IsDropped(); }));
  HWND drop = FindWindowW(L"ComboWnd", nullptr);
  ASSERT_NE(drop, nullptr);
  duitest::PostClick(drop, 20, 30);
  ASSERT_TRUE(duitest::PumpUntil([&] { return !combo->IsDropped() && !IsWindow(drop); }));
  // Notifications posted around the drop-down's close are drained before the rows are counted.
  duitest::Drain();
  EXPECT_EQ(combo->GetCount(), 1);
  EXPECT_EQ(combo->GetItemAt(0)->GetText(), L"three");
}

}  // namespace

// The toolkit's state belongs to the window's thread: a worker changing a control trips the
// check instead of racing the painter.
TEST_F(WindowTest, AWorkerChangingAControlTripsTheThreadCheck) {
  LayoutWindow w(L"<Window size=\"100,100\"><Label name=\"text\" text=\"a\"/></Window>");
  w.Open();
  auto* label = w.Find<DuiLib::CLabelUI>(L"text");
  ASSERT_NE(label, nullptr);
  std::vector<std::string> calls;
  // The handler collects the name of each check that trips, instead of leaving the check to its
  // default reaction.
  win32::SetWrongThreadHandler([&](const char* call) { calls.emplace_back(call); });
  std::thread([&] { label->SetText(L"from a worker"); }).join();
  std::thread([&] { w.pm.SendNotify(label, L"click"); }).join();
  // The handler captures locals, so it is cleared before they go out of scope.
  win32::SetWrongThreadHandler(nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"CPaintManagerUI::Invalidate",
                                             "CPaintManagerUI::SendNotify"}));
  // The notify sent from the worker must not reach the window's listener.
  EXPECT_TRUE(w.Seen().empty());
}
