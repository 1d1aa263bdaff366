// The main window's two browsers on a real display, with the service's pages from a local
// server: the patches made after each load and the clicks of the old library page.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "BoboIni.h"
#include "MainFrameWnd.h"
#include "MainWindowSetup.h"
#include "MgrMyVideo.h"
#include "ShellFunctions.h"
#include "SongGroup.h"
#include "SongListControls.h"
#include "TrackedPopup.h"
#include "WndVideoPanel.h"
#include "peers/LoopbackServer.h"
#include "peers/MusicPages.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/XDisplay.h"
#include "win32/Path.h"
#include "win32/Strings.h"

// After the window headers, whose names it would take.
#include <httplib.h>

namespace {

class FrameProbe : public CMainFrameWnd {
 public:
  using CMainFrameWnd::m_mgrMyVideo;
  using CMainFrameWnd::m_pAccompanyBrowser;
  using CMainFrameWnd::m_pMusicLibBrowser;
};

class Pages {
 public:
  Pages() {
    std::vector<peers::PageSong> songs;
    for (int n = 1; n <= 13; ++n) {
      char hash[8];
      std::snprintf(hash, sizeof hash, "ABCD%02d", n);
      songs.push_back({"Song " + std::to_string(n), hash, 180, 4000000});
    }
    for (const auto& [path, html] :
         peers::MusicServicePages("http://songs.example", "/no/a.mp3", songs))
      Serve(path, html);
    // The site answers addresses in any case.
    Serve("/N8/HTML/HOME.HTML", m_pages[1].second);
    m_port = peers::ServeOnLoopback(m_server, m_thread, 0, "pages");
  }
  ~Pages() {
    m_server.stop();
    m_thread.join();
  }
  std::wstring Host(const wchar_t* name = L"127.0.0.1") const {
    return std::wstring(L"http://") + name + L":" + std::to_wstring(m_port);
  }

 private:
  // The body by value: it may be a page of m_pages, which the emplace below can move.
  void Serve(const std::string& path, std::string body) {
    m_pages.emplace_back(path, body);
    m_server.Get(path, [body](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "text/html; charset=utf-8");
    });
  }
  std::vector<std::pair<std::string, std::string>> m_pages;
  httplib::Server m_server;
  int m_port = 0;
  std::thread m_thread;
};

class MainFrameBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display";
    // A first start's data: an earlier test's songs are not in this one's lists.
    PrepareMainWindow();
    SetAppSetting(kMusicLibHostKey, pages.Host());
    SetAppSetting(kAccompanyHostKey, pages.Host());
    frame = std::make_unique<FrameProbe>();
    ASSERT_NE(
        frame->Create(nullptr, L"Velnor Corvane Tembra", WS_POPUP | WS_VISIBLE, 0, 0, 0, 1000, 700),
        nullptr);
    duitest::Drain();
    ASSERT_NE(frame->m_pMusicLibBrowser, nullptr);
    ASSERT_NE(frame->m_pAccompanyBrowser, nullptr);
  }
  void TearDown() override {
    if (frame && IsWindow(frame->GetHWND())) DestroyWindow(frame->GetHWND());
    duitest::Drain();
    frame.reset();
    SetMessageBoxResponder({});
  }
  std::string Eval(CHtmlBrowserCtrl* browser, const std::string& script) {
    return browser->GetView()->Evaluate(script).value_or("<none>");
  }
  // Loads the page and waits until the probe script gives the wanted answer in the new
  // document: the view names the new address while the old document still answers.
  void Load(CHtmlBrowserCtrl* browser, const std::wstring& url, const std::string& probe,
            const std::string& want) {
    browser->Navigate(url);
    const std::string href = "\"" + win32::ToUtf8(url) + "\"";
    EXPECT_TRUE(duitest::PumpUntil([&] {
      return browser->GetLocationURL() == url && Eval(browser, "location.href") == href &&
             Eval(browser, probe) == want;
    })) << Eval(browser, "location.href")
        << " " << Eval(browser, probe);
  }
  CSongListItem* Song(const wchar_t* hash) {
    return frame->GetSongListManager().FindSongInGroup(std::wstring(L"1_") + hash, 1);
  }
  // The library page loaded and shown, listening for the pointer; its place on the screen.
  RECT ShowLibraryPage() {
    CHtmlBrowserCtrl* lib = frame->m_pMusicLibBrowser;
    Load(lib, pages.Host() + L"/n8/html/home.html", "document.readyState", "\"complete\"");
    ShowWindow(lib->GetHWND(), SW_SHOW);
    EXPECT_TRUE(duitest::PumpUntil([&] { return Eval(lib, "window.innerWidth > 0") == "true"; }));
    Eval(lib,
         "document.addEventListener('mousemove', function() { window.pointerSeen = true; }); "
         "document.addEventListener('mousedown', function() { window.pressSeen = true; }), 0");
    RECT page{};
    GetWindowRect(lib->GetView()->GetViewWindow(), &page);
    return page;
  }
  // Rests the pointer on the page until the page hears it (its window may still be coming to
  // the display).
  bool PointerOnPage(const RECT& page) {
    CHtmlBrowserCtrl* lib = frame->m_pMusicLibBrowser;
    Eval(lib, "window.pointerSeen = false, 0");
    int step = 0;
    return duitest::PumpUntil([&] {
      pointer.MoveTo((page.left + page.right) / 2 + (++step % 2), (page.top + page.bottom) / 2);
      return Eval(lib, "window.pointerSeen") == "true";
    });
  }
  // The screen point at the middle of a control, in whichever window it lies.
  static POINT Middle(DuiLib::CControlUI* control) {
    const RECT rc = control->GetPos();
    POINT at{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    ClientToScreen(control->GetManager()->GetPaintWindow(), &at);
    return at;
  }
  DuiLib::CControlUI* PanelControl(const wchar_t* name) {
    CWndVideoPanel* panel = frame->m_mgrMyVideo.GetPanel();
    return panel != nullptr ? panel->GetPaintManager().FindControl(name) : nullptr;
  }
  static bool TooltipShown(DuiLib::CControlUI* control) {
    const HWND tip = control->GetManager()->GetTooltipWindow();
    return tip != nullptr && IsWindowVisible(tip);
  }

  Pages pages;
  std::unique_ptr<FrameProbe> frame;
  testsupport::Pointer pointer;
};

TEST_F(MainFrameBrowserTest, EachPatchRuleAppliesToItsPageOnly) {
  CHtmlBrowserCtrl* lib = frame->m_pMusicLibBrowser;
  const std::string heights =
      "Array.prototype.map.call(document.querySelectorAll('.mv'), e => e.style.height).join()";
  // An upper-case address still matches the home page.
  std::wstring home = pages.Host() + L"/N8/HTML/HOME.HTML";
  Load(lib, home, heights, "\"0px,0px,\"");

  Load(lib, pages.Host() + L"/n8/singer/index/1.html",
       "document.getElementById('join1').style.display + '|' + "
       "document.getElementById('join2').style.display",
       "\"none|\"");

  Load(lib, pages.Host() + L"/n8/singer/home/1.html",
       "Array.prototype.map.call(document.querySelectorAll('li > *, div'), "
       "e => e.style.display).join()",
       "\"none,,,none,\"");
}

TEST_F(MainFrameBrowserTest, LibraryButtonsAddTheLibrarysSongOnlyFromTheConfiguredHosts) {
  CHtmlBrowserCtrl* lib = frame->m_pMusicLibBrowser;
  CHtmlBrowserCtrl* acc = frame->m_pAccompanyBrowser;
  Load(lib, pages.Host() + L"/n8/html/home.html", "document.getElementById('song2') != null",
       "true");
  Load(acc, pages.Host() + L"/static/default.htm", "document.readyState", "\"complete\"");

  // A page elsewhere clicks the same button: nothing is added.
  Load(acc, pages.Host(L"localhost") + L"/static/default.htm", "document.readyState",
       "\"complete\"");
  Eval(acc, "document.getElementById('btnAdd2').click(), 0");
  duitest::PumpUntil([] { return false; }, 500);
  EXPECT_EQ(Song(L"ABCD02"), nullptr);

  // The accompaniment page's button reads the library page's "song2".
  Load(acc, pages.Host() + L"/static/default.htm", "document.readyState", "\"complete\"");
  Eval(acc, "document.getElementById('btnAdd2').click(), 0");
  ASSERT_TRUE(duitest::PumpUntil([&] { return Song(L"ABCD02") != nullptr; }));
  const SongItemInfo& song = Song(L"ABCD02")->GetInfo();
  EXPECT_EQ(song.FileName, L"Song 2");
  EXPECT_EQ(song.NameInList, L"Song 2");
  EXPECT_EQ(song.Url, L"http://songs.example/songs/ABCD02.mp3");
  EXPECT_EQ(song.LyricUrl, L"http://songs.example/new/app/i/zwl.php?cmd=200&hash=ABCD02");
  EXPECT_EQ(song.CachedFilePath, GetBufferFolder() + L"/Song 2");
  EXPECT_EQ(song.SourceFileName, L"ABCD02");
}

