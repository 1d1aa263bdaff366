// The effect tab of the real main window on a display, opened with the pointer as a user opens
// it: its first page shows what is on disk, and a page chosen later stays chosen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "MgrEffectPanel.h"
#include "ShellFunctions.h"
#include "duilib/UIContainer.h"
#include "testsupport/Sandbox.h"
#include "win32/Path.h"

// Last: the X headers define short macro names.
#include "MainWindowOnDisplay.h"
#include "testsupport/ScreenPixel.h"

namespace {

namespace fs = std::filesystem;

class EffectTabTest : public MainWindowOnDisplayTest<> {
 protected:
  void SetUp() override {
    MainWindowOnDisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // A pendant the synchronisation of an earlier run left, with a picture of the program's own.
    const fs::path folder = win32::ToPath(GetAppDataFolder()) / "effect" / "denpant";
    fs::create_directories(folder);
    fs::copy_file(testsupport::ProgramDir() / "effect" / "beautify" / "bt00_自然.jpg",
                  folder / "3_猫耳 发箍.jpg");
    testsupport::WriteFile(folder / "3_猫耳 发箍.cvi", "effect");
    Open();
  }

  // Clicks the control with the pointer until `done` holds: the window manager may still be
  // placing the window when the first click comes.
  bool ClickUntil(const wchar_t* name, const std::function<bool()>& done) {
    return duitest::PumpUntil([&] {
      if (done()) return true;
      frame_->GetPaintManager().UpdateLayout();
      const RECT rc = Find(name)->GetPos();
      POINT at{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
      ClientToScreen(frame_->GetHWND(), &at);
      pointer_.MoveTo(at.x, at.y);
      pointer_.Button(1, true);
      pointer_.Button(1, false);
      return duitest::PumpUntil(done, 1000);
    });
  }
  bool Selected(const wchar_t* name) {
    auto* option = dynamic_cast<DuiLib::COptionUI*>(Find(name));
    return option != nullptr && option->IsSelected();
  }
  int RightTab() { return dynamic_cast<DuiLib::CTabLayoutUI*>(Find(L"righttabs"))->GetCurSel(); }
  int EffectPage() { return dynamic_cast<DuiLib::CTabLayoutUI*>(Find(L"tab_effect"))->GetCurSel(); }
};

TEST_F(EffectTabTest, OpensOnItsFirstPageWithThePendantsOnDiskAndKeepsAPageChosenLater) {
  ASSERT_TRUE(ClickUntil(L"opVideoFeature", [&] { return RightTab() == 2; }));
  EXPECT_TRUE(Selected(L"decoration_effect"));
  EXPECT_EQ(EffectPage(), 0);
  auto* pendants = dynamic_cast<DuiLib::CContainerUI*>(Find(L"layoutPendantEffectList"));
  ASSERT_NE(pendants, nullptr);
  ASSERT_EQ(pendants->GetCount(), 1);
  // The display shows the first tab chosen, out of its plain grey, and the pendant's picture
  // where its item lies, out of the page's bare white.
  frame_->GetPaintManager().UpdateLayout();
  const RECT tab = Find(L"decoration_effect")->GetPos();
  const RECT item = pendants->GetItemAt(0)->GetPos();
  const auto area = [](const RECT& r) { return (r.right - r.left) * (r.bottom - r.top); };
  ASSERT_GT(area(item), 0);
  EXPECT_TRUE(duitest::PumpUntil([&] {
    const testsupport::WindowShot shot(frame_->GetHWND(), 1000, 700);
    return shot.Count(tab, 0xF4F4F4) < area(tab) / 2 && shot.Count(item, 0xFFFFFF) < area(item) / 2;
  }));

  // A page chosen afterwards is the one the tab shows when it opens again.
  ASSERT_TRUE(ClickUntil(L"light_effect", [&] { return EffectPage() == 1; }));
  ASSERT_TRUE(ClickUntil(L"opVideoSource", [&] { return RightTab() == 3; }));
  ASSERT_TRUE(ClickUntil(L"opVideoFeature", [&] { return RightTab() == 2; }));
  EXPECT_EQ(EffectPage(), 1);
  EXPECT_TRUE(Selected(L"light_effect"));
  EXPECT_FALSE(Selected(L"decoration_effect"));
}

}  // namespace
