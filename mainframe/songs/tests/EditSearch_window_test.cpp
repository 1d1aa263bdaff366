// The top bar's search box in a headless window: the native edit while focused, the history
// and suggestion drop-down, the notifications it sends and the search bar around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "EditSearch.h"
#include "SearchBar.h"
#include "SearchHistory.h"
#include "ShellFunctions.h"
#include "testsupport/DuiTestSupport.h"
#include "win32/Edit.h"
#include "win32/Input.h"
#include "win32/Strings.h"

namespace {

using DuiLib::CEditSearchUI;

// The layout gives the search bar an empty 29-high holder named horSearchBar, followed by a button
// named "other". CSearchBar::Create fills the holder with the box and its button.
const wchar_t kLayout[] =
    L"<Window size=\"500,300\"><VerticalLayout>"
    L"<HorizontalLayout name=\"horSearchBar\" height=\"29\"/>"
    L"<Button name=\"other\" height=\"30\"/>"
    L"</VerticalLayout></Window>";

// Each test starts with no history file and a fresh 500x300 window, with the bar created into that
// window's paint manager. box points into the window's control tree, so it is valid only while
// window lives.
class SearchBoxTest : public duitest::HeadlessTest {
 protected:
  void SetUp() override {
    duitest::HeadlessTest::SetUp();
    MakeAppDataFolder();
    // Removing the history first makes the drop-down show only what a test itself writes.
    std::filesystem::remove(win32::ToUtf8(SearchHistoryPath()));
    window = std::make_unique<duitest::LayoutWindow>(kLayout);
    // A null handle stops the test here, before the bar is created on a window that failed to
    // open.
    ASSERT_NE(window->Open(500, 300), nullptr);
    bar.Create(&window->pm);
    box = bar.GetEdit();
    ASSERT_NE(box, nullptr);
    // Runs the messages posted during creation so the test starts from a settled window.
    duitest::Drain();
  }
  void TearDown() override {
    // The window and its controls, the box among them, are destroyed first; the drain then runs
    // whatever that destruction posted.
    window.reset();
    duitest::Drain();
    // Keys set through PressKeyForTest are released so a held mouse button cannot reach the next
    // test.
    win32::ReleaseAllKeysForTest();
  }

  // Binary mode with explicit CRLF writes exactly the given lines, with no newline translation.
  static void WriteHistory(const std::vector<std::string>& lines) {
    std::ofstream out(win32::ToUtf8(SearchHistoryPath()), std::ios::binary);
    for (const std::string& line : lines) out << line << "\r\n";
  }
  // The native edit exists only while the box is focused; Type and Press post to its handle, so
  // its absence fails the test here.
  void Focus() {
    box->SetFocus();
    duitest::Drain();
    ASSERT_NE(box->GetNativeEdit(), nullptr);
  }
  HWND Native() const {
    return box->GetNativeEdit() != nullptr ? box->GetNativeEdit()->GetHWND() : nullptr;
  }
  void Type(const std::wstring& text) {
    // One posted WM_CHAR per character, so typing "ab" is two keystrokes and, as the tests expect,
    // two search_key notifications.
    for (wchar_t c : text) PostMessageW(Native(), WM_CHAR, c, 1);
    duitest::Drain();
  }
  void Press(WPARAM vk) {
    PostMessageW(Native(), WM_KEYDOWN, vk, 1);
    duitest::Drain();
  }
  // The drop-down counts as shown when its own window is visible.
  bool DropShown() const { return IsWindowVisible(box->GetDropDown()->GetHWND()) != FALSE; }
  std::vector<std::wstring> DropTexts() const { return box->GetDropDown()->GetTexts(); }
  // The box's own notifications seen since the last call.
  std::vector<std::wstring> Sent() {
    // Only the box's two notification kinds are kept. Clearing seen makes each call report just
    // what happened since the last one.
    std::vector<std::wstring> out;
    for (const std::wstring& s : window->Seen())
      if (s == L"search_key:" || s == L"search_return:") out.push_back(s);
    window->seen.clear();
    return out;
  }