// The library page does not show the song of the button (another page, one not loaded yet):
// that add adds nothing, and the next add of a song it shows still adds that song alone.
TEST_F(MainFrameBrowserTest, AnAddOfASongTheLibraryPageDoesNotShowAddsNothing) {
  CHtmlBrowserCtrl* lib = frame->m_pMusicLibBrowser;
  CHtmlBrowserCtrl* acc = frame->m_pAccompanyBrowser;
  Load(lib, pages.Host() + L"/n8/html/home.html",
       "(document.getElementById('song1').remove(), document.getElementById('song1'))", "null");
  // The accompaniment page the window opened with, once loaded: a second load of the same
  // address could not be told from the first.
  const std::string accPage = win32::ToUtf8(pages.Host()) + "/static/default.htm";
  ASSERT_TRUE(duitest::PumpUntil([&] {
    return Eval(acc, "location.href + ' ' + document.readyState") == "\"" + accPage + " complete\"";
  })) << Eval(acc, "location.href");
  CSongGroup* list = frame->GetSongListManager().GetGroupByKey(1);
  ASSERT_NE(list, nullptr);
  const int before = list->GetSongCount();
  // In this order, from one page: the first click is handled before the second.
  Eval(acc,
       "document.getElementById('btnAdd1').click(), document.getElementById('btnAdd2').click(), "
       "0");
  ASSERT_TRUE(duitest::PumpUntil([&] { return Song(L"ABCD02") != nullptr; }));
  EXPECT_EQ(list->GetSongCount(), before + 1) << "no row without a song";
  EXPECT_EQ(Song(L"ABCD02")->GetInfo().FileName, L"Song 2");
}

}  // namespace

// The page's SuperCall answers, and a user's click reaches a browser shown after its page
// loaded (its view had no place on the screen until then).
TEST_F(MainFrameBrowserTest, PageButtonsCallSuperCallFromScriptsAndFromAUsersClick) {
  CHtmlBrowserCtrl* lib = frame->m_pMusicLibBrowser;
  Load(lib, pages.Host() + L"/n8/html/home.html", "document.getElementById('cmd36') != null",
       "true");
  Eval(lib, "document.getElementById('cmd21').click(), 0");
  EXPECT_EQ(Eval(lib, "document.getElementById('answer').textContent"), "\"1\"");
  Eval(lib, "document.getElementById('cmd36').click(), 0");
  EXPECT_TRUE(duitest::PumpUntil([&] { return Song(L"ABCD10") != nullptr; }));

  // A user's click on the page, through the display, once the browser is shown.
  ShowWindow(lib->GetHWND(), SW_SHOW);
  ASSERT_TRUE(duitest::PumpUntil([&] { return Eval(lib, "window.innerWidth > 0") == "true"; }));
  const std::string where =
      Eval(lib,
           "(function(){ var e = document.getElementById('cmd32'); e.scrollIntoView(); "
           "var r = e.getBoundingClientRect(); return Math.round(r.left + r.width / 2) + ',' + "
           "Math.round(r.top + r.height / 2); })()");
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(where.c_str(), "\"%d,%d\"", &x, &y), 2) << where;
  RECT rc{};
  GetWindowRect(lib->GetView()->GetViewWindow(), &rc);
  testsupport::Pointer pointer;
  ASSERT_TRUE(pointer.ok());
  // The page hears the pointer once its window is on the display under it: on a busy machine a
  // click before that is lost.
  Eval(lib,
       "window.pointerSeen = false; document.addEventListener('mousemove', function() { "
       "window.pointerSeen = true; }), 0");
  int step = 0;
  ASSERT_TRUE(duitest::PumpUntil([&] {
    pointer.MoveTo(rc.left + x + (++step % 2), rc.top + y);
    return Eval(lib, "window.pointerSeen") == "true";
  }));
  pointer.Button(1, true);
  pointer.Button(1, false);
  EXPECT_TRUE(duitest::PumpUntil([&] { return Song(L"ABCD06") != nullptr; }));
}

