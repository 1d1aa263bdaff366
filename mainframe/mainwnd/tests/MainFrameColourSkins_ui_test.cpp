// The colour skins on the real main window, as the display shows it: every control in the
// chosen skin's accent and none in another skin's, whether the skin was stored at start or is
// chosen with the pointer while the program runs; the song list keeps its own ground.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "SongList.h"
#include "skin/SkinColours.h"

// Last: the X headers define short macro names.
#include "MainWindowOnDisplay.h"

namespace {

// A shade of a skin's accent as a user would spot it: the fills, not the pale tints, which sit
// too close to the greys and the skins' backgrounds to tell apart.
struct Accent {
  int skin;
  uint32_t rgb;
};

std::vector<Accent> AccentsOf(int skin) {
  std::vector<Accent> out;
  for (skin::Shade shade :
       {skin::Shade::kAccent, skin::Shade::kHot, skin::Shade::kDark, skin::Shade::kLight})
    out.push_back({skin, skin::AccentShade(skin, shade) & 0xFFFFFF});
  return out;
}

using Shot = testsupport::WindowShot;

class Frame : public CMainFrameWnd {
 public:
  using CMainFrameWnd::m_mgrSkinSwitch;
};

class ColourSkinTest : public MainWindowOnDisplayTest<Frame> {
 protected:
  static constexpr int kWidth = 1000, kHeight = 700;

  void SetUp() override {
    MainWindowOnDisplayTest::SetUp();
    UseShippedEffects();
  }
  void TearDown() override {
    MainWindowOnDisplayTest::TearDown();
    UseShippedEffects(false);
  }