  // Held by unique_ptr so TearDown can destroy the window at a chosen point.
  std::unique_ptr<duitest::LayoutWindow> window;
  CSearchBar bar;
  CEditSearchUI* box = nullptr;
};

TEST_F(SearchBoxTest, TheBarHoldsTheBoxThenTheButton) {
  DuiLib::CControlUI* holder = window->Find(L"horSearchBar");
  auto* items = static_cast<DuiLib::CContainerUI*>(holder->GetInterface(L"Container"));
  ASSERT_EQ(items->GetCount(), 2);
  EXPECT_EQ(items->GetItemAt(0), box);
  EXPECT_STREQ(items->GetItemAt(1)->GetClass(), L"ButtonUI");
  EXPECT_EQ(std::wstring(items->GetItemAt(1)->GetName()), L"btnSearch");
  // An unfocused empty box displays the placeholder text, yet the bar still reports an empty
  // query.
  EXPECT_EQ(box->GetText(), CEditSearchUI::kPlaceholder);
  EXPECT_TRUE(bar.IsQueryEmpty());
  EXPECT_FALSE(DropShown());

  // A layout without the holder gets nothing.
  duitest::LayoutWindow bare(L"<Window><VerticalLayout/></Window>");
  ASSERT_NE(bare.Open(), nullptr);
  // The bare layout has no horSearchBar, so Create leaves the bar without an edit and with an
  // empty query.
  CSearchBar none;
  none.Create(&bare.pm);
  EXPECT_EQ(none.GetEdit(), nullptr);
  EXPECT_TRUE(none.IsQueryEmpty());
}

TEST_F(SearchBoxTest, FocusClearsThePlaceholderAndShowsTheHistory) {
  struct Case {
    const char* name;
    bool file;
    std::vector<std::string> lines;
    std::vector<std::wstring> shown;
  } cases[] = {
      {"no file", false, {}, {}},
      {"an empty file", true, {}, {}},
      {"duplicates read once", true, {"a", "a", "b"}, {L"a", L"b"}},
      {"five at most", true, {"1", "2", "3", "4", "5", "6"}, {L"1", L"2", L"3", L"4", L"5"}},
  };
  // The cases are: no file and an empty file show no list; a repeated line shows once; six lines
  // show only the first five.
  for (const Case& c : cases) {
    // Each case removes the file again, because the case before may have written one.
    std::filesystem::remove(win32::ToUtf8(SearchHistoryPath()));
    if (c.file) WriteHistory(c.lines);
    Focus();
    // Focusing replaces the placeholder with an empty text, whatever the history holds.
    EXPECT_EQ(box->GetText(), L"") << c.name;
    EXPECT_EQ(DropShown(), !c.shown.empty()) << c.name;
    if (!c.shown.empty()) {
      EXPECT_EQ(DropTexts(), c.shown) << c.name;
    }
    // Showing the history on focus sends neither search_key nor search_return.
    EXPECT_TRUE(Sent().empty()) << c.name;

    // Leaving the empty box puts the placeholder back and closes the native edit.
    window->pm.SetFocus(nullptr);
    duitest::Drain();
    EXPECT_EQ(box->GetText(), CEditSearchUI::kPlaceholder) << c.name;
    EXPECT_FALSE(DropShown()) << c.name;
    // Losing focus destroys the native edit, not just hides it.
    EXPECT_EQ(box->GetNativeEdit(), nullptr) << c.name;
  }
}

TEST_F(SearchBoxTest, TypingAsksForSuggestionsAndAPickedEntryDoesNot) {
  Focus();
  Type(L"ab");
  EXPECT_EQ(box->GetText(), L"ab");
  // Two characters typed, two requests for suggestions.
  EXPECT_EQ(Sent(), (std::vector<std::wstring>{L"search_key:", L"search_key:"}));

  // The box is focused and holds text, which are the conditions the list needs to open.
  bar.ShowTips({L"ab one", L"ab two", L"ab three"});
  ASSERT_TRUE(DropShown());
  EXPECT_EQ(DropTexts(), (std::vector<std::wstring>{L"ab one", L"ab two", L"ab three"}));

  // Up with nothing selected takes the first entry; Down stops at the last.
  struct Step {
    WPARAM key;
    int index;
  } steps[] = {{VK_UP, 0}, {VK_DOWN, 1}, {VK_DOWN, 2}, {VK_DOWN, 2}, {VK_UP, 1}};
  // Traced: Up with nothing selected gives 0, Down gives 1, then 2; Down at the last entry stays
  // at 2; Up gives 1.
  for (const Step& s : steps) {
    Press(s.key);
    EXPECT_EQ(box->GetDropDown()->GetSelectedIndex(), s.index);
    // Each move copies the selected entry's text into the box.
    EXPECT_EQ(box->GetText(), DropTexts()[static_cast<size_t>(s.index)]);
    // The arrows never reach the edit, whose caret would move along the pick.
    DWORD caret = 99;
    // EM_GETSEL writes the selection start into caret. Starting caret at 99 shows whether the
    // message wrote anything.
    SendMessageW(Native(), EM_GETSEL, 0, reinterpret_cast<LPARAM>(&caret));
    EXPECT_EQ(caret, 0u);
  }
  // Moving through the list with the arrows asks for nothing.
  EXPECT_TRUE(Sent().empty());

  Type(L"!");
  EXPECT_EQ(Sent(), (std::vector<std::wstring>{L"search_key:"}));
}

TEST_F(SearchBoxTest, EnterAsksForTheSearchOnceAndHidesTheList) {
  Focus();
  Type(L"song");
  bar.ShowTips({L"song a"});
  ASSERT_TRUE(DropShown());
  // Discards the search_key notifications left from typing.
  Sent();
  // A real Enter arrives as a WM_KEYDOWN followed by a WM_CHAR. Both are posted, and the pair must
  // yield exactly one search_return.
  PostMessageW(Native(), WM_KEYDOWN, VK_RETURN, 1);
  PostMessageW(Native(), WM_CHAR, VK_RETURN, 1);
  duitest::Drain();
  EXPECT_EQ(Sent(), (std::vector<std::wstring>{L"search_return:"}));
  EXPECT_FALSE(DropShown());
  // The query is the typed text, since no entry was selected.
  EXPECT_EQ(bar.GetSearchText(), L"song");
  EXPECT_FALSE(bar.IsQueryEmpty());

  // Suggestions asked for while typing that answer after the search open nothing; a changed
  // query's do.
  bar.ShowTips({L"song a", L"song b"});
  EXPECT_FALSE(DropShown());
  // One more character makes a new query, so suggestions for it open the list again.
  Type(L"s");
  bar.ShowTips({L"songs"});
  EXPECT_TRUE(DropShown());
}

TEST_F(SearchBoxTest, FocusingTheSearchedQueryAgainShowsItsSuggestions) {
  Focus();
  Type(L"song");
  // Keeps the query's number before the search, to send a stale answer later.
  const unsigned typed = box->GetQueryNumber();
  Press(VK_RETURN);
  window->pm.SetFocus(nullptr);
  duitest::Drain();
  Sent();
  Focus();
  EXPECT_EQ(box->GetText(), L"song");
  // Focusing a box that still holds the searched text asks for suggestions once more.
  EXPECT_EQ(Sent(), (std::vector<std::wstring>{L"search_key:"}));
  // An answer tagged with the older number shows nothing; one tagged with the current number opens
  // the list.
  bar.ShowTips({L"song a"}, typed);
  EXPECT_FALSE(DropShown()) << "an answer to the query typed before the search";
  bar.ShowTips({L"song a", L"song b"}, box->GetQueryNumber());
  ASSERT_TRUE(DropShown());
  EXPECT_EQ(DropTexts(), (std::vector<std::wstring>{L"song a", L"song b"}));
}

TEST_F(SearchBoxTest, ClearingTheTextHidesTheListWithoutAskingAgain) {
  Focus();
  Type(L"x");
  bar.ShowTips({L"x1", L"x2"});
  ASSERT_TRUE(DropShown());
  Sent();
  // A backspace sent as a character deletes the only one, leaving the box empty.
  Type(std::wstring(1, static_cast<wchar_t>(VK_BACK)));
  EXPECT_FALSE(DropShown());
  // An emptied box hides the list and sends no search_key.
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(bar.IsQueryEmpty());
}

TEST_F(SearchBoxTest, SuggestionsShowOnlyInAFocusedBoxWithText) {
  bar.ShowTips({L"late"});
  EXPECT_FALSE(DropShown());  // no focus
  Focus();
  bar.ShowTips({L"late"});
  EXPECT_FALSE(DropShown());  // no text
  Type(L"l");
  // An empty suggestion list never opens the drop-down, even when focused with text.
  bar.ShowTips({});
  EXPECT_FALSE(DropShown());
  bar.ShowTips({L"late"});
  EXPECT_TRUE(DropShown());
}

TEST_F(SearchBoxTest, ClickingAnEntryTakesItsTextAndSearches) {
  Focus();
  Type(L"s");
  bar.ShowTips({L"s1", L"s2"});
  ASSERT_TRUE(DropShown());
  Sent();
  HWND drop = box->GetDropDown()->GetHWND();
  // A paint, then the timer with id 2000 the list waits for before it takes clicks. Posting the
  // timer directly skips the real wait.
  PostMessageW(drop, WM_PAINT, 0, 0);
  PostMessageW(drop, WM_TIMER, 2000, 0);  // the delay before the list takes clicks
  duitest::Drain();
  EXPECT_TRUE(IsWindowEnabled(drop));
  // The point lands on the second entry, as the expected text "s2" shows.
  duitest::PostClick(drop, 20, 1 + 24 + 12);
  duitest::Drain();
  EXPECT_EQ(box->GetText(), L"s2");
  // Picking an entry by click sends a search, unlike picking with the arrows.
  EXPECT_EQ(Sent(), (std::vector<std::wstring>{L"search_return:"}));
  EXPECT_FALSE(DropShown());
  // The suggestions were asked for while "s" was the query, so they open nothing after the pick.
  bar.ShowTips({L"s1", L"s2"});
  EXPECT_FALSE(DropShown()) << "a late answer for the query typed before the pick";
}

TEST_F(SearchBoxTest, ACaptionPressOutsideTheFocusedBoxTakesTheFocus) {
  struct Case {
    const char* name;
    POINT client;
    bool buttonDown;
    bool keepsFocus;
  } cases[] = {
      {"outside, pressed", {450, 100}, true, false},
      {"inside, pressed", {20, 10}, true, true},
      {"outside, released", {450, 100}, false, true},
  };
  // The cases show the box loses focus only for a press outside it while the left button is down.
  // A press inside, or one made with the button already released, keeps the focus.
  for (const Case& c : cases) {
    Focus();
    POINT screen = c.client;
    // OnMouseDown takes a screen point, so the case's client point is converted first.
    ClientToScreen(window->GetHWND(), &screen);
    win32::PressKeyForTest(VK_LBUTTON, c.buttonDown);
    bar.OnMouseDown(screen, &window->pm);
    // Released at once, so later cases and TearDown start with the button up.
    win32::PressKeyForTest(VK_LBUTTON, false);
    duitest::Drain();
    EXPECT_EQ(box->IsFocused(), c.keepsFocus) << c.name;
    // The native edit exists exactly when the box keeps the focus.
    EXPECT_EQ(box->GetNativeEdit() != nullptr, c.keepsFocus) << c.name;
    // Resets focus so the next case's Focus starts from an unfocused box.
    window->pm.SetFocus(nullptr);
    duitest::Drain();
  }
}

// A control of another window of the program taking the focus takes it from the box: from a
// window of its own, or from one laid in the box's window as the video panel is. The list hides
// and the focus stays with that control.
TEST_F(SearchBoxTest, AControlOfAnotherWindowTakesTheFocusFromTheBox) {
  const wchar_t kOther[] =
      L"<Window><VerticalLayout><Button name=\"btnThere\" text=\"那里 there\"/>"
      L"</VerticalLayout></Window>";
  // Runs twice: once for a popup window of its own, once for a child window of the box's window.
  for (const bool within : {false, true}) {
    SCOPED_TRACE(within ? "a window within the box's" : "a window of its own");
    duitest::LayoutWindow other(kOther);
    ASSERT_NE(other.Create(within ? window->GetHWND() : nullptr, L"other",
                           (within ? WS_CHILD : WS_POPUP) | WS_VISIBLE, 0, 0, 0, 120, 40),
              nullptr);
    // Focus asserts inside a helper; ASSERT_NO_FATAL_FAILURE makes such a failure stop this test
    // too.
    ASSERT_NO_FATAL_FAILURE(Focus());
    // Text mixing CJK, a space and Latin, checked below to survive the loss of focus unchanged.
    Type(L"晴天 s");
    bar.ShowTips({L"晴天 song"});
    ASSERT_TRUE(DropShown());
    DuiLib::CControlUI* there = other.Find(L"btnThere");
    there->SetFocus();
    duitest::Drain();
    EXPECT_FALSE(DropShown());
    EXPECT_FALSE(box->IsFocused());
    EXPECT_EQ(box->GetNativeEdit(), nullptr);
    EXPECT_EQ(box->GetText(), L"晴天 s");
    // Both the Win32 focus and the other window's own focused control move there.
    EXPECT_EQ(GetFocus(), other.GetHWND());
    EXPECT_EQ(other.pm.GetFocus(), there);
    // Clearing the text makes the next pass focus an empty box.
    box->SetText(L"");
  }
}

TEST_F(SearchBoxTest, TheBoxTakesItsWindowsWithIt) {
  Focus();
  HWND native = Native();
  HWND drop = box->GetDropDown()->GetHWND();
  auto* holder =
      static_cast<DuiLib::CContainerUI*>(window->Find(L"horSearchBar")->GetInterface(L"Container"));
  // Removing the box from its holder destroys both its native edit and its drop-down window.
  holder->Remove(box);
  duitest::Drain();
  EXPECT_FALSE(IsWindow(native));
  EXPECT_FALSE(IsWindow(drop));
}

}  // namespace
