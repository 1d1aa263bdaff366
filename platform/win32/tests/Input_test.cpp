/*
 * Checks how the Win32 layer reports held keys, loads and draws its built-in cursors, tracks the
 * current cursor, and answers WM_SETCURSOR by default. Keys are pressed and released through test
 * hooks and read back with the key-state calls. Cursors are drawn into a 32-bit bitmap so their
 * pixels can be counted. The last test hooks the shared recorder window procedure so a parent can
 * claim WM_SETCURSOR before its child's default handling runs.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "WindowTestSupport.h"
#include "win32/Gdi.h"
#include "win32/Input.h"

namespace {

using InputTest = wintest::HeadlessTest;

TEST_F(InputTest, HeldKeysReadAsDownUntilReleased) {
  // Covers both mouse buttons, a plain key, a modifier and a letter; a held key reads negative
  // (high bit set) from both state calls.
  for (int vk : {VK_LBUTTON, VK_RBUTTON, VK_ESCAPE, VK_CONTROL, int{'A'}}) {
    EXPECT_EQ(GetAsyncKeyState(vk), 0) << vk;
    win32::PressKeyForTest(vk, true);
    EXPECT_LT(GetAsyncKeyState(vk), 0) << vk;
    EXPECT_LT(GetKeyState(vk), 0) << vk;
    // The probe is never the pressed key: 'B' when 'A' is held, 'A' otherwise.
    EXPECT_EQ(GetAsyncKeyState(vk == 'A' ? 'B' : 'A'), 0) << vk;
    win32::PressKeyForTest(vk, false);
    EXPECT_EQ(GetAsyncKeyState(vk), 0) << vk;
  }
  win32::PressKeyForTest(VK_SHIFT, true);
  win32::PressKeyForTest(VK_MENU, true);
  // One call lifts every held key, so both modifiers read as up afterwards.
  win32::ReleaseAllKeysForTest();
  EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
  EXPECT_EQ(GetKeyState(VK_MENU), 0);
  // Codes outside the key range read as up rather than failing.
  EXPECT_EQ(GetAsyncKeyState(0), 0);
  EXPECT_EQ(GetAsyncKeyState(0x1234), 0);
}

const LPCWSTR kCursors[] = {IDC_ARROW,    IDC_HAND,     IDC_IBEAM,  IDC_WAIT,  IDC_SIZEALL,
                            IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZEWE, IDC_SIZENS};

// Draws a cursor on grey and counts the black, white and other pixels it left.
void Census(HCURSOR cursor, int& black, int& white, int& other) {
  BITMAPINFO bi{};
  // Width 32 and height -32 make the rows run top-down, one plane, 32 bits per pixel,
  // uncompressed, so each pixel is 4 bytes: blue, green, red, then padding.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 32, -32, 1, 32, 0, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT all{0, 0, 32, 32};
  HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
  FillRect(dc, &all, grey);
  ASSERT_TRUE(DrawIcon(dc, 0, 0, cursor));
  black = white = other = 0;
  const BYTE* p = static_cast<const BYTE*>(bits);
  for (int i = 0; i < 32 * 32; ++i, p += 4) {
    // The untouched grey background has 128 in its blue byte, so it falls through uncounted.
    if (p[0] == 0 && p[1] == 0 && p[2] == 0)
      ++black;
    else if (p[0] == 255 && p[1] == 255 && p[2] == 255)
      ++white;
    else if (p[0] != 128)
      ++other;
  }
  // The old bitmap goes back in before the DC and bitmap are deleted, so the bitmap is not still
  // selected when freed.
  SelectObject(dc, old);
  DeleteObject(grey);
  DeleteDC(dc);
  DeleteObject(bmp);
}

TEST_F(InputTest, BuiltInCursorsAreSharedOutlinedPictures) {
  std::set<HCURSOR> seen;
  for (LPCWSTR name : kCursors) {
    HCURSOR c = LoadCursorW(nullptr, name);
    ASSERT_NE(c, nullptr);
    // A second load returns the same handle, so built-in cursors are shared.
    EXPECT_EQ(LoadCursorW(nullptr, name), c);
    seen.insert(c);
    int black, white, other;
    Census(c, black, white, other);
    // More than 8 black and more than 8 white pixels, with nothing else, means a two-colour
    // outlined picture.
    EXPECT_GT(black, 8) << reinterpret_cast<ULONG_PTR>(name);
    EXPECT_GT(white, 8) << reinterpret_cast<ULONG_PTR>(name);
    EXPECT_EQ(other, 0) << reinterpret_cast<ULONG_PTR>(name);
    // After DestroyIcon the same handle still draws.
    DestroyIcon(c);  // a shared cursor outlives it
    Census(c, black, white, other);
    EXPECT_GT(black, 8);
  }
  // Every name in kCursors gave a different handle.
  EXPECT_EQ(seen.size(), std::size(kCursors));
  // A numeric id outside kCursors loads nothing.
  EXPECT_EQ(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(32515))),
            nullptr);
  // Any module other than null has no built-in cursors.
  HINSTANCE someModule = reinterpret_cast<HINSTANCE>(&seen);
  EXPECT_EQ(LoadCursorW(someModule, IDC_ARROW), nullptr);
}

TEST_F(InputTest, SetCursorKeepsTheCurrentOneAndGivesTheOneBefore) {
  HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  // Sets a known cursor first so the value SetCursor returns can be checked.
  SetCursor(arrow);
  EXPECT_EQ(SetCursor(hand), arrow);
  EXPECT_EQ(GetCursor(), hand);
  EXPECT_EQ(SetCursor(nullptr), hand);
  EXPECT_EQ(GetCursor(), nullptr);
  // Something that is no cursor changes nothing.
  HBRUSH brush = CreateSolidBrush(0);
  // A brush handle is rejected: null comes back and the current cursor stays null.
  EXPECT_EQ(SetCursor(reinterpret_cast<HCURSOR>(brush)), nullptr);
  EXPECT_EQ(GetCursor(), nullptr);
  DeleteObject(brush);
  // Leaves the arrow current for later tests.
  SetCursor(arrow);
}

// A window class with its own cursor, drawn by the test recorder.
const wchar_t* CursorClass(LPCWSTR cursor, const wchar_t* name) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &wintest::Recorder::Proc;
  // The class cursor is what default WM_SETCURSOR handling shows over the client area.
  wc.hCursor = LoadCursorW(nullptr, cursor);
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
  return name;
}

TEST_F(InputTest, TheDefaultAnswerToSetCursorShowsTheClassCursor) {
  HWND parent = CreateWindowExW(0, wintest::RecorderClass(), L"", WS_POPUP, 0, 0, 200, 100, nullptr,
                                nullptr, nullptr, nullptr);
  HWND child = CreateWindowExW(0, CursorClass(IDC_IBEAM, L"VelnorIBeam"), L"", WS_CHILD, 0, 0, 50,
                               20, parent, nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW), ibeam = LoadCursorW(nullptr, IDC_IBEAM);
  bool parentDecides = false;
  // Only the parent's WM_SETCURSOR is claimed, and only when parentDecides is set; returning false
  // leaves every other message to default handling.
  wintest::Recorder::Instance().hook = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT& r) {
    if (hwnd != parent || msg != WM_SETCURSOR || !parentDecides) return false;
    r = TRUE;
    return true;
  };
  // The child shows its I-beam and answers TRUE in its client area. On the caption it answers
  // FALSE and the arrow stays. Once the parent answers TRUE, the child's default handling stops
  // and the arrow stays, so the parent is asked first.
  const struct {
    bool parentDecides;
    WORD hit;
    LRESULT answer;
    HCURSOR shown;
  } cases[] = {
      {false, HTCLIENT, TRUE, ibeam},
      {false, HTCAPTION, FALSE, arrow},
      {true, HTCLIENT, TRUE, arrow},
  };
  for (const auto& c : cases) {
    // Resetting the cursor makes each case show only what its own message changed.
    SetCursor(arrow);
    parentDecides = c.parentDecides;
    EXPECT_EQ(SendMessageW(child, WM_SETCURSOR, reinterpret_cast<WPARAM>(child),
                           MAKELPARAM(c.hit, WM_MOUSEMOVE)),
              c.answer);
    EXPECT_EQ(GetCursor(), c.shown);
  }
  // The hook captures locals by reference, so it is cleared before they go out of scope.
  wintest::Recorder::Instance().hook = nullptr;
  DestroyWindow(parent);
}

}  // namespace
