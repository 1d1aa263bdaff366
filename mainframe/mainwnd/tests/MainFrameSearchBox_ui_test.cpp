// The top bar's search box on a real display, driven by the pointer and the keyboard against the
// local song service: a click opens the native edit, typed keys reach it through the desktop's
// input method, suggestions drop down and Enter searches.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BoboIni.h"
#include "OnlineRequests.h"
#include "PopupWindow.h"
#include "SearchHistory.h"
#include "peers/SongService.h"
#include "testsupport/Sandbox.h"
#include "win32/Path.h"
#include "win32/Strings.h"

// Last: the X headers define short macro names.
#include <X11/keysym.h>
#include "MainWindowOnDisplay.h"

namespace {

class Frame : public CMainFrameWnd {
 public:
  using CMainFrameWnd::m_httpDownload;
};

class SearchBoxOnDisplay : public MainWindowOnDisplayTest<Frame> {
 protected:
  void TearDown() override {
    MainWindowOnDisplayTest::TearDown();
    peer_.ReleaseStalls();
  }

  // Serves the catalogue, opens the window and clicks into its search box.
  void OpenAndClickTheBox() {
    service_.Publish(peers::MakeCatalogue(40, "Song", std::string(2000, 'x')));
    SetAppSetting(L"SERVICEHOST", win32::FromUtf8(service_.CdnHost()));
    ASSERT_NO_FATAL_FAILURE(Open());
    box_ = frame_->GetSearchBar().GetEdit();
    ASSERT_NE(box_, nullptr);
    drop_ = box_->GetDropDown();
    ClickBox();
    ASSERT_TRUE(duitest::PumpUntil([&] { return box_->GetNativeEdit() != nullptr; }));
  }
  void ClickAt(POINT client) {
    ClientToScreen(frame_->GetHWND(), &client);
    pointer_.MoveTo(client.x, client.y);
    pointer_.Button(1, true);
    pointer_.Button(1, false);
  }
  void ClickBox() {
    frame_->GetPaintManager().UpdateLayout();
    const RECT pos = box_->GetPos();
    ClickAt(POINT{pos.left + 40, (pos.top + pos.bottom) / 2});
  }
  // Types "So" as a user does, key by key.
  void TypeSo() {
    for (unsigned long key : {static_cast<unsigned long>(XK_S), static_cast<unsigned long>(XK_o)}) {
      const bool upper = key == XK_S;
      if (upper) pointer_.Key(XK_Shift_L, true);
      pointer_.Key(key, true);
      pointer_.Key(key, false);
      if (upper) pointer_.Key(XK_Shift_L, false);
      duitest::PumpUntil([] { return false; }, 100);
    }
  }
  void PressEnter() {
    pointer_.Key(XK_Return, true);
    pointer_.Key(XK_Return, false);
  }
  bool DropShown() const { return IsWindowVisible(drop_->GetHWND()) != FALSE; }
  // Every answer of the window's requests handled.
  bool Idle() {
    return duitest::PumpUntil([&] { return RequestContextsInFlight(frame_->m_httpDownload) == 0; });
  }

  peers::HttpPeer peer_;
  peers::SongService service_{peer_, "testkey"};
  DuiLib::CEditSearchUI* box_ = nullptr;
  DuiLib::CEditSearchDrop* drop_ = nullptr;
};

TEST_F(SearchBoxOnDisplay, ClickTypeAndEnterSearchTheLocalService) {
  ASSERT_NO_FATAL_FAILURE(OpenAndClickTheBox());
  const HWND native = box_->GetNativeEdit()->GetHWND();
  EXPECT_NE(win32::GetX11Window(native), 0u);  // a window of its own on the display
  EXPECT_EQ(box_->GetText(), L"");

  TypeSo();
  ASSERT_TRUE(duitest::PumpUntil([&] { return box_->GetText() == L"So"; }))
      << win32::ToUtf8(box_->GetText());
  ASSERT_TRUE(duitest::PumpUntil([&] { return DropShown() && drop_->GetTexts().size() == 5; }));
  const auto save = testsupport::ProgramDir().parent_path() / "tests" / "screenshots";
  std::filesystem::create_directories(save);
  win32::SaveWindowPng(frame_->GetHWND(), win32::FromPath(save / "search_box.png"));

  // Enter at once, as a user does: suggestions still on their way open nothing afterwards.
  PressEnter();
  ASSERT_TRUE(
      duitest::PumpUntil([&] { return frame_->GetSearchPage().GetResults().size() == 30; }));
  EXPECT_FALSE(DropShown());
  EXPECT_EQ(box_->GetText(), L"So");
  EXPECT_EQ(ReadSearchHistory(SearchHistoryPath()), std::vector<std::wstring>{L"So"});
}

TEST_F(SearchBoxOnDisplay, OnlySuggestionsAskedBeforeTheSearchAreKeptFromItsResults) {
  // The suggestions for "So" wait until the search has shown its results.
  peers::Resource held;
  held.body = R"({"status":1,"data":[{"keyword":"So held back"}]})";
  held.contentType = "application/json";
  held.stallHeaders = true;
  peer_.Serve("/new/app/i/search.php", {{"cmd", "302"}, {"keyword", "So"}}, held);
  ASSERT_NO_FATAL_FAILURE(OpenAndClickTheBox());
  TypeSo();
  ASSERT_TRUE(
      duitest::PumpUntil([&] { return box_->GetText() == L"So" && peer_.StalledNow() == 1; }));
  PressEnter();
  ASSERT_TRUE(
      duitest::PumpUntil([&] { return frame_->GetSearchPage().GetResults().size() == 30; }));
  peers::Resource fresh;
  fresh.body = R"({"status":1,"data":[{"keyword":"Song 1"},{"keyword":"Song 2"}]})";
  fresh.contentType = "application/json";
  peer_.Serve("/new/app/i/search.php", {{"cmd", "302"}, {"keyword", "So"}}, fresh);
  peer_.ReleaseStalls();
  ASSERT_TRUE(Idle());
  EXPECT_FALSE(DropShown()) << "the answer to the query typed before Enter covers the results";
  EXPECT_TRUE(box_->IsFocused());

  // Away from the box, onto the bare strip above the left pane, and back into it: the box holds
  // the query searched, and its suggestions show again.
  ClickAt(POINT{60, 100});
  ASSERT_TRUE(
      duitest::PumpUntil([&] { return !box_->IsFocused() && box_->GetNativeEdit() == nullptr; }));
  ClickBox();
  ASSERT_TRUE(duitest::PumpUntil([&] { return box_->IsFocused(); }));
  ASSERT_TRUE(duitest::PumpUntil([&] { return DropShown(); }));
  EXPECT_EQ(drop_->GetTexts(), (std::vector<std::wstring>{L"Song 1", L"Song 2"}));
  EXPECT_EQ(box_->GetText(), L"So");
  EXPECT_EQ(frame_->GetSearchPage().GetResults().size(), 30u);
}

}  // namespace