// The pointer coming back from a page to the program's own controls is heard there (a control
// under it shows its tooltip), in the main window and in the video panel's window alike, and the
// page hears it again when it returns.
TEST_F(MainFrameBrowserTest, ThePointerBackFromAPageIsHeardByTheWindowsAndThenByThePage) {
  const RECT page = ShowLibraryPage();
  ASSERT_TRUE(pointer.ok());
  for (DuiLib::CControlUI* control :
       {frame->GetPaintManager().FindControl(L"btnReplaceSkin"), PanelControl(L"btnTakePhoto"),
        PanelControl(L"btnRecordVideo")}) {
    ASSERT_NE(control, nullptr);
    SCOPED_TRACE(win32::ToUtf8(control->GetName().GetData()));
    ASSERT_FALSE(control->GetToolTip().IsEmpty());
    ASSERT_TRUE(PointerOnPage(page));
    const POINT at = Middle(control);
    pointer.MoveTo(at.x, at.y);
    EXPECT_TRUE(duitest::PumpUntil([&] { return TooltipShown(control); }))
        << "the control under the pointer never heard it come back from the page";
  }
  EXPECT_TRUE(PointerOnPage(page));
}

// A press on the page ends the menu open in the program, as a press anywhere else does: the
// record block's menu, which lets the press go on to the page, and a tracked menu, which takes
// it.
TEST_F(MainFrameBrowserTest, APressOnThePageEndsAnOpenMenu) {
  const RECT page = ShowLibraryPage();
  ASSERT_TRUE(pointer.ok());
  CHtmlBrowserCtrl* lib = frame->m_pMusicLibBrowser;
  const auto pressPage = [&] {
    Eval(lib, "window.pressSeen = false, 0");
    EXPECT_TRUE(PointerOnPage(page));
    pointer.Button(1, true);
    pointer.Button(1, false);
  };

  DuiLib::CControlUI* record = PanelControl(L"btnRecordVideo");
  ASSERT_NE(record, nullptr);
  const POINT at = Middle(record);
  pointer.MoveTo(at.x, at.y);
  pointer.Button(1, true);
  pointer.Button(1, false);
  ASSERT_TRUE(duitest::PumpUntil([] { return ShownOfClass(L"MenuWnd").size() == 1; }));
  pressPage();
  EXPECT_TRUE(duitest::PumpUntil([] { return ShownOfClass(L"MenuWnd").empty(); }));
  EXPECT_TRUE(duitest::PumpUntil([&] { return Eval(lib, "window.pressSeen") == "true"; }));

  // A song's menu, tracked in a loop of its own, is pressed away from within that loop.
  SongItemInfo info(L"邓紫棋 - 光年之外.mp3", L"AB01");
  info.GroupKey = 1;
  info.SetDerivedNames(L"/tmp");
  CMgrSongList& lists = frame->GetSongListManager();
  lists.AddSong(info);
  frame->SelectSongListTab();
  lists.ExpandGroup(lists.GetGroupByKey(1), true);
  frame->GetPaintManager().UpdateLayout();
  duitest::Drain();
  CSongListItem* song = Song(L"AB01");
  ASSERT_NE(song, nullptr);
  const RECT row = song->GetRow()->GetPos();
  POINT onRow{row.left + 60, (row.top + row.bottom) / 2};
  ClientToScreen(frame->GetHWND(), &onRow);
  const ActWhen user([] { return ShownPopup() != nullptr && win32::HoldsInput(ShownPopup()); },
                     pressPage);
  pointer.MoveTo(onRow.x, onRow.y);
  pointer.Button(3, true);
  pointer.Button(3, false);
  EXPECT_TRUE(duitest::PumpUntil([&] { return user.Acted() && ShownPopup() == nullptr; }));
  EXPECT_TRUE(user.Acted()) << "the song's menu showed";
  EXPECT_EQ(Eval(lib, "window.pressSeen"), "false") << "the press was the menu's";
}
