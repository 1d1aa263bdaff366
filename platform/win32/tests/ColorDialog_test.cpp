/*
 * Checks ChooseColorW through the responder hook. With CC_RGBINIT the responder is offered
 * rgbResult, and without it black; when it answers false, rgbResult is left as it was. Headless
 * with no responder, the call is cancelled, as it is for a null pointer or a wrong lStructSize.
 */
#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "win32/CommDlg.h"

namespace {

class ColorDialogTest : public wintest::HeadlessTest {
 protected:
  // Clears the responder so it does not reach later tests.
  void TearDown() override { win32::SetColorChooserResponder(nullptr); }
  static CHOOSECOLORW Choose(COLORREF initial, DWORD flags) {
    CHOOSECOLORW cc{};
    cc.lStructSize = sizeof(cc);
    cc.rgbResult = initial;
    cc.Flags = flags;
    return cc;
  }
};

TEST_F(ColorDialogTest, HeadlessNobodyAnswersSoItIsCancelled) {
  CHOOSECOLORW cc = Choose(RGB(1, 2, 3), CC_RGBINIT | CC_FULLOPEN);
  EXPECT_FALSE(ChooseColorW(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
  EXPECT_FALSE(ChooseColorW(nullptr));
}

TEST_F(ColorDialogTest, AResponderSeesTheInitialColourAndAnswers) {
  struct Case {
    DWORD flags;
    bool answer;
    COLORREF offered;
    COLORREF result;
  };
  const Case cases[] = {{CC_RGBINIT, true, RGB(10, 20, 30), RGB(7, 8, 9)},
                        {0, true, RGB(0, 0, 0), RGB(7, 8, 9)},
                        {CC_RGBINIT, false, RGB(10, 20, 30), RGB(10, 20, 30)}};
  for (const Case& c : cases) {
    // The value 0xFFFFFFFF sits outside the RGB range, so a responder that was never called shows
    // here.
    COLORREF offered = 0xFFFFFFFF;
    win32::SetColorChooserResponder([&](COLORREF& colour) {
      offered = colour;
      colour = RGB(7, 8, 9);
      return c.answer;
    });
    CHOOSECOLORW cc = Choose(RGB(10, 20, 30), c.flags);
    EXPECT_EQ(ChooseColorW(&cc) != FALSE, c.answer);
    EXPECT_EQ(offered, c.offered);
    EXPECT_EQ(cc.rgbResult, c.result);
  }
  CHOOSECOLORW wrong = Choose(0, 0);
  wrong.lStructSize = 4;
  EXPECT_FALSE(ChooseColorW(&wrong));
}

}  // namespace
