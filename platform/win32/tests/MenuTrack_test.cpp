/*
 * Drives TrackPopupMenu end to end on a headless window: a popup of owner-drawn items is measured
 * and drawn by the owner, then steered by posted mouse and key messages. Steps that must run while
 * the menu is up are stored in act and started by posting kAct to the owner before tracking. The
 * Recorder hook runs act when the menu's own loop dispatches that message. An act may install the
 * next step and post kAct again, so that step runs after the messages it queued. Commands() then
 * drains the Recorder to see which WM_COMMANDs arrived.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "win32/Gdi.h"
#include "win32/Input.h"
#include "win32/Menu.h"
#include "win32/Thread.h"

namespace {

using wintest::PumpUntil;
using wintest::Recorder;

constexpr UINT kAct = WM_APP + 1;  // posted before tracking: runs once the menu shows
// Sizes handed to the owner-drawn items: every item is 80 px wide, the separator (id 0) is 6 px
// tall and the others 20 px. With the popup's 1 px border, items 41, separator, 42 and 43 occupy
// rows 1-20, 21-26, 27-46 and 47-66. So y = 1 + 20 + 6 + 5 = 32 lands inside item 42.
constexpr int kItemW = 80, kItemH = 20, kSepH = 6;

// Gives each item a colour its pixels can be recognised by: selected items are red, and the others
// carry their id in the green channel, e.g. unselected 42 is RGB(0, 42, 200).
COLORREF ItemColor(UINT id, bool selected) {
  return selected ? RGB(255, 0, 0) : RGB(0, static_cast<BYTE>(id), 200);
}

std::vector<HWND> Popups() {
  std::vector<HWND> found;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM out) {
        wchar_t name[16];
        GetClassNameW(hwnd, name, 16);
        // #32768 is the Win32 class name of popup menu windows, so only this thread's menu popups
        // are collected.
        if (std::wstring(name) == L"#32768")
          reinterpret_cast<std::vector<HWND>*>(out)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Packs client coordinates into a mouse message's lParam, with x in the low word and y in the high
// word.
LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// An owner that measures and draws its owner-drawn items and records what it was told.
class MenuTrackTest : public wintest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    owner = CreateWindowExW(0, wintest::RecorderClass(), L"owner", WS_POPUP | WS_VISIBLE, 0, 0, 300,
                            200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    Recorder::Instance().Take();
    Recorder::Instance().hook = [this](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT&) {
      // Messages for other windows return false, unhandled by this hook.
      if (hwnd != owner) return false;
      if (msg == WM_MEASUREITEM) {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
        events.push_back("measure " + std::to_string(mis->itemID));
        mis->itemWidth = kItemW;
        mis->itemHeight = mis->itemID == 0 ? kSepH : kItemH;
        EXPECT_EQ(mis->CtlType, ODT_MENU);
        return true;
      }
      if (msg == WM_DRAWITEM) {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        const std::vector<HWND> shown = Popups();
        // A draw counts as shown only if the newest popup exists and is already visible. The first
        // test expects the initial draws without the suffix, that is, before the popup appears.
        const bool visible = !shown.empty() && IsWindowVisible(shown.back());
        events.push_back("draw " + std::to_string(dis->itemID) + (visible ? " shown" : ""));
        // Keeps the last itemState per id so tests can check the selected and greyed flags.
        states[dis->itemID] = dis->itemState;
        HBRUSH b = CreateSolidBrush(ItemColor(dis->itemID, dis->itemState & ODS_SELECTED));
        FillRect(dis->hDC, &dis->rcItem, b);
        DeleteObject(b);
        return true;
      }
      if (msg == kAct && act) {
        // act is moved out and cleared before it runs, so the step may assign the next act and
        // post kAct again without that assignment being wiped.
        auto run = std::move(act);
        act = nullptr;
        run();
        return true;
      }
      (void)wp;
      return false;
    };
  }
  void TearDown() override {
    Recorder::Instance().hook = nullptr;
    DestroyWindow(owner);
  }

  // Tracks the menu with `then` run from inside the menu's loop once it shows.
  BOOL Track(HMENU menu, UINT flags, std::function<void()> then) {
    act = std::move(then);
    // Posted before TrackPopupMenu, so it waits in the queue and is dispatched only from inside
    // the menu's modal loop. The popup opens with its top-left at (100, 50).
    PostMessageW(owner, kAct, 0, 0);
    return TrackPopupMenu(menu, flags, 100, 50, 0, owner, nullptr);
  }

  // The WM_COMMANDs the owner got once the queue is served.
  std::vector<WPARAM> Commands() {
    // A predicate that never holds makes PumpUntil serve the queue for the whole 50 ms bound, so
    // posted WM_COMMANDs are dispatched before the Recorder is drained.
    PumpUntil([] { return false; }, 50);
    std::vector<WPARAM> out;
    for (const auto& s : Recorder::Instance().Take())
      if (s.hwnd == owner && s.msg == WM_COMMAND) {
        // Menu commands arrive with lParam 0.
        EXPECT_EQ(s.lParam, 0);
        out.push_back(s.wParam);
      }
    return out;
  }

  HMENU OwnerDrawn() {
    // Four owner-drawn items: 41, a separator with id 0, 42, and greyed 43, matching the heights
    // the hook measures.
    HMENU m = CreatePopupMenu();
    AppendMenuW(m, MF_OWNERDRAW, 41, nullptr);
    AppendMenuW(m, MF_OWNERDRAW | MF_SEPARATOR, 0, nullptr);
    AppendMenuW(m, MF_OWNERDRAW, 42, nullptr);
    AppendMenuW(m, MF_OWNERDRAW | MF_GRAYED, 43, nullptr);
    return m;
  }

  HWND owner = nullptr;
  std::vector<std::string> events;
  std::map<UINT, UINT> states;
  std::function<void()> act;
};

TEST_F(MenuTrackTest, MeasuresThenDrawsBeforeShowingAndAClickPostsTheCommand) {
  HMENU menu = OwnerDrawn();
  std::vector<BYTE> px;
  int w = 0, h = 0;
  HWND popup = nullptr;
  RECT placed{};
  COLORREF hoveredColor = 0;
  ASSERT_TRUE(Track(menu, 0, [&] {
    ASSERT_EQ(Popups().size(), 1u);
    popup = Popups().front();
    GetWindowRect(popup, &placed);
    // Pixels are captured on the first step, before the hover, so the later checks at y = 32 see
    // item 42 unselected.
    win32::ReadWindowPixels(popup, px, w, h);
    // The second item, below the first and the separator: hovered, then clicked.
    const int y = 1 + kItemH + kSepH + 5;
    PostMessageW(popup, WM_MOUSEMOVE, 0, At(10, y));
    // Runs on the next kAct, which is queued after the mouse move, so the hover has been processed
    // by then. UpdateWindow repaints the selected item before its pixel is read.
    act = [&, y] {
      UpdateWindow(popup);
      std::vector<BYTE> hovered;
      int hw = 0, hh = 0;
      win32::ReadWindowPixels(popup, hovered, hw, hh);
      // Four bytes a pixel in blue, green, red order, so p[2] is red; x = 5 sits inside item 42's
      // fill.
      const BYTE* p = &hovered[static_cast<size_t>(y * hw + 5) * 4];
      hoveredColor = RGB(p[2], p[1], p[0]);
      PostMessageW(popup, WM_LBUTTONDOWN, MK_LBUTTON, At(10, y));
      PostMessageW(popup, WM_LBUTTONUP, 0, At(10, y));
    };
    PostMessageW(owner, kAct, 0, 0);
  }));
  // The item under the pointer is drawn selected.
  EXPECT_EQ(hoveredColor, ItemColor(42, true));
  EXPECT_TRUE(states[42] & ODS_SELECTED);
  // The first eight events show all four items measured in menu order before any is drawn, and no
  // draw carries the shown suffix.
  const std::vector<std::string> first(events.begin(), events.begin() + 8);
  EXPECT_EQ(first, (std::vector<std::string>{"measure 41", "measure 0", "measure 42", "measure 43",
                                             "draw 41", "draw 0", "draw 42", "draw 43"}));
  EXPECT_EQ(Commands(), (std::vector<WPARAM>{42}));
  EXPECT_FALSE(IsWindow(popup));
  EXPECT_TRUE(Popups().empty());
  EXPECT_EQ(placed.left, 100);
  EXPECT_EQ(placed.top, 50);
  // 80 wide plus 2 border pixels gives 82; three 20 px items plus the 6 px separator plus 2 gives
  // 68 tall.
  EXPECT_EQ(placed.right - placed.left, kItemW + 2);
  EXPECT_EQ(placed.bottom - placed.top, 3 * kItemH + kSepH + 2);
  // The owner's drawing is what the popup shows.
  ASSERT_EQ(w, kItemW + 2);
  auto pixel = [&](int x, int y) {
    const BYTE* p = &px[static_cast<size_t>(y * w + x) * 4];
    return RGB(p[2], p[1], p[0]);
  };
  EXPECT_EQ(pixel(5, 5), ItemColor(41, false));
  EXPECT_EQ(pixel(5, 1 + kItemH + kSepH + 5), ItemColor(42, false));
  EXPECT_EQ(states[43] & ODS_GRAYED, static_cast<UINT>(ODS_GRAYED));
  DestroyMenu(menu);
}

TEST_F(MenuTrackTest, EndingWithoutAChoicePostsNothing) {
  HMENU menu = OwnerDrawn();
  // greyY = 1 + 40 + 6 + 5 = 52 falls in greyed item 43, and sepY = 1 + 20 + 2 = 23 falls in the
  // separator. Releasing the button over either neither chooses nor closes the menu, so Escape has
  // to end it.
  const int greyY = 1 + 2 * kItemH + kSepH + 5, sepY = 1 + kItemH + 2;
  const struct {
    const char* name;
    std::function<void(HWND)> end;
  } cases[] = {
      {"escape", [](HWND) { PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0); }},
      {"click elsewhere", [this](HWND) { PostMessageW(owner, WM_LBUTTONDOWN, 0, At(5, 5)); }},
      {"greyed item, then escape",
       [&](HWND popup) {
         PostMessageW(popup, WM_LBUTTONUP, 0, At(10, greyY));
         PostMessageW(popup, WM_LBUTTONUP, 0, At(10, sepY));
         PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
       }},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty Recorder and reuses the same menu, which stays valid across
    // trackings.
    Recorder::Instance().Take();
    ASSERT_TRUE(Track(menu, 0, [&] { c.end(Popups().front()); })) << c.name;
    EXPECT_TRUE(Commands().empty()) << c.name;
    EXPECT_TRUE(Popups().empty()) << c.name;
  }
  // The click that dismissed the menu went nowhere else.
  EXPECT_TRUE(Recorder::Instance().Messages(owner, {WM_LBUTTONDOWN}).empty());
  DestroyMenu(menu);
}

TEST_F(MenuTrackTest, KeysWalkIntoSubmenusAndReturnTheCommand) {
  HMENU menu = CreatePopupMenu(), sub = CreatePopupMenu();
  AppendMenuW(sub, MF_STRING, 71, L"列表一");
  AppendMenuW(sub, MF_STRING, 72, L"列表二");
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 60, L"播放");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"移动到");
  size_t open = 0;
  // TPM_RETURNCMD makes TrackPopupMenu return the chosen id instead of posting WM_COMMAND.
  const BOOL id = Track(menu, TPM_RETURNCMD, [&] {
    // Down skips the greyed item and the separator; Right opens the submenu on its first item.
    for (WPARAM key : {VK_DOWN, VK_RIGHT}) PostMessageW(owner, WM_KEYDOWN, key, 0);
    // Second step, after the submenu has opened: two popups should exist, then Down moves from 71
    // to 72 and Return chooses it.
    act = [&] {
      open = Popups().size();
      for (WPARAM key : {VK_DOWN, VK_RETURN}) PostMessageW(owner, WM_KEYDOWN, key, 0);
    };
    PostMessageW(owner, kAct, 0, 0);
  });
  EXPECT_EQ(open, 2u);
  EXPECT_EQ(id, 72);
  EXPECT_TRUE(Commands().empty());  // returned, not posted

  // The mouse opens it too: hovering the submenu item shows the second level.
  const BOOL byMouse = Track(menu, TPM_RETURNCMD, [&] {
    HWND top = Popups().front();
    // The coordinates take string items as 22 px and the separator as 9 px, so y = 1 + 22 + 9 + 5
    // = 37 hovers the submenu item at position 2.
    PostMessageW(top, WM_MOUSEMOVE, 0, At(10, 1 + 22 + 9 + 5));
    act = [&] {
      std::vector<HWND> levels = Popups();
      ASSERT_EQ(levels.size(), 2u);
      // The order of the two enumerated popups is not relied on: whichever is not the top level is
      // the submenu, and y = 6 is its first item, 71.
      HWND second = levels.front() == top ? levels.back() : levels.front();
      PostMessageW(second, WM_LBUTTONUP, 0, At(10, 1 + 5));
    };
    PostMessageW(owner, kAct, 0, 0);
  });
  EXPECT_EQ(byMouse, 71);
  DestroyMenu(menu);
}

TEST_F(MenuTrackTest, AMenuInsideAModalLoopReturnsToIt) {
  HMENU menu = OwnerDrawn();
  std::vector<std::string> seen;
  // A modal loop (running until WM_QUIT) tracks the menu on its first message. Messages for
  // the windows are served while the menu shows; the quit request ends the menu and then the
  // loop around it.
  act = [&] {
    seen.push_back("menu");
    // The second act runs inside the menu's loop. Its WM_APP + 2 is served while the popup still
    // shows, and the quit request ends the menu. WM_QUIT must then still reach the outer
    // GetMessageW, with wParam 3.
    act = [&] {
      PostMessageW(owner, WM_APP + 2, 0, 0);
      PostQuitMessage(3);
    };
    PostMessageW(owner, kAct, 0, 0);
    TrackPopupMenu(menu, 0, 10, 10, 0, owner, nullptr);
    seen.push_back("back");
  };
  PostMessageW(owner, kAct, 0, 0);
  // The wrapper only notices WM_APP + 2 and passes everything else, kAct included, to the
  // fixture's hook.
  auto previous = Recorder::Instance().hook;
  Recorder::Instance().hook = [&](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& r) {
    if (msg == WM_APP + 2) {
      seen.push_back(Popups().empty() ? "after" : "during");
      return true;
    }
    return previous(hwnd, msg, wp, lp, r);
  };
  MSG msg;
  // turns bounds the loop at 1000 messages in case WM_QUIT never arrives.
  int turns = 0;
  while (GetMessageW(&msg, nullptr, 0, 0) && ++turns < 1000) DispatchMessageW(&msg);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_EQ(seen, (std::vector<std::string>{"menu", "during", "back"}));
  EXPECT_TRUE(Popups().empty());
  Recorder::Instance().hook = previous;
  DestroyMenu(menu);
}

TEST_F(MenuTrackTest, ShowingMenusAgainLeavesNoMenusOrGdiObjectsBehind) {
  // Counts taken before 100 rounds of create, track, Escape and destroy; both counts must come
  // back to these values.
  const size_t menus = win32::LiveMenuCount(), gdi = win32::LiveGdiObjectCount();
  for (int i = 0; i < 100; ++i) {
    HMENU menu = OwnerDrawn();
    AppendMenuW(menu, MF_STRING | MF_CHECKED, 44, L"文字");
    ASSERT_TRUE(Track(menu, 0, [] { PostMessageW(Popups().front(), WM_KEYDOWN, VK_ESCAPE, 0); }));
    DestroyMenu(menu);
  }
  EXPECT_EQ(win32::LiveMenuCount(), menus);
  EXPECT_EQ(win32::LiveGdiObjectCount(), gdi);
}

TEST_F(MenuTrackTest, BadCallsFail) {
  HMENU menu = OwnerDrawn();
  // A null menu or a null owner window fails at once.
  EXPECT_FALSE(TrackPopupMenu(nullptr, 0, 0, 0, 0, owner, nullptr));
  EXPECT_FALSE(TrackPopupMenu(menu, 0, 0, 0, 0, nullptr, nullptr));
  // One menu at a time on a thread.
  BOOL nested = TRUE;
  Track(menu, 0, [&] {
    // A second TrackPopupMenu while this thread's menu is up fails; Escape then ends the first.
    nested = TrackPopupMenu(menu, 0, 0, 0, 0, owner, nullptr);
    PostMessageW(owner, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  EXPECT_FALSE(nested);
  DestroyMenu(menu);
}

}  // namespace
