// The colour skins on the real main window, as the display shows it: every control in the
// chosen skin's accent and none in another skin's, whether the skin was stored at start or is
// chosen with the pointer while the program runs.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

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

bool Near(uint32_t a, uint32_t b) {
  for (int shift : {16, 8, 0})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 3)
      return false;
  return true;
}

// What the display shows of a window's client area, row by row.
class Shot {
 public:
  Shot(HWND window, int w, int h) : w_(w), h_(h), pixels_(static_cast<size_t>(w) * h, 0) {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return;
    ::Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(d, win32::GetX11Window(window), DefaultRootWindow(d), 0, 0, &x, &y,
                          &child);
    if (XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w),
                                  static_cast<unsigned>(h), AllPlanes, ZPixmap)) {
      for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
          pixels_[static_cast<size_t>(row) * w + col] = XGetPixel(image, col, row) & 0xFFFFFF;
      XDestroyImage(image);
    }
    XCloseDisplay(d);
  }
  // Pixels of the rectangle near the colour.
  int Count(const RECT& r, uint32_t rgb) const {
    int n = 0;
    for (int y = std::max<int>(0, r.top); y < std::min<int>(h_, r.bottom); ++y)
      for (int x = std::max<int>(0, r.left); x < std::min<int>(w_, r.right); ++x)
        n += Near(pixels_[static_cast<size_t>(y) * w_ + x], rgb) ? 1 : 0;
    return n;
  }
  RECT All() const { return RECT{0, 0, w_, h_}; }

 private:
  int w_, h_;
  std::vector<uint32_t> pixels_;
};

class Frame : public CMainFrameWnd {
 public:
  using CMainFrameWnd::m_mgrSkinSwitch;
};

class ColourSkinTest : public MainWindowOnDisplayTest<Frame> {
 protected:
  static constexpr int kWidth = 1000, kHeight = 700;

  // The main window built with that skin stored, showing the effects with the first one
  // chosen and the song lists: the selected tabs, the options and the play bar's buttons.
  void Open(int skin) {
    SetAppSetting(L"INDEX_SKINID", std::to_wstring(skin).c_str());
    MainWindowOnDisplayTest::Open();
    for (const wchar_t* name : {L"opVideoFeature", L"decoration_effect", L"opMySongList"}) {
      auto* option = dynamic_cast<DuiLib::COptionUI*>(Find(name));
      ASSERT_NE(option, nullptr) << win32::ToUtf8(name);
      option->Selected(true);
    }
    duitest::Drain();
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
               {L"decoration_effect", skin::Shade::kAccent, 400},
               {L"btnInnerLyric", skin::Shade::kDark, 100},
               {L"opMySongList", skin::Shade::kDark, 1000}};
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
  const auto screenPoint = [&](DuiLib::CControlUI* control) {
    const RECT rc = control->GetPos();
    POINT at{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    ClientToScreen(frame_->GetHWND(), &at);
    return at;
  };
  const POINT button = screenPoint(Find(L"btnReplaceSkin"));
  pointer_.MoveTo(button.x, button.y);
  pointer_.Button(1, true);
  pointer_.Button(1, false);
  CWndReplaceSkin* chooser = nullptr;
  ASSERT_TRUE(duitest::PumpUntil([&] {
    chooser = frame_->m_mgrSkinSwitch.GetChooser().GetWindow();
    return chooser != nullptr && IsWindowVisible(chooser->GetHWND());
  }));
  testsupport::ScreenPixels screen;
  ASSERT_TRUE(screen.WaitViewable(chooser->GetHWND()));
  RECT shown{};
  GetWindowRect(chooser->GetHWND(), &shown);
  // The chooser shows every skin's colour: only the window around it counts.
  POINT topLeft{shown.left, shown.top}, bottomRight{shown.right, shown.bottom};
  ScreenToClient(frame_->GetHWND(), &topLeft);
  ScreenToClient(frame_->GetHWND(), &bottomRight);
  const RECT skip{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};

  // Choice 2 is the third of the first row.
  const POINT choice{shown.left + 2 * 72 + 3 + 35, shown.top + 11 + 20};
  pointer_.MoveTo(choice.x, choice.y);
  EXPECT_EQ(WaitForSkin(2, skip), "") << "previewed";
  EXPECT_EQ(GetAppSettingInt(L"INDEX_SKINID", L"-1"), 3) << "a preview keeps nothing";
  pointer_.Button(1, true);
  pointer_.Button(1, false);
  EXPECT_TRUE(duitest::PumpUntil([] { return GetAppSettingInt(L"INDEX_SKINID", L"-1") == 2; }));
  EXPECT_EQ(WaitForSkin(2, skip), "") << "chosen";
}

}  // namespace
