// The new-user guide over a main window with child windows of its own.
#include "NewGuideWnd.h"

#include <gtest/gtest.h>

#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Gdi.h"
#include "win32/Strings.h"

namespace {

// A plain window class for the main window and its children.
const wchar_t* PlainClass() {
  // The class is registered once for the whole process. If registration fails the name is null,
  // CreateWindowExW then fails, and the assert on main_ catches it.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"GuideTestPlain";
    return RegisterClassExW(&wc) != 0;
  }();
  return registered ? L"GuideTestPlain" : nullptr;
}

class GuideTest : public duitest::HeadlessTest {
 protected:
  void SetUp() override {
    duitest::HeadlessTest::SetUp();
    duitest::UsePackedSkin();
    main_ = CreateWindowExW(0, PlainClass(), L"main", WS_POPUP | WS_VISIBLE, 100, 50, 1000, 700,
                            nullptr, nullptr, nullptr, nullptr);
    // Three children sit at x 0, 10 and 20. Child 1 is hidden, so the guide must neither record it
    // nor show it when closing.
    for (int i = 0; i < 3; ++i)
      children_[i] = CreateWindowExW(0, PlainClass(), L"", WS_CHILD | (i == 1 ? 0 : WS_VISIBLE),
                                     10 * i, 0, 10, 10, main_, nullptr, nullptr, nullptr);
    ASSERT_NE(main_, nullptr);
    guide_ = new NewGuideWnd();
    guide_->SetVideoPanelRefresh([this] { ++refreshes_; });
    guide_->Create(main_, L"新手指引", 0x56000000, 0x100);
    ASSERT_NE(guide_->GetHWND(), nullptr);
  }
  void TearDown() override {
    delete guide_;
    DestroyWindow(main_);
  }

  // Each press is posted and then drained, so the guide has handled it before the next check.
  void Press(int x, int y, UINT msg = WM_LBUTTONDOWN) {
    PostMessageW(guide_->GetHWND(), msg, 0, MAKELPARAM(x, y));
    duitest::Drain();
  }
  std::wstring Picture() { return guide_->GetBackground()->GetBkImage(); }

  HWND main_ = nullptr;
  HWND children_[3] = {};
  NewGuideWnd* guide_ = nullptr;
  int refreshes_ = 0;
};

TEST_F(GuideTest, ItHidesExactlyTheVisibleSiblingsAndClosingShowsThemAgain) {
  RECT size{};
  GetClientRect(guide_->GetHWND(), &size);
  EXPECT_EQ(size.right, 1000);
  EXPECT_EQ(size.bottom, 700);
  guide_->ShowGuide();
  EXPECT_EQ(refreshes_, 1);
  EXPECT_TRUE(IsWindowVisible(guide_->GetHWND()));
  // In stacking order, the topmost first.
  EXPECT_EQ(guide_->GetHiddenWindows(), (std::vector<HWND>{children_[2], children_[0]}));
  for (HWND child : children_) EXPECT_FALSE(IsWindowVisible(child));

  // The close area restores exactly the recorded windows, so child 1 stays hidden.
  Press(867 + 5, 600);  // the close area
  EXPECT_FALSE(IsWindowVisible(guide_->GetHWND()));
  EXPECT_TRUE(IsWindowVisible(children_[0]));
  EXPECT_FALSE(IsWindowVisible(children_[1]));
  EXPECT_TRUE(IsWindowVisible(children_[2]));

  // Closed: asking again does nothing until the guide is reset.
  guide_->ShowGuide();
  EXPECT_FALSE(IsWindowVisible(guide_->GetHWND()));
  EXPECT_EQ(refreshes_, 1);
  guide_->Reset();
  guide_->ShowGuide();
  EXPECT_TRUE(IsWindowVisible(guide_->GetHWND()));
  EXPECT_FALSE(IsWindowVisible(children_[0]));
}

// A press and release inside the next area turns the page, and the picture is ng plus the page
// number.
TEST_F(GuideTest, NextTurnsThePagesUpToTheSkinsLastPicture) {
  guide_->ShowGuide();
  struct Case {
    POINT at;
    int page;
  } cases[] = {
      {{767, 594}, 1},
      {{852, 625}, 2},
      // The areas' bounds are outside them.
      {{766, 600}, 2},
      {{800, 626}, 2},
      // The skin has three pages: a further "next" stays on the last.
      {{800, 600}, 2},
  };
  // Each next needs both the button down and the button up at the same point.
  for (const Case& c : cases) {
    Press(c.at.x, c.at.y);
    Press(c.at.x, c.at.y, WM_LBUTTONUP);
    EXPECT_EQ(guide_->GetPage(), c.page) << c.at.x << "," << c.at.y;
    EXPECT_EQ(Picture(), L"file='ng" + std::to_wstring(c.page) + L".png'");
  }
  EXPECT_TRUE(IsWindowVisible(guide_->GetHWND()));
  guide_->Reset();
  EXPECT_EQ(guide_->GetPage(), 0);
}

// Dragging starts at client (500, 350) with the cursor at (600, 400). Moving the cursor by (30,
// 20) moves the main window from (100, 50) to (130, 70), keeping its size.
TEST_F(GuideTest, DraggingOutsideTheAreasMovesTheMainWindowAndTheHandMarksThem) {
  guide_->ShowGuide();
  SetCursorPos(600, 400);
  Press(500, 350);
  SetCursorPos(630, 420);
  Press(530, 370, WM_MOUSEMOVE);
  RECT at{};
  GetWindowRect(main_, &at);
  EXPECT_EQ(at.left, 130);
  EXPECT_EQ(at.top, 70);
  EXPECT_EQ(at.right - at.left, 1000);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
  SetCursorPos(640, 380);
  // After the button is released, a further mouse move does not move the window.
  Press(540, 380, WM_LBUTTONUP);
  Press(540, 380, WM_MOUSEMOVE);
  GetWindowRect(main_, &at);
  EXPECT_EQ(at.left, 130) << "released: no more moving";
  // (800, 600) lies inside an area, so the hand cursor replaces the arrow shown outside.
  Press(800, 600, WM_MOUSEMOVE);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
  EXPECT_NE(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}

}  // namespace
