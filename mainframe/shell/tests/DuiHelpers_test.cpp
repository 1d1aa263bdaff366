/*
 * Builds a headless window from a small layout, adds controls to its empty container and reads
 * their state only after draining the message queue, because positions and timers settle only once
 * messages run. Tests that need no window drive the helpers directly. They use hand-made mouse
 * events, fake window members or a version reader fed from a table, so each expected result
 * follows from its inputs alone.
 */
#include "DuiHelpers.h"

#include <gtest/gtest.h>

#include "DirectXVersion.h"
#include "DuiSmallControls.h"
#include "EBitmap.h"
#include "MgrPageBase.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Path.h"

using namespace DuiLib;

namespace {

class DuiHelpersTest : public duitest::HeadlessTest {};

// Puts a 20-pixel control above the empty container named panel, so anything placed in the panel
// sits 20 pixels below the window's top.
const wchar_t kPanel[] =
    L"<Window size=\"300,200\"><VerticalLayout><Control height=\"20\"/>"
    L"<Container name=\"panel\"/></VerticalLayout></Window>";

TEST_F(DuiHelpersTest, BuiltControlsFloatRelativeToTheirContainer) {
  duitest::LayoutWindow w(kPanel);
  ASSERT_NE(w.Open(300, 200), nullptr);
  duitest::Drain();
  auto* panel = w.Find<CContainerUI>(L"panel");
  // The rectangle is relative to the panel, not to the window.
  CButtonUI* button = AddTextButton(panel, L"btnText", RECT{10, 5, 70, 30}, L"确定");
  CTextUI* text = AddFloatText(panel, L"txt", RECT{100, 5, 200, 25}, L"t", 0xFF112233, 2);
  CSliderUI* slider = AddFloatSlider(panel, L"sld", RECT{0, 50, 100, 60}, 10, L"bk.png", L"fg.png",
                                     L"t.png", L"th.png", L"tp.png", SIZE{8, 8}, 40);
  CButtonUI* floating =
      AddFloatButton(panel, L"btnImg", RECT{0, 0, 10, 10}, L"n.png", L"h.png", L"p.png");
  CHorizontalLayoutUI* row = AddHorizontalLayout(panel, L"row", 24);
  duitest::Drain();
  ASSERT_TRUE(button && text && slider && floating && row);
  EXPECT_EQ(w.pm.FindControl(L"btnText"), button);
  EXPECT_EQ(button->GetPos().left, 10);
  // Top 5 within the panel plus the 20-pixel control above it gives 25. Left 10 stays 10 because
  // the panel starts at the window's left edge.
  EXPECT_EQ(button->GetPos().top, 25);
  // Font 1, the text colour and the hot image are what AddTextButton sets by itself; only
  // AddFloatText takes its font as an argument, here 2.
  EXPECT_EQ(button->GetFont(), 1);
  EXPECT_EQ(button->GetTextColor(), 0xFF83817Bu);
  EXPECT_STREQ(button->GetHotImage(),
               L"file='button_over.png' corner='4,2,4,2' fade='200' hsl='true'");
  EXPECT_EQ(text->GetPos().left, 100);
  EXPECT_EQ(text->GetFont(), 2);
  EXPECT_EQ(slider->GetValue(), 40);
  EXPECT_EQ(slider->GetMaxValue(), 100);
  // A floating button given no disabled image keeps an empty one.
  EXPECT_STREQ(floating->GetDisabledImage(), L"");
  EXPECT_EQ(row->GetFixedHeight(), 24);

  // Moves the button by its offsets from its current place: left 10 + 5 = 15, top 25 - 5 = 20.
  OffsetControl(button, 5, -5);
  duitest::Drain();
  EXPECT_EQ(button->GetPos().left, 15);
  EXPECT_EQ(button->GetPos().top, 20);
}

TEST(PressedStateTest, TracksOnlyWhileCapturedAndClicksOnlyInside) {
  const RECT rc{10, 10, 20, 20};
  TEventUI inside, outside;
  inside.ptMouse = POINT{15, 15};
  outside.ptMouse = POINT{30, 15};

  // Without the captured bit, neither call touches the state and a release reports no click.
  UINT state = 0;
  TrackPressedState(inside, rc, state);
  EXPECT_EQ(state, 0u);
  EXPECT_FALSE(ReleasePressedState(inside, rc, state));
  EXPECT_EQ(state, 0u);

  // While captured, moving inside adds the pushed bit and moving outside takes it away. Releasing
  // outside drops the capture but keeps hot, and reports no click.
  state = UISTATE_CAPTURED | UISTATE_HOT;
  TrackPressedState(inside, rc, state);
  EXPECT_EQ(state, UISTATE_CAPTURED | UISTATE_HOT | UISTATE_PUSHED);
  TrackPressedState(outside, rc, state);
  EXPECT_EQ(state, UISTATE_CAPTURED | UISTATE_HOT);
  EXPECT_FALSE(ReleasePressedState(outside, rc, state));
  EXPECT_EQ(state, UISTATE_HOT);

  // Releasing inside while captured and pushed reports a click and clears both bits.
  state = UISTATE_CAPTURED | UISTATE_PUSHED;
  EXPECT_TRUE(ReleasePressedState(inside, rc, state));
  EXPECT_EQ(state, 0u);
}

// Sizes follow BMP rules: rows are padded to four bytes and the data starts after the 14-byte file
// header and the 40-byte info header. For 3x2 at 24 bits, a row of 9 bytes pads to 12, giving 24
// bytes and a file of 78. For 5x2 at 8 bits, rows pad to 8 bytes, giving 16, and the 256-entry
// palette of 4 bytes each moves the data to 54 + 1024 = 1078.
TEST(EBitmapTest, HeadersAndBufferFollowSizeAndDepth) {
  struct Case {
    int w, h, bpp;
    DWORD size, offset, fileSize;
  } cases[] = {
      {640, 480, 32, 1228800, 54, 1228854}, {3, 2, 24, 24, 54, 78}, {5, 2, 8, 16, 1078, 1094}};
  for (const Case& c : cases) {
    e::Bitmap bmp;
    ASSERT_TRUE(bmp.Create(c.w, c.h, c.bpp, 0x7F));
    EXPECT_EQ(bmp.GetBufferSize(), c.size);
    EXPECT_EQ(bmp.GetInfoHeader().biSizeImage, c.size);
    // The file header is packed: copy its fields out before comparing by reference.
    EXPECT_EQ(DWORD{bmp.GetFileHeader().bfOffBits}, c.offset);
    EXPECT_EQ(DWORD{bmp.GetFileHeader().bfSize}, c.fileSize);
    EXPECT_EQ(WORD{bmp.GetFileHeader().bfType}, 0x4D42);
    EXPECT_EQ(bmp.GetInfoHeader().biXPelsPerMeter, 3780);
    // The fill value reaches the very last byte, padding included.
    EXPECT_EQ(bmp.GetBits()[c.size - 1], 0x7F);
  }
  // The same shape again refills the same buffer.
  e::Bitmap bmp;
  bmp.Create(4, 4, 32, 1);
  BYTE* first = bmp.GetBits();
  bmp.Create(4, 4, 32, 2);
  EXPECT_EQ(bmp.GetBits(), first);
  EXPECT_EQ(bmp.GetBits()[0], 2);
}

TEST_F(DuiHelpersTest, AFrameAnimationCyclesWhileVisibleAndHoldsWhileHidden) {
  duitest::LayoutWindow w(kPanel);
  ASSERT_NE(w.Open(300, 200), nullptr);
  auto* gif = new CControlGifUI;
  w.Find<CContainerUI>(L"panel")->Add(gif);
  std::vector<std::wstring> shown;
  // Three frames, 10 ms apart; the loop below expects them in order and then wrapping back to the
  // first.
  gif->SetFrameImages({L"1.png", L"2.png", L"3.png"}, 10);
  shown.push_back(gif->GetBkImage());
  w.onNotify = [](TNotifyUI&) {};
  EXPECT_TRUE(duitest::PumpUntil([&] {
    if (shown.back() != gif->GetBkImage()) shown.push_back(gif->GetBkImage());
    return shown.size() >= 5;
  }));
  EXPECT_EQ(shown, (std::vector<std::wstring>{L"1.png", L"2.png", L"3.png", L"1.png", L"2.png"}));

  // A hidden control keeps its current frame: 50 ms of messages later the picture has not moved.
  gif->SetVisible(false);
  const std::wstring held = gif->GetBkImage();
  duitest::PumpUntil([] { return false; }, 50);
  EXPECT_EQ(gif->GetBkImage(), held);

  // An empty list clears the picture and runs no timer.
  gif->SetVisible(true);
  gif->SetFrameImages({}, 10);
  EXPECT_STREQ(gif->GetBkImage(), L"");
  duitest::PumpUntil([] { return false; }, 50);
  EXPECT_STREQ(gif->GetBkImage(), L"");
}

TEST_F(DuiHelpersTest, TheSongListBackgroundReportsARightClick) {
  duitest::LayoutWindow w(kPanel);
  ASSERT_NE(w.Open(300, 200), nullptr);
  auto* bk = new CButtonSonglistBk;
  bk->SetName(L"songlistbk");
  w.Find<CContainerUI>(L"panel")->Add(bk);
  duitest::Drain();
  w.seen.clear();
  // A right-button press at 50,100 lands inside the panel, where the background was added. The
  // expected entry is the notification type and the sender's name.
  PostMessageW(w.GetHWND(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(50, 100));
  duitest::Drain();
  EXPECT_EQ(w.Seen(), std::vector<std::wstring>{L"songlistbk_rbtn:songlistbk"});
}

TEST_F(DuiHelpersTest, AMenuAtTheCursorKeepsTheLayoutSizeUnlessGivenOne) {
  const auto zip = testsupport::MakeTempDir() / "skin.zip";
  ASSERT_TRUE(duitest::MakeZip(zip, {{"menu_x.xml", R"(<Window size="90,40"><Menu>
      <MenuElement name="menuA" text="A"/></Menu></Window>)"}}));
  CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
  // A zero size keeps the 90x40 of the layout; 130x60 replaces it. Either way the window's left
  // edge is the cursor's x plus the offset 3.
  for (SIZE size : {SIZE{0, 0}, SIZE{130, 60}}) {
    CMenuWnd* menu = PopupMenuAtCursor(L"menu_x.xml", 3, 4, size);
    RECT rc;
    GetClientRect(menu->GetHWND(), &rc);
    EXPECT_EQ(rc.right, size.cx != 0 ? size.cx : 90);
    EXPECT_EQ(rc.bottom, size.cy != 0 ? size.cy : 40);
    POINT cursor;
    GetCursorPos(&cursor);
    GetWindowRect(menu->GetHWND(), &rc);
    EXPECT_EQ(rc.left, cursor.x + 3);
    HWND hwnd = menu->GetHWND();
    // Closing goes through the message queue, so the test pumps until the window is gone before
    // the next pass opens another.
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(duitest::PumpUntil([&] { return !IsWindow(hwnd); }));
  }
}

TEST(MgrPageBaseTest, ReadsTheWindowsMembersThroughTheirAddresses) {
  struct Window {
    HWND hwnd = nullptr;
    VideoSource* source = nullptr;
  } window;
  // The manager keeps the addresses, not the values. Later changes to the window's members, and a
  // return to null, show up in the next read. The fake handle and source are only compared, never
  // used.
  CMgrPageBase manager(&window.hwnd, &window.source);
  EXPECT_EQ(manager.GetPaintManager(), nullptr);
  EXPECT_EQ(manager.GetVideoSource(), nullptr);
  window.hwnd = reinterpret_cast<HWND>(0x1234);
  window.source = reinterpret_cast<VideoSource*>(0x5678);
  EXPECT_EQ(manager.GetOwnerWindow(), window.hwnd);
  EXPECT_EQ(manager.GetVideoSource(), window.source);
  window.source = nullptr;
  EXPECT_EQ(manager.GetVideoSource(), nullptr);
  CPaintManagerUI pm;
  manager.SetPaintManager(&pm);
  EXPECT_EQ(manager.GetPaintManager(), &pm);
}

TEST(DirectXVersionTest, TheLastPassingLibraryNamesTheRelease) {
  using Files = std::map<std::wstring, ULONGLONG>;
  auto v = [](ULONGLONG w, ULONGLONG x, ULONGLONG y, ULONGLONG z) {
    return (w << 48) | (x << 32) | (y << 16) | z;
  };
  struct Case {
    Files files;
    int major, minor;
    wchar_t letter;
  } cases[] = {
      {{}, 0, 0, L' '},
      {{{L"d3d11.dll", 1}}, 11, 0, L' '},
      {{{L"ddraw.dll", v(4, 7, 0, 700)}, {L"dinput.dll", v(4, 7, 0, 716)}}, 7, 0, L'a'},
      {{{L"ddraw.dll", v(4, 6, 0, 317)}}, 5, 0, L' '},
      {{{L"ddraw.dll", v(5, 1, 2258, 400)}}, 8, 0, L' '},
      // A major part 5 file below its own threshold passes only the one-form steps.
      {{{L"ddraw.dll", v(5, 1, 2258, 399)}}, 7, 0, L' '},
      {{{L"d3d8.dll", v(4, 8, 1, 901)}, {L"mpg2splt.ax", v(6, 3, 1, 885)}}, 8, 1, L'b'},
      {{{L"dpnet.dll", v(6, 0, 0, 0)}}, 0, 0, L' '},
  };
  for (const Case& c : cases) {
    FileVersionReader reader = [&](const std::wstring& path, ULONGLONG& version) {
      // The reader answers by file name alone, whatever folder the probe asks in, and reports
      // absent files as unreadable.
      auto it = c.files.find(path.substr(path.rfind(L'/') + 1));
      if (it == c.files.end()) return false;
      version = it->second;
      return true;
    };
    int major = 99, minor = 99;
    wchar_t letter = L'?';
    EXPECT_EQ(ProbeDirectXVersion(L"/sys32", reader, &major, &minor, &letter), S_OK);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
    EXPECT_EQ(letter, c.letter);
  }
  // Here there are no such libraries at all.
  int major = 9, minor = 9;
  wchar_t letter = L'x';
  EXPECT_EQ(GetDirectXVersion(&major, &minor, &letter), S_OK);
  EXPECT_EQ(major, 0);
  EXPECT_EQ(minor, 0);
  EXPECT_EQ(letter, L' ');
}

}  // namespace
