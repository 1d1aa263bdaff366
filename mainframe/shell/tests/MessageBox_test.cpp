/*
 * Tests the message box in two ways: the pure layout helpers are checked on their numbers, and the
 * real dialog is shown headless and driven from a thread timer. ShowAndAct stores an action in
 * g_act and starts a 10 ms timer, and then calls ShowMessageBox, which only returns after the box
 * has closed. While the box is open, the timer callback waits until the "Warning" window is
 * visible, stops itself, and runs the action on that window and its dialog. Each action either
 * clicks a control or closes the box, so the return value of ShowMessageBox can be checked.
 */
#include "MessageBox.h"

#include <gtest/gtest.h>

#include <functional>

#include "VLMessageBoxDialog.h"
#include "WndPopupBase.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Path.h"

using namespace DuiLib;

namespace {

// Loads the shipped skin archive before each test, so the dialog finds its layout and images.
class MessageBoxTest : public duitest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    const auto zip = testsupport::ProgramDir() / "skin" / "skin.zip";
    CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
  }
};

// Runs `act` on the open box (found by its window class) once it is shown.
std::function<void(HWND, VLMessageBoxDialog&)> g_act;
// The timer keeps firing until the box window exists and is visible, and only then is killed, so
// the action runs exactly once per box.
void CALLBACK_ActOnBox(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = FindWindowW(L"Warning", nullptr);
  if (box == nullptr || !IsWindowVisible(box)) return;
  KillTimer(nullptr, id);
  // The dialog object is read from the window's user data; the actions depend on that pointer
  // being set before the window is shown.
  auto* dialog = reinterpret_cast<VLMessageBoxDialog*>(GetWindowLongPtrW(box, GWLP_USERDATA));
  // Drains pending messages, so layout and painting are done before the action reads positions or
  // pixels.
  duitest::Drain();
  g_act(box, *dialog);
}

int ShowAndAct(int flags, const std::wstring& message,
               std::function<void(HWND, VLMessageBoxDialog&)> act, HWND owner = nullptr) {
  g_act = std::move(act);
  // A timer with no window is a thread timer; its callback runs while ShowMessageBox is
  // dispatching messages for the open box.
  SetTimer(nullptr, 0, 10, &CALLBACK_ActOnBox);
  return ShowMessageBox(owner, message, L"提示", flags, L"知道了");
}

void Click(HWND box, VLMessageBoxDialog& dialog, const wchar_t* name) {
  CControlUI* c = dialog.GetPaintManager().FindControl(name);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->IsVisible()) << win32::ToUtf8(name);
  const RECT& rc = c->GetPos();
  // Clicks the centre of the control's rectangle, in window client coordinates; a missing or
  // hidden control fails the test instead.
  duitest::PostClick(box, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

// Trace for the second case: 20 characters exceed 12, so the expected width is 240 + 140 = 380; in
// the third case there is no picture, so the expected width is 144 + 60 = 204 with the text at x
// 30.
TEST(MessageBoxLayoutTest, SizesTheBoxToItsTextAndPlacesTheLines) {
  struct Case {
    size_t lines, longestChars;
    int pixels, picture, mode;
    int width, textLeft;
    std::vector<LONG> tops;
  } cases[] = {
      // Short text with a picture: the fixed 300 width.
      {1, 12, 144, 0x40, 1, 300, 100, {40}},
      // Longer than 12 characters: pixel width + 140.
      {1, 20, 240, 0x20, 1, 380, 100, {40}},
      // No picture: pixel width + 60 from x 30, also when narrower than 300...
      {2, 12, 144, 0, 0, 204, 30, {30, 50}},
      {3, 20, 240, 0x80, 3, 300, 30, {20, 40, 60}},
      // ...but never narrower than its buttons need.
      {4, 2, 24, 0, 1, 160, 30, {20, 40, 60, 80}},
      {1, 1, 12, 0, 0, 80, 30, {40}},
      {1, 0, 0, 0, 5, 60, 30, {40}},
  };
  for (const Case& c : cases) {
    const MessageBoxLayout l =
        LayOutMessageBox(c.lines, c.longestChars, c.pixels, c.picture, c.mode);
    EXPECT_EQ(l.width, c.width) << c.pixels << " px, picture " << c.picture;
    // Every case expects a height of 170, and the line tops are spaced 20 pixels apart, starting
    // lower when there are fewer lines.
    EXPECT_EQ(l.height, 170);
    EXPECT_EQ(l.textLeft, c.textLeft);
    ASSERT_EQ(l.lines.size(), c.tops.size());
    for (size_t j = 0; j < c.tops.size(); ++j) {
      EXPECT_EQ(l.lines[j].top, c.tops[j]);
      EXPECT_EQ(l.lines[j].bottom, c.tops[j] + 20);
      EXPECT_EQ(l.lines[j].left, c.textLeft);
      EXPECT_EQ(l.lines[j].right, c.width);
    }
    // The close button's left edge is expected at 21 pixels from the right edge of the box in
    // every case.
    EXPECT_EQ(l.closeButton.left, c.width - 21);
  }
}

TEST(MessageBoxLayoutTest, SplitsAtLineFeedsAndTakesTheFirstOfTheLongestLines) {
  // A trailing line feed gives a final empty line, and an empty message gives one empty line
  // instead of none.
  EXPECT_EQ(SplitMessageLines(L"ab\ncd\n"), (std::vector<std::wstring>{L"ab", L"cd", L""}));
  EXPECT_EQ(SplitMessageLines(L""), std::vector<std::wstring>{L""});
  // On a tie, index 0 wins over the equally long "xyz" at index 1.
  EXPECT_EQ(LongestMessageLine({L"abc", L"xyz", L"ab"}), 0u);
  EXPECT_EQ(LongestMessageLine({L"a", L"xyz", L"abcd"}), 2u);
}

TEST_F(MessageBoxTest, AnswersOneForOkAndTwoForCancelOrTheCloseButton) {
  struct Case {
    int flags;
    const wchar_t* button;
    int result;
  } cases[] = {
      {33, L"btnOk", 1}, {33, L"btnClose", 2}, {33, L"xbtn", 2}, {0, L"btnOk", 1}, {3, L"xbtn", 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(ShowAndAct(c.flags, L"您确定要删除吗？",
                         [&](HWND box, VLMessageBoxDialog& d) { Click(box, d, c.button); }),
              c.result)
        << c.flags << " " << win32::ToUtf8(c.button);
    // After each answer, no "Warning" window may be left open.
    EXPECT_EQ(FindWindowW(L"Warning", nullptr), nullptr);
  }
}

TEST_F(MessageBoxTest, ABoxClosedByTheSystemAnswersZeroAndTheOwnerComesBack) {
  duitest::LayoutWindow owner(L"<Window size=\"400,300\"><Control/></Window>");
  ASSERT_NE(owner.Open(400, 300), nullptr);
  bool ownerDisabled = false;
  // Destroying the window directly, instead of sending WM_CLOSE, makes ShowMessageBox answer 0.
  EXPECT_EQ(ShowAndAct(
                1, L"x",
                [&](HWND box, VLMessageBoxDialog&) {
                  // Checked while the box is open: the owner must be disabled then, and enabled
                  // again after ShowMessageBox returns.
                  ownerDisabled = !IsWindowEnabled(owner.GetHWND());
                  DestroyWindow(box);
                },
                owner.GetHWND()),
            0);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner.GetHWND()));
}