  POINT ScreenPoint(DuiLib::CControlUI* control) {
    frame_->GetPaintManager().UpdateLayout();
    const RECT rc = control->GetPos();
    POINT at{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    ClientToScreen(frame_->GetHWND(), &at);
    return at;
  }
  void Click(DuiLib::CControlUI* control) {
    const POINT at = ScreenPoint(control);
    pointer_.MoveTo(at.x, at.y);
    pointer_.Button(1, true);
    pointer_.Button(1, false);
  }

  // The main window built with that skin stored, showing the beauty page with its first preset
  // chosen (as at a first start) and the song lists: the selected tabs, the options and the play
  // bar's buttons.
  void Open(int skin) {
    SetAppSetting(L"INDEX_SKINID", std::to_wstring(skin).c_str());
    MainWindowOnDisplayTest::Open();
    for (const wchar_t* name : {L"opVideoFeature", L"opMySongList"}) {
      auto* option = dynamic_cast<DuiLib::COptionUI*>(Find(name));
      ASSERT_NE(option, nullptr) << win32::ToUtf8(name);
      option->Selected(true);
    }
    duitest::Drain();
    auto* pages = dynamic_cast<DuiLib::CTabLayoutUI*>(Find(L"tab_effect"));
    ASSERT_NE(pages, nullptr);
    // Clicked again while the page does not show: the window manager may still be placing the
    // window when the first click comes.
    ASSERT_TRUE(duitest::PumpUntil([&] {
      if (pages->GetCurSel() == 2) return true;
      Click(Find(L"beautify_effect"));
      return duitest::PumpUntil([&] { return pages->GetCurSel() == 2; }, 1000);
    }));
    // Away from the tabs, so that none shows hot.
    const POINT aside = ScreenPoint(Find(L"btnHazeRemove"));
    pointer_.MoveTo(aside.x + 200, aside.y);
    duitest::Drain();
  }

  // Opens the skin chooser with the pointer; where the display shows it, in the main window's
  // client area.
  RECT OpenChooser() {
    Click(Find(L"btnReplaceSkin"));
    CWndReplaceSkin* chooser = nullptr;
    EXPECT_TRUE(duitest::PumpUntil([&] {
      chooser = frame_->m_mgrSkinSwitch.GetChooser().GetWindow();
      return chooser != nullptr && IsWindowVisible(chooser->GetHWND());
    }));
    if (chooser == nullptr) return RECT{};
    testsupport::ScreenPixels screen;
    EXPECT_TRUE(screen.WaitViewable(chooser->GetHWND()));
    const POINT at = OnScreen(chooser->GetHWND()), main = OnScreen(frame_->GetHWND());
    return RECT{at.x - main.x, at.y - main.y, at.x - main.x + CWndReplaceSkin::kWidth,
                at.y - main.y + CWndReplaceSkin::kHeight};
  }
  // Where the display shows a window's top-left corner.
  static POINT OnScreen(HWND window) {
    int x = 0, y = 0;
    if (Display* d = XOpenDisplay(nullptr)) {
      ::Window child;
      XTranslateCoordinates(d, win32::GetX11Window(window), DefaultRootWindow(d), 0, 0, &x, &y,
                            &child);
      XCloseDisplay(d);
    }
    return POINT{x, y};
  }
  // The pointer over a choice of the open chooser: two rows of three.
  void PointAtChoice(const RECT& chooser, int skin) {
    const POINT main = OnScreen(frame_->GetHWND());
    pointer_.MoveTo(main.x + chooser.left + (skin % 3) * 72 + 3 + 35,
                    main.y + chooser.top + (skin / 3) * 42 + 11 + 20);
  }

  // What is wrong with the window as shown in that skin: controls that should show its accent
  // and do not, and other skins' accents anywhere but in `skip`. Empty when all is well.
  std::string Faults(int skin, const RECT& skip = RECT{}) {
    const Shot shot(frame_->GetHWND(), kWidth, kHeight);
    std::string faults;
    // Chosen: "只搜伴奏" and the selected effect tab in the accent; the play bar's
    // lyric-on-video button (under its glyph's backdrop) and the selected list tab darker.
    const struct {
      const wchar_t* control;
      skin::Shade shade;
      int least;
    } own[] = {{L"btnOnlyMelody", skin::Shade::kAccent, 400},
               {L"beautify_effect", skin::Shade::kAccent, 400},
               {L"btnInnerLyric", skin::Shade::kDark, 100},
               {L"opMySongList", skin::Shade::kDark, 1000}};
    // The strip of the list's buttons, beside them, in the skin's own colour: the nearest to its
    // commonest colour of the skins' colours.
    if (DuiLib::CControlUI* page = Find(L"verSongList1")) {
      const RECT added = Find(L"btnAddSong")->GetPos();
      const int top = page->GetPos().top;
      const uint32_t strip =
          shot.Commonest(RECT{added.right + 4, top + 2, added.right + 150, top + 28});
      const auto distance = [strip](int n) {
        int d = 0;
        for (int shift : {16, 8, 0})
          d += std::abs(static_cast<int>((strip >> shift) & 0xFF) -
                        static_cast<int>((skin::kTitleColours[n] >> shift) & 0xFF));
        return d;
      };
      int nearest = 0;
      for (int n = 1; n < skin::kSkinCount; ++n)
        if (distance(n) < distance(nearest)) nearest = n;
      if (nearest != skin)
        faults += "the list's button strip shows skin " + std::to_string(nearest) + "'s colour; ";
    }
    for (const auto& o : own) {
      DuiLib::CControlUI* control = Find(o.control);
      const int n = control != nullptr
                        ? shot.Count(control->GetPos(), skin::AccentShade(skin, o.shade) & 0xFFFFFF)
                        : 0;
      if (n < o.least)
        faults += win32::ToUtf8(o.control) + " shows " + std::to_string(n) + " accent pixels; ";
    }
    for (int other = 0; other < skin::kSkinCount; ++other) {
      if (other == skin) continue;
      for (const Accent& a : AccentsOf(other)) {
        const int n = shot.Count(shot.All(), a.rgb) - shot.Count(skip, a.rgb);
        if (n > 12)
          faults += std::to_string(n) + " pixels in skin " + std::to_string(other) + "'s " +
                    std::to_string(a.rgb) + "; ";
      }
    }
    return faults;
  }
  // Waits until the display shows the window rightly in that skin; what was wrong otherwise.
  std::string WaitForSkin(int skin, const RECT& skip = RECT{}) {
    std::string faults;
    duitest::PumpUntil([&] { return (faults = Faults(skin, skip)).empty(); });
    return faults;
  }
};

TEST_F(ColourSkinTest, EachSkinStoredAtStartPaintsEveryControlInItsOwnAccent) {
  for (int skin = 0; skin < skin::kSkinCount; ++skin) {
    SCOPED_TRACE("skin " + std::to_string(skin));
    Open(skin);
    EXPECT_EQ(WaitForSkin(skin), "");
    Close();
  }
}

// The skin button opens the chooser; the pointer over a choice shows that skin, a click keeps
// it: the running window's colours follow at once.
TEST_F(ColourSkinTest, ASkinChosenWithThePointerRecoloursTheRunningWindow) {
  Open(3);
  ASSERT_EQ(WaitForSkin(3), "");
  // The chooser shows every skin's colour: only the window around it counts.
  const RECT skip = OpenChooser();
  PointAtChoice(skip, 2);
  EXPECT_EQ(WaitForSkin(2, skip), "") << "previewed";
  EXPECT_EQ(GetAppSettingInt(L"INDEX_SKINID", L"-1"), 3) << "a preview keeps nothing";
  pointer_.Button(1, true);
  pointer_.Button(1, false);
  EXPECT_TRUE(duitest::PumpUntil([] { return GetAppSettingInt(L"INDEX_SKINID", L"-1") == 2; }));
  EXPECT_EQ(WaitForSkin(2, skip), "") << "chosen";
}

// A song list scrolled to its end, then a skin shown with the pointer over its choice: the list
// is painted whole, with no strip of the window's background beside its rows or under them.
TEST_F(ColourSkinTest, AScrolledSongListKeepsItsGroundInASkinShownMeanwhile) {
  Open(3);
  std::vector<std::wstring> files;
  for (int i = 0; i < 30; ++i)
    files.push_back(L"邓紫棋 - 光年之外 " + std::to_wstring(i) + L".mp3");
  MakeList(files);
  auto* list = static_cast<DuiLib::CSongList*>(Find(L"listSongList"));
  const POINT middle = ScreenPoint(list);
  pointer_.MoveTo(middle.x, middle.y);
  for (int turn = 0; turn < 40 && list->GetScrollPos().cy < list->GetScrollRange().cy; ++turn) {
    pointer_.Button(5, true);
    pointer_.Button(5, false);
    ASSERT_TRUE(duitest::PumpUntil([&] { return list->GetWheelTotal() != 0; }));
    ASSERT_TRUE(duitest::PumpUntil([&] { return list->GetWheelTotal() == 0; }));
  }
  ASSERT_GT(list->GetScrollPos().cy, 0);
  ASSERT_EQ(list->GetScrollPos().cy, list->GetScrollRange().cy) << "scrolled to the last song";

  const RECT skip = OpenChooser();
  PointAtChoice(skip, 2);
  EXPECT_EQ(WaitForSkin(2, skip), "");
  // The window's background: the skin's colour fading to white from top to bottom.
  const uint32_t title = skin::kTitleColours[2];
  std::vector<uint32_t> ground;
  for (int step = 0; step <= 60; ++step)
    ground.push_back(skin::Mix(title, 0xFFFFFFFF, step / 100.0));
  const RECT area = list->GetPos();
  const Shot shot(frame_->GetHWND(), kWidth, kHeight);
  int shown = 0;
  for (uint32_t c : ground) shown += shot.Count(area, c & 0xFFFFFF);
  EXPECT_EQ(shown, 0) << "pixels of the window's background in the song list";
}

}  // namespace
