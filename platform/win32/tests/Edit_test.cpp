// The system's "Edit" class: keys and text become the window text within the limit and the
// styles, each change tells the parent, and painting follows the parent's colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "win32/Edit.h"
#include "win32/Gdi.h"
#include "win32/Input.h"

using wintest::Recorder;
using wintest::RecorderClass;

namespace {

// The control id, given as the menu handle at creation and again through GWLP_ID; Notices expects
// it in the low word of every WM_COMMAND from the edit.
constexpr int kEditId = 7;

// Gives each test a visible popup parent of the recorder's class, so every message the parent
// receives can be read back in order through Recorder::Instance().Take().
class EditTest : public wintest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    parent_ = CreateWindowExW(0, RecorderClass(), L"p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100,
                              nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
  }
  void TearDown() override {
    // Drops any hook a test set, such as the painting test's lambda that captures its locals by
    // reference, before those locals are gone.
    Recorder::Instance().hook = nullptr;
    if (IsWindow(parent_)) DestroyWindow(parent_);
  }

  // Makes a child edit of parent_ with ES_AUTOHSCROLL plus the given style, then drains the
  // recorder so the messages of creation are not counted as notices later.
  HWND MakeEdit(DWORD style = 0, const wchar_t* text = L"") {
    HWND edit =
        CreateWindowExW(0, L"EDIT", text, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | style, 10, 10,
                        200, 24, parent_, reinterpret_cast<HMENU>(kEditId), nullptr, nullptr);
    SetWindowLongPtrW(edit, GWLP_ID, kEditId);
    Recorder::Instance().Take();
    return edit;
  }
  // Sizes the string for the length plus the terminator, then trims it to the count GetWindowTextW
  // returns, so no trailing null stays in the result.
  static std::wstring Text(HWND edit) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
    return text;
  }
  // The edit notifications the parent received, in order.
  std::vector<WORD> Notices(HWND edit) {
    // Take empties the record, so each call sees only what arrived since the last one; a message
    // counts when it is WM_COMMAND to the parent with this edit in lParam, its code taken from the
    // high word.
    std::vector<WORD> codes;
    for (const wintest::Seen& s : Recorder::Instance().Take())
      if (s.hwnd == parent_ && s.msg == WM_COMMAND && reinterpret_cast<HWND>(s.lParam) == edit) {
        EXPECT_EQ(LOWORD(s.wParam), kEditId);
        codes.push_back(HIWORD(s.wParam));
      }
    return codes;
  }

  HWND parent_ = nullptr;
};

struct Input {
  UINT msg;
  WPARAM code;
};
Input Char(wchar_t c) { return {WM_CHAR, static_cast<WPARAM>(c)}; }
Input Key(WPARAM vk) { return {WM_KEYDOWN, vk}; }

TEST_F(EditTest, KeysEditTheTextWithinTheLimitAndTheStyle) {
  struct Case {
    const char* name;
    const wchar_t* start;
    DWORD style;
    int limit;  // 0: none
    std::vector<Input> input;
    const wchar_t* expected;
  } cases[] = {
      {"typing appends", L"", 0, 0, {Char(L'a'), Char(L'中'), Char(L'b')}, L"a中b"},
      {"the limit cuts", L"", 0, 3, {Char('a'), Char('b'), Char('c'), Char('d')}, L"abc"},
      {"digits only", L"", ES_NUMBER, 0, {Char('1'), Char('x'), Char('2')}, L"12"},
      {"control characters are not text", L"a", 0, 0, {Char(0x1B), Char(VK_RETURN)}, L"a"},
      {"backspace at the end", L"abc", 0, 0, {Key(VK_END), Char(VK_BACK)}, L"ab"},
      {"backspace at the start does nothing", L"abc", 0, 0, {Key(VK_HOME), Char(VK_BACK)}, L"abc"},
      {"delete at the start", L"abc", 0, 0, {Key(VK_HOME), Key(VK_DELETE)}, L"bc"},
      {"insert in the middle", L"ac", 0, 0, {Key(VK_END), Key(VK_LEFT), Char('b')}, L"abc"},
      {"read-only keeps its text", L"abc", ES_READONLY, 0, {Char('x'), Char(VK_BACK)}, L"abc"},
  };
  // Each case gets a fresh edit with its start text and style, a limit only when above zero, then
  // its input in order; with limit 3, typing a, b, c, d leaves "abc" because the fourth character
  // does not fit.
  for (const Case& c : cases) {
    HWND edit = MakeEdit(c.style, c.start);
    if (c.limit > 0) SendMessageW(edit, EM_LIMITTEXT, static_cast<WPARAM>(c.limit), 0);
    for (const Input& in : c.input) SendMessageW(edit, in.msg, in.code, 1);
    EXPECT_EQ(Text(edit), c.expected) << c.name;
    DestroyWindow(edit);
  }
}