TEST_F(MessageBoxTest, ShowsItsPictureButtonsAndLinesAsTheFlagsSay) {
  ShowAndAct(33, L"第一行\n第二行", [](HWND box, VLMessageBoxDialog& d) {
    CPaintManagerUI& pm = d.GetPaintManager();
    EXPECT_STREQ(pm.FindControl(L"tip_pic")->GetBkImage(), L"delete_all_pic.png");
    EXPECT_EQ(pm.FindControl(L"btnOk")->GetText(), L"确定");
    EXPECT_EQ(pm.FindControl(L"btnClose")->GetText(), L"取消");
    EXPECT_EQ(pm.FindControl(L"Tips")->GetText(), L"提示");
    RECT rc;
    GetClientRect(box, &rc);
    // Three characters with a picture are under the 12-character limit, so the client area has the
    // fixed width of 300.
    EXPECT_EQ(rc.right, 300);
    EXPECT_EQ(rc.bottom, 170);
    // It draws its own title bar: the desktop adds none.
    EXPECT_FALSE(win32::HasDesktopFrame(box));
    EXPECT_EQ(pm.FindControl(L"btnOk")->GetPos().left, 150);
    EXPECT_EQ(pm.FindControl(L"btnClose")->GetPos().right, 290);
    // The lines sit in the text area below the 30-pixel title bar.
    auto* area = static_cast<CContainerUI*>(pm.FindControl(L"textContainer"));
    std::vector<std::wstring> texts;
    for (int i = 0; i < area->GetCount(); ++i) {
      CControlUI* c = area->GetItemAt(i);
      if (std::wstring(c->GetClass()) != L"TextUI") continue;
      texts.push_back(std::wstring(c->GetText()));
      // The layout's line tops are relative to the text area; for example, for two lines the
      // layout gives 30 and 50, which end up at 60 and 80 in the window after the 30-pixel title
      // bar.
      EXPECT_EQ(c->GetPos().top, 30 + 30 + 20 * (static_cast<int>(texts.size()) - 1));
      EXPECT_EQ(c->GetPos().left, 100);
    }
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"第一行", L"第二行"}));
    PostMessageW(box, WM_CLOSE, 0, 0);
  });

  // Flags 3: no buttons; without picture the text starts at 30.
  ShowAndAct(3, L"短", [](HWND box, VLMessageBoxDialog& d) {
    CPaintManagerUI& pm = d.GetPaintManager();
    EXPECT_FALSE(pm.FindControl(L"btnOk")->IsVisible());
    EXPECT_FALSE(pm.FindControl(L"btnClose")->IsVisible());
    EXPECT_FALSE(pm.FindControl(L"tip_pic")->IsVisible());
    PostMessageW(box, WM_CLOSE, 0, 0);
  });
}

