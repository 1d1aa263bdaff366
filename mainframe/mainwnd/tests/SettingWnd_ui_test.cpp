// The settings window on a real display: the lyric page draws its sample in the chosen Chinese
// family at the page's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "QuietSettingWnd.h"
#include "ShellFunctions.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Path.h"
#include "win32/Strings.h"
#include "win32/Window.h"

using namespace DuiLib;

namespace {

// Rows of the control's rectangle that hold the played colour's text, from one copy of the
// window's surface (a copy a pixel is far too slow under the sanitizers).
int InkRows(HWND hwnd, const RECT& rc) {
  std::vector<BYTE> pixels;
  int w = 0, h = 0;
  if (!win32::ReadWindowPixels(hwnd, pixels, w, h)) return 0;
  int rows = 0;
  for (int y = std::max<int>(rc.top, 0); y < std::min<int>(rc.bottom, h); ++y)
    for (int x = std::max<int>(rc.left, 0); x < std::min<int>(rc.right, w); ++x) {
      const BYTE* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];  // B, G, R, A
      if (p[1] > 0xA0 && p[2] < 0xA0) {
        ++rows;
        break;
      }
    }
  return rows;
}

TEST(SettingWndScreenTest, TheLyricSampleUsesTheChosenChineseFamily) {
  if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display";
  ASSERT_FALSE(win32::IsHeadless());
  std::filesystem::create_directories(win32::ToUtf8(GetAppDataFolder()));
  const auto zip = testsupport::ProgramDir() / "skin" / "skin.zip";
  CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
  auto wnd = std::make_unique<QuietSettingWnd>();
  ASSERT_NE(wnd->Create(nullptr, L"设置", WS_POPUP | WS_VISIBLE, 0x100, 0, 0, 640, 420), nullptr);
  CPaintManagerUI& pm = wnd->GetPaintManager();
  wnd->SelectTab(3);
  duitest::Drain();
  auto* fonts = static_cast<CComboUI*>(pm.FindControl(L"cmbLyricType"));
  int family = -1;
  for (int i = 0; i < fonts->GetCount(); ++i)
    if (std::wstring(fonts->GetItemAt(i)->GetText()) == L"文泉驿微米黑") family = i;
  ASSERT_GE(family, 0) << "the Chinese family is listed by its Chinese name";
  CControlUI* sample = pm.FindControl(L"inner_luric_played_color");
  ASSERT_TRUE(duitest::PumpUntil([&] { return duitest::Pixel(*wnd, 30, 200) != 0; }));
  const int before = InkRows(*wnd, sample->GetPos());
  fonts->SelectItem(family);
  EXPECT_EQ(std::wstring(wnd->LyricFont()), L"文泉驿微米黑");
  duitest::Drain();
  int after = 0;
  duitest::PumpUntil([&] { return (after = InkRows(*wnd, sample->GetPos())) > before; });
  // The sample's glyphs are drawn at the page's 32-pixel size, not the window's 14.
  EXPECT_GT(before, 0);
  EXPECT_GE(after, 22);
  EXPECT_GT(after, before + 6);
  DestroyWindow(*wnd);
  duitest::Drain();
}

}  // namespace
