// The banner: rotation, the dots and the page a click opens.
#include "MgrAdvertisement.h"

#include <gtest/gtest.h>

#include "testsupport/DuiTestSupport.h"
#include "win32/Process.h"

namespace {

// The banner button sits at x 100 to 500 and y 10 to 100 of the "top" container, which is where
// the dot positions checked below come from.
constexpr const wchar_t* kLayout =
    L"<Window size=\"900,200\"><VerticalLayout><Container name=\"top\" height=\"120\">"
    L"<Button name=\"btnAdvertisement\" float=\"true\" pos=\"100,10,500,100\"/>"
    L"</Container></VerticalLayout></Window>";

class BannerTest : public duitest::HeadlessTest {
 protected:
  void SetUp() override {
    duitest::HeadlessTest::SetUp();
    // Records each target instead of opening it, so the tests can read which page a click asked
    // for.
    win32::SetShellOpener([this](const std::string& target) {
      opened_.push_back(target);
      return true;
    });
  }
  void TearDown() override { win32::SetShellOpener(nullptr); }

  std::vector<std::string> opened_;
};

TEST_F(BannerTest, DotsSitUnderTheBannerAndTheTimerAlternatesThePictures) {
  duitest::LayoutWindow window(kLayout);
  ASSERT_NE(window.Open(900, 200), nullptr);
  duitest::Drain();
  CMgrAdvertisement banner;
  banner.Init(&window.pm);
  auto* button = window.Find<DuiLib::CButtonUI>(L"btnAdvertisement");
  auto* top = window.Find<DuiLib::CContainerUI>(L"top");
  // Init adds one dot for each of the two pictures next to the button, so the container holds
  // three items with the dots at indexes 1 and 2.
  ASSERT_EQ(top->GetCount(), 3);
  for (int i = 0; i < 2; ++i) {
    DuiLib::CAdvertisementSwitcherUI* dot = banner.GetBanner(i).switcher;
    ASSERT_EQ(top->GetItemAt(i + 1), dot);
    const RECT& at = dot->GetPos();
    // Dot i is expected at x 100 + 312 + 14i and y 75, relative to the button, as an 8 by 8
    // square; for example, dot 1 starts at x 426.
    EXPECT_EQ(at.left, 100 + 312 + 14 * i);
    EXPECT_EQ(at.top, 10 + 65);
    EXPECT_EQ(at.right - at.left, 8);
    EXPECT_EQ(at.bottom - at.top, 8);
    EXPECT_EQ(dot->GetBkColor(), 0xFF7C7C7Cu);
    EXPECT_EQ(dot->GetSelectedBkColor(), 0xFF98D361u);
    EXPECT_STREQ(dot->GetGroup(), L"Advertisement");
  }
  const wchar_t* expected[] = {L"banner.jpg", L"banner_cvclient.jpg", L"banner.jpg"};
  // Step 0 checks the state right after Init, and each later step fires one timer tick, so the
  // picture goes 0, 1, 0 and exactly one dot is selected each time.
  for (int step = 0; step < 3; ++step) {
    if (step > 0) {
      EXPECT_TRUE(banner.OnTimer(button));
    }
    EXPECT_STREQ(button->GetNormalImage(), expected[step]);
    EXPECT_STREQ(button->GetHotImage(), expected[step]);
    EXPECT_STREQ(button->GetPushedImage(), expected[step]);
    EXPECT_TRUE(banner.GetBanner(banner.GetCurrent()).switcher->IsSelected());
    EXPECT_FALSE(banner.GetBanner(1 - banner.GetCurrent()).switcher->IsSelected());
  }
  // Timers of other controls are not the banner's.
  EXPECT_FALSE(banner.OnTimer(top));
  // The rejected timer leaves the current picture at 0, where the third step had left it.
  EXPECT_EQ(banner.GetCurrent(), 0);
}

TEST_F(BannerTest, ThePointerOverADotShowsItsPictureAndAClickOpensTheShownPage) {
  duitest::LayoutWindow window(kLayout);
  ASSERT_NE(window.Open(900, 200), nullptr);
  duitest::Drain();
  CMgrAdvertisement banner;
  banner.Init(&window.pm);
  window.onNotify = [&banner](DuiLib::TNotifyUI& msg) {
    if (std::wstring(msg.sType) == L"adv_switch") banner.OnSwitch(msg.pSender);
  };
  // Over the second dot.
  PostMessageW(window.GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(100 + 312 + 14 + 4, 10 + 65 + 4));
  duitest::Drain();
  EXPECT_EQ(banner.GetCurrent(), 1);

  auto* button = window.Find<DuiLib::CButtonUI>(L"btnAdvertisement");
  // Only the banner button counts as a click; the container's click is not handled.
  EXPECT_FALSE(banner.OnClick(window.Find(L"top")));
  EXPECT_TRUE(banner.OnClick(button));
  banner.OnSwitch(banner.GetBanner(0).switcher);
  EXPECT_TRUE(banner.OnClick(button));
  // Each click opens the page of the picture shown at that moment, so the first recorded target
  // belongs to picture 1 and the second to picture 0.
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(opened_[0], "http://127.0.0.1:18090/ac/cvPCClient");
  EXPECT_EQ(opened_[1], "http://127.0.0.1:18090/vclient/chat/?websiteid=110742");
}

TEST_F(BannerTest, WithoutTheBannerButtonNothingIsAdded) {
  duitest::LayoutWindow window(
      L"<Window size=\"100,100\"><Container name=\"top\"><Button name=\"other\"/></Container>"
      L"</Window>");
  ASSERT_NE(window.Open(100, 100), nullptr);
  CMgrAdvertisement banner;
  banner.Init(&window.pm);
  // Without a button named btnAdvertisement, Init adds no dots, leaves dot 0's switcher null, and
  // handles neither timers nor clicks.
  EXPECT_EQ(window.Find<DuiLib::CContainerUI>(L"top")->GetCount(), 1);
  EXPECT_EQ(banner.GetBanner(0).switcher, nullptr);
  EXPECT_FALSE(banner.OnTimer(window.Find(L"other")));
  EXPECT_FALSE(banner.OnClick(window.Find(L"other")));
}

}  // namespace