// A 300-character line is expected to end with 253 characters in the last text control, and flags
// 0x80 show the picture named tip_pic_vl_list.
TEST_F(MessageBoxTest, KeepsAtMost253CharactersOfItsTexts) {
  ShowAndAct(0x80, std::wstring(300, L'x'), [](HWND box, VLMessageBoxDialog& d) {
    auto* area = static_cast<CContainerUI*>(d.GetPaintManager().FindControl(L"textContainer"));
    CControlUI* line = area->GetItemAt(area->GetCount() - 1);
    EXPECT_EQ(line->GetText().size(), 253u);
    EXPECT_TRUE(d.GetPaintManager().FindControl(L"tip_pic_vl_list")->IsVisible());
    PostMessageW(box, WM_CLOSE, 0, 0);
  });
}

TEST_F(MessageBoxTest, PaintsTheTitleBarAndCloseButtonOfTheCurrentSkin) {
  const DWORD colour = 0xFFC4C4C4;
  const int index = 3;
  SetCurrentSkin(colour, index);
  ShowAndAct(1, L"换肤", [&](HWND box, VLMessageBoxDialog& d) {
    duitest::Drain();
    // Pixel (5,5) lies in the title bar, so it shows the skin colour.
    EXPECT_EQ(duitest::Pixel(box, 5, 5), colour);
    auto* xbtn = static_cast<CButtonUI*>(d.GetPaintManager().FindControl(L"xbtn"));
    EXPECT_STREQ(xbtn->GetNormalImage(),
                 L"file='replace_skin\\3\\btn_wndclose.png' source='0,0,11,11'");
    EXPECT_STREQ(xbtn->GetPushedImage(),
                 L"file='replace_skin\\3\\btn_wndclose.png' source='22,0,33,11'");
    // A box already open keeps its look when the skin changes.
    const DWORD green = 0xFF5CAB1A;
    const int first = 0;
    SetCurrentSkin(green, first);
    duitest::Drain();
    // The pixel still has the first colour after the redraw, so the open box did not pick up the
    // new skin.
    EXPECT_EQ(duitest::Pixel(box, 5, 5), colour);
    PostMessageW(box, WM_CLOSE, 0, 0);
  });
}

TEST_F(MessageBoxTest, WithoutItsLayoutTheBoxStillOpensAndCloses) {
  const auto zip = testsupport::MakeTempDir() / "empty.zip";
  // The archive holds only an unrelated layout, so the box has no layout of its own; it must still
  // open, be found by the timer, and answer 0 when closed.
  ASSERT_TRUE(duitest::MakeZip(zip, {{"other.xml", "<Window/>"}}));
  CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
  EXPECT_EQ(ShowAndAct(33, L"没有皮肤",
                       [](HWND box, VLMessageBoxDialog&) { PostMessageW(box, WM_CLOSE, 0, 0); }),
            0);
}

// A box whose window cannot be made answers 0 and is freed (the leak shows under ASan).
TEST_F(MessageBoxTest, ABoxThatCannotOpenAnswersZero) {
  // A class of the box's name that refuses every window takes the place of the box's own.
  UnregisterClassW(L"Warning", nullptr);
  // Windows abandons window creation when WM_NCCREATE returns 0, so every attempt to create a
  // window of this class fails.
  WNDCLASSEXW refusing{};
  refusing.cbSize = sizeof refusing;
  refusing.lpszClassName = L"Warning";
  refusing.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    return msg == WM_NCCREATE ? 0 : DefWindowProcW(hwnd, msg, wParam, lParam);
  };
  ASSERT_NE(RegisterClassExW(&refusing), 0);
  // An empty button text is also passed here, and the failed box must answer 0 without leaving a
  // window behind.
  EXPECT_EQ(ShowMessageBox(nullptr, L"打不开", L"提示", 33, L""), 0);
  EXPECT_EQ(FindWindowW(L"Warning", nullptr), nullptr);
  UnregisterClassW(L"Warning", nullptr);
}

TEST_F(MessageBoxTest, ScriptedAnswersStillStandInForTheBox) {
  // While a responder is set, it alone answers: 1 for message "?" with flags 1, and 9 for anything
  // else.
  SetMessageBoxResponder([](HWND, const std::wstring& message, const std::wstring&, int flags,
                            const std::wstring&) { return message == L"?" && flags == 1 ? 1 : 9; });
  EXPECT_EQ(ShowMessageBox(nullptr, L"?", L"t", 1, L""), 1);
  // The responder is cleared again so that the later tests show real boxes.
  SetMessageBoxResponder(nullptr);
  // No window was created while the responder answered.
  EXPECT_EQ(FindWindowW(L"Warning", nullptr), nullptr);
}

}  // namespace
