/*
 * Tests that message maps send each window message to the most derived handler and fall back to
 * the base map, that unmapped messages get the default procedure's answer, and that runtime
 * classes report their bases and build objects only for dynamically creatable classes. BaseWnd
 * maps move and paint, and DerivedWnd maps paint again plus mouse, cursor, position and a custom
 * message. Every handler that records a call appends to the shared seen list, and the first test
 * compares the whole list.
 */
#include "mfc/Wnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/Windows.h"

namespace {

// A base window with a map, and a derived one that maps more and overrides one entry.
class BaseWnd : public CWnd {
  DECLARE_DYNAMIC(BaseWnd)

 public:
  // Each recording handler appends one line here, in call order.
  std::vector<std::string> seen;

 protected:
  void OnMove(int x, int y) {
    seen.push_back("base move " + std::to_string(x) + "," + std::to_string(y));
  }
  void OnPaint() { seen.push_back("base paint"); }
  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNAMIC(BaseWnd, CWnd)
BEGIN_MESSAGE_MAP(BaseWnd, CWnd)
ON_WM_MOVE()
ON_WM_PAINT()
END_MESSAGE_MAP()

class DerivedWnd : public BaseWnd {
  DECLARE_DYNCREATE(DerivedWnd)

 public:
  // What OnSetCursor answers, so a test can choose the value SendMessageW returns.
  LRESULT cursorAnswer = TRUE;

 protected:
  void OnPaint() { seen.push_back("derived paint"); }
  void OnLButtonDown(UINT flags, CPoint point) {
    seen.push_back("down " + std::to_string(flags) + " " + std::to_string(point.x) + "," +
                   std::to_string(point.y));
  }
  BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    seen.push_back("cursor " + std::to_string(hitTest) + " " + std::to_string(message) +
                   (wnd == this ? " self" : " other"));
    return static_cast<BOOL>(cursorAnswer);
  }
  // Rewrites the proposed position, so the window ends up at x = 7 whatever SetWindowPos asked
  // for.
  void OnWindowPosChanging(WINDOWPOS* pos) { pos->x = 7; }
  // Answers the sum of both parameters: 40 and 2 give 42 in the first test.
  LRESULT OnOwn(WPARAM wParam, LPARAM lParam) { return static_cast<LRESULT>(wParam + lParam); }
  DECLARE_MESSAGE_MAP()
};

constexpr UINT kOwnMessage = 2561;

IMPLEMENT_DYNCREATE(DerivedWnd, BaseWnd)
BEGIN_MESSAGE_MAP(DerivedWnd, BaseWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_SETCURSOR()
ON_WM_WINDOWPOSCHANGING()
ON_MESSAGE(kOwnMessage, OnOwn)
END_MESSAGE_MAP()

class MfcWndTest : public testsupport::HeadlessTest {};

TEST_F(MfcWndTest, MessageMapsDispatchMostDerivedFirstAndFallBackToBase) {
  DerivedWnd wnd;
  ASSERT_TRUE(
      wnd.CreateEx(0, AfxRegisterWndClass(0), L"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
  // Drops whatever creating the window recorded, so the list holds only the messages sent below.
  wnd.seen.clear();
  SendMessageW(wnd, WM_PAINT, 0, 0);
  // An x of -3 packed as a WORD is expected back as -3, so the point's coordinates are read as
  // signed.
  SendMessageW(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(-3), 9));
  SendMessageW(wnd, WM_MOVE, 0, MAKELPARAM(12, 34));
  // The expected "cursor 1 512 self" shows the hit test and mouse message unpacked from lParam and
  // the handle matched back to this object.
  EXPECT_EQ(SendMessageW(wnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(wnd.GetSafeHwnd()),
                         MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
            TRUE);
  EXPECT_EQ(SendMessageW(wnd, kOwnMessage, 40, 2), 42);
  EXPECT_EQ(wnd.seen, (std::vector<std::string>{"derived paint", "down 1 -3,9", "base move 12,34",
                                                "cursor 1 512 self"}));
  // A message in no map gets the default procedure's answer.
  EXPECT_EQ(SendMessageW(wnd, WM_NCHITTEST, 0, 0), HTCLIENT);

  SetWindowPos(wnd, nullptr, 100, 100, 50, 50, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT r;
  GetWindowRect(wnd, &r);
  EXPECT_EQ(r.left, 7) << "the changing position is the handler's to correct";
}

TEST_F(MfcWndTest, RuntimeClassesKnowTheirBasesAndMakeDynamicObjects) {
  DerivedWnd derived;
  BaseWnd base;
  EXPECT_TRUE(derived.IsKindOf(RUNTIME_CLASS(BaseWnd)));
  EXPECT_TRUE(derived.IsKindOf(RUNTIME_CLASS(CWnd)));
  EXPECT_FALSE(base.IsKindOf(RUNTIME_CLASS(DerivedWnd)));
  EXPECT_STREQ(derived.GetRuntimeClass()->m_lpszClassName, "DerivedWnd");
  // BaseWnd is declared only DYNAMIC, not DYNCREATE, so its runtime class cannot make an object.
  EXPECT_EQ(RUNTIME_CLASS(BaseWnd)->CreateObject(), nullptr) << "not made by name";
  CWnd* made = RUNTIME_CLASS(DerivedWnd)->CreateObject();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetRuntimeClass(), RUNTIME_CLASS(DerivedWnd));
  delete made;
}

}  // namespace
