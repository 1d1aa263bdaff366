// The top bar's search box on a real display, driven by the pointer and the keyboard against the
// local song service: a click opens the native edit, typed keys reach it through the desktop's
// input method, suggestions drop down and Enter searches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BoboIni.h"
#include "MainFrameWnd.h"
#include "OnlineRequests.h"
#include "PopupWindow.h"
#include "SearchHistory.h"
#include "ShellFunctions.h"
#include "peers/SongService.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "testsupport/ScopedEnv.h"
#include "win32/Strings.h"

// Last: the X headers define short macro names.
#include <X11/keysym.h>
#include "testsupport/ScreenPixel.h"
#include "testsupport/XDisplay.h"
#include "win32/Path.h"

namespace {

TEST(SearchBoxOnDisplay, ClickTypeAndEnterSearchTheLocalService) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display";
  MakeAppDataFolder();
  std::filesystem::remove(win32::ToUtf8(SearchHistoryPath()));
  const testsupport::ScopedEnv stubBrowser("CVTB_STUB_BROWSER", "1");
  const auto zip = testsupport::ProgramDir() / "skin" / "skin.zip";
  DuiLib::CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
  SetAppSetting(L"StatHost", L"http://127.0.0.1:9");
  SetAppSetting(L"LinkCounterHost", L"http://127.0.0.1:9");
  SetMessageBoxResponder(
      [](HWND, const std::wstring&, const std::wstring&, int, const std::wstring&) { return 0; });
  peers::HttpPeer peer;
  peers::SongService service(peer, "testkey");
  service.Publish(peers::MakeCatalogue(40, "Song", std::string(2000, 'x')));
  SetAppSetting(L"SERVICEHOST", win32::FromUtf8(service.CdnHost()));

  auto frame = std::make_unique<CMainFrameWnd>();
  ASSERT_NE(
      frame->Create(nullptr, L"Velnor Corvane Tembra", WS_POPUP | WS_VISIBLE, 0, 0, 0, 1000, 700),
      nullptr);
  testsupport::ScreenPixels screen;
  ASSERT_TRUE(screen.WaitViewable(frame->GetHWND()));
  duitest::Drain();  // painted
  DuiLib::CEditSearchUI* box = frame->GetSearchBar().GetEdit();
  ASSERT_NE(box, nullptr);
  frame->GetPaintManager().UpdateLayout();
  const RECT pos = box->GetPos();
  POINT over{pos.left + 40, (pos.top + pos.bottom) / 2};
  ClientToScreen(frame->GetHWND(), &over);

  testsupport::Pointer pointer;
  ASSERT_TRUE(pointer.ok());
  pointer.MoveTo(over.x, over.y);
  pointer.Button(1, true);
  pointer.Button(1, false);
  ASSERT_TRUE(duitest::PumpUntil([&] { return box->GetNativeEdit() != nullptr; }));
  const HWND native = box->GetNativeEdit()->GetHWND();
  EXPECT_NE(win32::GetX11Window(native), 0u);  // a window of its own on the display
  EXPECT_EQ(box->GetText(), L"");

  for (unsigned long key : {static_cast<unsigned long>(XK_S), static_cast<unsigned long>(XK_o)}) {
    const bool upper = key == XK_S;
    if (upper) pointer.Key(XK_Shift_L, true);
    pointer.Key(key, true);
    pointer.Key(key, false);
    if (upper) pointer.Key(XK_Shift_L, false);
    duitest::PumpUntil([] { return false; }, 100);
  }
  DuiLib::CEditSearchDrop* drop = box->GetDropDown();
  ASSERT_TRUE(duitest::PumpUntil([&] { return box->GetText() == L"So"; }))
      << win32::ToUtf8(box->GetText());
  ASSERT_TRUE(duitest::PumpUntil(
      [&] { return IsWindowVisible(drop->GetHWND()) && drop->GetTexts().size() == 5; }));
  const auto save = testsupport::ProgramDir().parent_path() / "tests" / "screenshots";
  std::filesystem::create_directories(save);
  win32::SaveWindowPng(frame->GetHWND(), win32::FromPath(save / "search_box.png"));

  // Enter at once, as a user does: suggestions still on their way open nothing afterwards.
  pointer.Key(XK_Return, true);
  pointer.Key(XK_Return, false);
  ASSERT_TRUE(duitest::PumpUntil([&] { return frame->GetSearchPage().GetResults().size() == 30; }));
  EXPECT_FALSE(IsWindowVisible(drop->GetHWND()));
  EXPECT_EQ(box->GetText(), L"So");
  EXPECT_EQ(ReadSearchHistory(SearchHistoryPath()), std::vector<std::wstring>{L"So"});

  DestroyWindow(frame->GetHWND());
  duitest::Drain();
  frame.reset();
  SetMessageBoxResponder(nullptr);
}

}  // namespace
