// What the statistics service hears of the skin chooser: a chosen skin, never a preview.
#include <gtest/gtest.h>

#include "BoboIni.h"
#include "MgrSkinSwitch.h"
#include "ShellFunctions.h"
#include "peers/StatService.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "utility/Files.h"
#include "win32/Strings.h"

namespace {

// The chooser reaches this service only through the StatHost setting, so that setting is written
// before the main window and the skin holder are made.
TEST(SkinChooserReport, OnlyAChosenSkinIsReportedWithItsName) {
  peers::StatService service("signcode", "R7cK2mWq9XvT4hLp8ZsN3dGy6BfJ0aEu");
  CreateAllDirectory(GetAppDataFolder());
  SetAppSetting(L"StatHost", win32::FromUtf8(service.Host()));
  unsetenv("DISPLAY");
  duitest::UsePackedSkin();
  duitest::LayoutWindow main(L"<Window size=\"300,100\"><Container name=\"whole\"/></Window>");
  HWND hwnd = main.Open(300, 100);
  CMgrSkinSwitch skins(&hwnd, &main.pm, nullptr, nullptr);
  skins.ShowSkinWindow(POINT{200, 8}, &main);
  auto* whole = static_cast<DuiLib::CContainerUI*>(
      skins.GetChooser().GetWindow()->GetPaintManager().FindControl(L"whole"));
  // The six choices are the last six items of the chooser's "whole" container, so choice(i) is
  // item GetCount() - 6 + i; with eight items, choice(2) is item 4.
  const auto choice = [whole](int i) { return whole->GetItemAt(whole->GetCount() - 6 + i); };

  // The preview of choice 4 and its restore come first so that a report from them would be counted
  // too; only the apply of choice 2 may send one.
  skins.PreviewSkin(choice(4));
  skins.RestoreSkin();
  skins.ApplySelectedSkin(choice(2));
  ASSERT_TRUE(service.WaitForReports(1, testsupport::kEventLimitMs));
  // The wait returns at the first report, so this pause gives a late second report time to arrive
  // before the count is held to one.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto reports = service.Reports();
  ASSERT_EQ(reports.size(), 1u);
  ASSERT_TRUE(reports[0].argsValid);
  // A valid report has six arguments: the first and fifth are fixed, and the sixth is the chosen
  // skin's name.
  ASSERT_EQ(reports[0].args.size(), 6u);
  EXPECT_EQ(reports[0].args[0], "1359");
  EXPECT_EQ(reports[0].args[4], "0");
  EXPECT_EQ(reports[0].args[5], "土豪金");
}

}  // namespace
