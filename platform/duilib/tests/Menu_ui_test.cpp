// Toolkit popups on a real display: a menu stays open until an item is chosen.
#include <gtest/gtest.h>

#include <cstdlib>

#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Path.h"

using namespace DuiLib;

namespace {

// Receives the global menu observer's broadcasts and keeps the name of the element chosen.
class Receiver : public ContextMenuReceiver {
 public:
  std::wstring chosen;
  BOOL Receive(ContextMenuParam param) override {
    // A broadcast without a menu element leaves the recorded name unchanged.
    if (param.pMenuElement != nullptr) chosen = param.pMenuElement->GetName();
    return TRUE;
  }
};

TEST(MenuOnScreen, StaysOpenUntilAnItemIsChosen) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  ASSERT_FALSE(win32::IsHeadless());
  const auto zip = testsupport::MakeTempDir() / "skin.zip";
  ASSERT_TRUE(duitest::MakeZip(zip, {{"menu.xml", R"(<Window><Menu>
      <MenuElement name="menuSetting" text="设置" width="100"/>
      <MenuElement name="menuExit" text="退出" width="100"/></Menu></Window>)"}}));
  // The skin archive holds only menu.xml, with the two menu elements the popup is built from.
  CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
  Receiver receiver;
  CMenuWnd::GetGlobalContextMenuObserver().AddReceiver(&receiver);

  auto* menu = new CMenuWnd;
  menu->Init(nullptr, L"menu.xml", L"xml", POINT{100, 100});
  HWND hwnd = menu->GetHWND();
  ASSERT_NE(hwnd, nullptr);
  // The popup may show asynchronously, so the loop pumps until it is visible before the checks.
  duitest::PumpUntil([&] { return IsWindowVisible(hwnd) != FALSE; });
  ASSERT_TRUE(IsWindow(hwnd));
  EXPECT_TRUE(IsWindowVisible(hwnd));

  // The click at (30,35) in the menu's own coordinates is expected to hit the second element,
  // menuExit.
  duitest::PostClick(hwnd, 30, 35);
  // Choosing an item destroys the menu window, so the loop waits until the handle is no longer a
  // window.
  EXPECT_TRUE(duitest::PumpUntil([&] { return !IsWindow(hwnd); }));
  EXPECT_EQ(receiver.chosen, L"menuExit");
  // The observer is global, so the stack receiver is removed before it goes out of scope.
  CMenuWnd::GetGlobalContextMenuObserver().RemoveReceiver(&receiver);
}

}  // namespace