TEST_F(EditTest, EveryChangeTellsTheParentUpdateThenChange) {
  HWND edit = MakeEdit();
  SendMessageW(edit, WM_CHAR, 'a', 1);
  EXPECT_EQ(Notices(edit), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
  EXPECT_TRUE(SendMessageW(edit, EM_GETMODIFY, 0, 0));

  // Keys that change nothing say nothing.
  SendMessageW(edit, WM_KEYDOWN, VK_LEFT, 1);
  SendMessageW(edit, WM_CHAR, VK_BACK, 1);  // caret at the start
  EXPECT_TRUE(Notices(edit).empty());

  // Setting the text is a change too, and leaves the edit unmodified.
  SetWindowTextW(edit, L"hello");
  // Setting the text notifies in the same order as typing but clears the modify flag that the
  // typed 'a' set.
  EXPECT_EQ(Notices(edit), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
  EXPECT_FALSE(SendMessageW(edit, EM_GETMODIFY, 0, 0));
  EXPECT_EQ(GetWindowTextLengthW(edit), 5);
}

// "hello" with 1..3 selected covers "el", so 'E' replaces both and leaves the four characters
// "hElo" that the clamping checks below measure against.
TEST_F(EditTest, SelectionIsReplacedByTheNextCharacter) {
  HWND edit = MakeEdit(0, L"hello");
  SendMessageW(edit, EM_SETSEL, 1, 3);
  DWORD from = 0, to = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 1u);
  EXPECT_EQ(to, 3u);
  SendMessageW(edit, WM_CHAR, 'E', 1);
  EXPECT_EQ(Text(edit), L"hElo");

  // To the end of the text, beyond it clamped; -1 as the start drops the selection.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(to, 4u);
  SendMessageW(edit, EM_SETSEL, 2, 99);
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(to, 4u);
  // A start of -1 drops the selection without deleting anything, and the following '!' lands after
  // position 4, so "hElo" becomes "hElo!".
  SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(-1), 0);
  SendMessageW(edit, WM_CHAR, '!', 1);
  EXPECT_EQ(Text(edit), L"hElo!");

  // Ctrl+A, then Shift with an arrow shrinks the selection from its end.
  win32::PressKeyForTest(VK_CONTROL, true);
  SendMessageW(edit, WM_KEYDOWN, 'A', 1);
  win32::PressKeyForTest(VK_CONTROL, false);
  win32::PressKeyForTest(VK_SHIFT, true);
  SendMessageW(edit, WM_KEYDOWN, VK_LEFT, 1);
  win32::PressKeyForTest(VK_SHIFT, false);
  SendMessageW(edit, WM_CHAR, '?', 1);
  EXPECT_EQ(Text(edit), L"?!");
}

TEST_F(EditTest, PaintingUsesTheParentsBrushOrShowsThePictureUnderIt) {
  // The parent paints itself red; its answer to the colour question decides the background.
  HDC dc = GetDC(parent_);
  RECT all{0, 0, 300, 100};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &all, red);
  ReleaseDC(parent_, dc);
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  HBRUSH answer = nullptr;
  // Answers WM_CTLCOLOREDIT by setting blue text on the device context in wParam and returning
  // answer; a null answer leaves the parent's red showing, the green brush fills the edit green.
  Recorder::Instance().hook = [&](HWND, UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
    if (msg != WM_CTLCOLOREDIT) return false;
    SetTextColor(reinterpret_cast<HDC>(wp), RGB(0, 0, 255));
    result = reinterpret_cast<LRESULT>(answer);
    return true;
  };
  HWND edit = MakeEdit(0, L"");
  // Reads the edit's pixels into px, four bytes each, w to a row, blue first, and rebuilds a
  // COLORREF; x 150, y 12 lies inside the 200 by 24 edit.
  auto pixel = [&](int x, int y) {
    std::vector<BYTE> px;
    int w = 0, h = 0;
    EXPECT_TRUE(win32::ReadWindowPixels(edit, px, w, h));
    const BYTE* p = &px[(static_cast<size_t>(y) * w + x) * 4];
    return RGB(p[2], p[1], p[0]);
  };
  InvalidateRect(edit, nullptr, TRUE);
  UpdateWindow(edit);
  EXPECT_EQ(pixel(150, 12), RGB(255, 0, 0));

  answer = green;
  SetWindowTextW(edit, L"WWWW");
  UpdateWindow(edit);
  EXPECT_EQ(pixel(150, 12), RGB(0, 255, 0));
  // Looks over the left 60 by 24 pixels for blue above 150 with green below 150, which neither the
  // red nor the green background gives, so a hit shows text drawn in the hook's colour.
  bool textInItsColour = false;
  for (int x = 0; x < 60 && !textInItsColour; ++x)
    for (int y = 0; y < 24 && !textInItsColour; ++y) {
      const COLORREF c = pixel(x, y);
      textInItsColour = GetBValue(c) > 150 && GetGValue(c) < 150;
    }
  EXPECT_TRUE(textInItsColour);
  DeleteObject(red);
  DeleteObject(green);
}

}  // namespace
