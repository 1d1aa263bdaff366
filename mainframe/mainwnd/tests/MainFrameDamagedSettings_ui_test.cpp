// The real main window started over settings files a hand or a broken disk damaged: it starts,
// and every value it could not use is its default (the desktop lyric's size, the skin).
#include <string>
#include <vector>

#include "BoboIni.h"
#include "MusicRender.h"
#include "OptionIni.h"
#include "win32/Ini.h"
#include "win32/Strings.h"

// Last: the X headers define short macro names.
#include "MainWindowOnDisplay.h"

namespace {

class Frame : public CMainFrameWnd {
 public:
  using CMainFrameWnd::m_pDesktopLyric;
};

class DamagedSettingsTest : public MainWindowOnDisplayTest<Frame> {};

struct Stored {
  const wchar_t* file;  // "option.ini" or "CorvaneBobo.ini"
  const wchar_t* key;
  const wchar_t* value;
};

void Store(const Stored& s) {
  const std::wstring file(s.file);
  if (file == L"CorvaneBobo.ini")
    SetAppSetting(s.key, s.value);
  else
    WritePrivateProfileStringW(L"normal", s.key, s.value,
                               (GetAppDataFolder() + L"/" + file).c_str());
}

TEST_F(DamagedSettingsTest, TheWindowStartsWithTheDefaultLyricSizeAndTheShippedSkin) {
  const struct {
    const char* what;
    std::vector<Stored> stored;
  } cases[] = {
      {"a lyric size no font has, shown at start",
       {{L"option.ini", L"show_desktop_lyric", L"1"},
        {L"option.ini", L"desktop_lyric_wnd_height", L"100"},
        {L"option.ini", L"desktop_lyric_size", L"100000"}}},
      {"a lyric size far past the toolbar's steps",
       {{L"option.ini", L"show_desktop_lyric", L"1"},
        {L"option.ini", L"desktop_lyric_wnd_height", L"100"},
        {L"option.ini", L"desktop_lyric_size", L"1000"}}},
      {"a skin that is not there", {{L"CorvaneBobo.ini", L"INDEX_SKINID", L"99999"}}},
      {"one skin past the last", {{L"CorvaneBobo.ini", L"INDEX_SKINID", L"6"}}},
  };
  testsupport::ScreenPixels screen;
  ASSERT_TRUE(screen.Ok());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreshAppDataFolder();
    for (const Stored& s : c.stored) Store(s);
    Open();
    ASSERT_NE(frame_, nullptr);
    ASSERT_TRUE(IsWindow(frame_->GetHWND()));
    ASSERT_NE(frame_->m_pDesktopLyric, nullptr);
    EXPECT_EQ(frame_->m_pDesktopLyric->GetFontSize(), 40);
    ASSERT_NE(frame_->m_pDesktopLyric->GetRender(), nullptr);
    EXPECT_EQ(frame_->m_pDesktopLyric->GetRender()->GetTextSize(), 40.0f) << "the font drawn";
    EXPECT_EQ(frame_->GetSkinIndex(), 0) << "the layout as shipped";
    // The backdrop is drawn: the title bar and the tab bar show it, not black.
    frame_->GetPaintManager().UpdateLayout();
    for (const POINT at : {POINT{475, 12}, POINT{700, 30}, POINT{475, 110}}) {
      COLORREF seen = testsupport::ScreenPixels::kNone;
      const bool lit = duitest::PumpUntil([&] {
        seen = screen.At(frame_->GetHWND(), at.x, at.y);
        return seen != testsupport::ScreenPixels::kNone &&
               GetRValue(seen) + GetGValue(seen) + GetBValue(seen) > 120;
      });
      EXPECT_TRUE(lit) << at.x << "," << at.y << " shows " << std::hex << seen;
    }
    Close();
  }
}

}  // namespace
