// The top bar's search box on a real display, driven by the pointer and the keyboard against the
// local song service: a click opens the native edit, typed keys reach it through the desktop's
// input method, suggestions drop down and Enter searches; the focus leaving the box, wherever it
// goes, takes the suggestions with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BoboIni.h"
#include "OnlineRequests.h"
#include "PopupWindow.h"
#include "SearchHistory.h"
#include "peers/MusicPages.h"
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
  using CMainFrameWnd::m_pAccompanyBrowser;
};

// The window named as the new focus when the box's native edit last heard the focus leave it.
struct FocusLeftEdit {
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_KILLFOCUS) to = reinterpret_cast<HWND>(wParam);
    return CallWindowProcW(edit, hwnd, msg, wParam, lParam);
  }
  static void Watch(HWND native) {
    to.reset();
    edit = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(native, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
  }
  static inline WNDPROC edit = nullptr;
  static inline std::optional<HWND> to;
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
    // The song pages come from the same local service.
    for (const wchar_t* key : {kMusicLibHostKey, kAccompanyHostKey})
      SetAppSetting(key, win32::FromUtf8(service_.CdnHost()));
    for (const auto& [path, html] :
         peers::MusicServicePages(service_.CdnHost(), "/no/a.mp3",
                                  {{"周杰伦 - 晴天 (Live 版)", "ABCD01", 269, 4000000}})) {
      peers::Resource page;
      page.body = html;
      page.contentType = "text/html; charset=utf-8";
      peer_.Serve(path, page);
    }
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
  // Suggestions for "So" showing under the box, typed into it as a user does.
  void ShowSuggestions() {
    ASSERT_NO_FATAL_FAILURE(OpenAndClickTheBox());
    TypeSo();
    // Each key asks for suggestions, and each answer builds the list anew: once every answer is
    // in, the list is the one a press meets.
    ASSERT_TRUE(duitest::PumpUntil([&] { return box_->GetText() == L"So"; }));
    ASSERT_TRUE(Idle());
    ASSERT_TRUE(duitest::PumpUntil([&] { return DropShown() && drop_->GetTexts().size() == 5; }));
  }
  // The box as the focus leaves it: its native edit gone, the query kept, no suggestions.
  void ExpectFocusLeftTheBox() {
    EXPECT_TRUE(duitest::PumpUntil([&] { return !DropShown(); }))
        << "the suggestions stayed over the screen";
    EXPECT_TRUE(
        duitest::PumpUntil([&] { return !box_->IsFocused() && box_->GetNativeEdit() == nullptr; }));
    EXPECT_EQ(box_->GetText(), L"So");
  }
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

// A click on a suggestion searches it. The list takes the focus with the press; it is the box's
// own, so it stays until the button comes up over the entry.
TEST_F(SearchBoxOnDisplay, AClickedSuggestionIsSearched) {
  ASSERT_NO_FATAL_FAILURE(ShowSuggestions());
  const std::wstring second = drop_->GetTexts()[1];
  const HWND list = drop_->GetHWND();
  // The list takes clicks a moment after it first shows.
  ASSERT_TRUE(duitest::PumpUntil([&] { return IsWindowEnabled(list) != FALSE; }));
  RECT at{};
  GetWindowRect(list, &at);
  pointer_.MoveTo(at.left + 40, at.top + 1 + 24 + 12);
  pointer_.Button(1, true);
  ASSERT_TRUE(duitest::PumpUntil([&] { return GetFocus() == list; }));
  EXPECT_TRUE(DropShown()) << "the list went with the press";
  pointer_.Button(1, false);
  ASSERT_TRUE(
      duitest::PumpUntil([&] { return frame_->GetSearchPage().GetResults().size() == 30; }));
  EXPECT_EQ(box_->GetText(), second);
  EXPECT_FALSE(DropShown());
  EXPECT_EQ(ReadSearchHistory(SearchHistoryPath()), std::vector<std::wstring>{second});
}

// Wherever the focus goes from the box, its suggestions go with it, and the box's native edit
// hears where it went: another program activated as a window switcher does (no click) or by a
// click, a press on the song page (which takes the keyboard focus). A click gives another
// program the focus only where a window manager gives it.
TEST_F(SearchBoxOnDisplay, SuggestionsGoWhereverTheFocusGoes) {
  SKIP_WITHOUT_WINDOW_MANAGER();
  stubBrowser_.reset();
  // In the screen's corner, clear of the main window wherever the window manager puts it.
  testsupport::ColourWindow other(1150, 890, 120, 120, 0x00FFFF, true);
  ASSERT_TRUE(other.ok());
  ASSERT_NO_FATAL_FAILURE(ShowSuggestions());
  RECT main{}, away{other.rect()[0], other.rect()[1], other.rect()[2], other.rect()[3]}, both{};
  GetWindowRect(frame_->GetHWND(), &main);
  ASSERT_FALSE(IntersectRect(&both, &main, &away)) << "the other program lies under ours";
  const std::unique_ptr<Display, int (*)(Display*)> x(XOpenDisplay(nullptr), XCloseDisplay);
  ASSERT_NE(x, nullptr);

  CHtmlBrowserCtrl* songs = frame_->m_pAccompanyBrowser;
  ASSERT_NE(songs, nullptr);
  browser::CWebView* view = songs->GetView();
  const auto eval = [&](const std::string& script) {
    return view->Evaluate(script).value_or("<none>");
  };
  ASSERT_TRUE(duitest::PumpUntil([&] {
    return IsWindowVisible(songs->GetHWND()) && eval("document.readyState") == "\"complete\"" &&
           eval("window.innerWidth > 0") == "true";
  }));
  RECT page{};
  GetWindowRect(view->GetViewWindow(), &page);
  const auto pressPage = [&] {
    // The page hears the pointer once its window is on the display under it.
    eval(
        "window.pointerSeen = false; document.addEventListener('mousemove', function() { "
        "window.pointerSeen = true; }), 0");
    int step = 0;
    ASSERT_TRUE(duitest::PumpUntil([&] {
      pointer_.MoveTo((page.left + page.right) / 2 + (++step % 2), page.bottom - 60);
      return eval("window.pointerSeen") == "true";
    }));
    pointer_.Button(1, true);
    pointer_.Button(1, false);
  };

  const struct {
    const char* way;
    std::function<void()> leave;
    HWND to;
  } ways[] = {
      {"another program activated without a click",
       [&] { testsupport::ActivateAsSwitcher(x.get(), other.id()); }, nullptr},
      {"a click on another program",
       [&] {
         pointer_.MoveTo(other.rect()[0] + 60, other.rect()[1] + 60);
         pointer_.Button(1, true);
         pointer_.Button(1, false);
       },
       nullptr},
      {"a press on the song page", pressPage, view->GetViewWindow()},
  };
  bool first = true;
  for (const auto& [way, leave, to] : ways) {
    SCOPED_TRACE(way);
    if (!std::exchange(first, false)) {
      // Back into the box: the suggestions for its query show again.
      ClickBox();
      ASSERT_TRUE(duitest::PumpUntil([&] {
        return box_->GetNativeEdit() != nullptr && DropShown() && drop_->GetTexts().size() == 5;
      }));
    }
    FocusLeftEdit::Watch(box_->GetNativeEdit()->GetHWND());
    ASSERT_NO_FATAL_FAILURE(leave());
    ExpectFocusLeftTheBox();
    EXPECT_EQ(FocusLeftEdit::to, std::optional<HWND>(to));
    EXPECT_EQ(GetFocus(), to);
  }
}

}  // namespace
