// The main window's two browsers on a real display, with the service's pages from a local
// server: the patches made after each load and the clicks of the old library page.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <thread>

#include "BoboIni.h"
#include "MainFrameWnd.h"
#include "ShellFunctions.h"
#include "peers/MusicPages.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Strings.h"

namespace {

class FrameProbe : public CMainFrameWnd {
 public:
  using CMainFrameWnd::m_pAccompanyBrowser;
  using CMainFrameWnd::m_pMusicLibBrowser;
};

class Pages {
 public:
  Pages() {
    for (const auto& [path, html] : peers::MusicServicePages("http://songs.example", "/no/a.mp3"))
      Serve(path, html);
    // The site answers addresses in any case.
    Serve("/N8/HTML/HOME.HTML", m_pages[1].second);
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
  }
  ~Pages() {
    m_server.stop();
    m_thread.join();
  }
  std::wstring Host(const wchar_t* name = L"127.0.0.1") const {
    return std::wstring(L"http://") + name + L":" + std::to_wstring(m_port);
  }

 private:
  void Serve(const std::string& path, const std::string& body) {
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
    setenv("GSETTINGS_BACKEND", "memory", 1);
    std::filesystem::create_directories(win32::ToUtf8(GetAppDataFolder()));
    SetAppSetting(L"StatHost", L"http://127.0.0.1:9");
    SetAppSetting(L"LinkCounterHost", L"http://127.0.0.1:9");
    SetAppSetting(kMusicLibHostKey, pages.Host());
    SetAppSetting(kAccompanyHostKey, pages.Host());
    const auto zip = testsupport::ProgramDir() / "skin" / "skin.zip";
    DuiLib::CPaintManagerUI::SetResourceZip(win32::FromUtf8(zip.string()).c_str(), true);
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
  }
  std::string Eval(CHtmlBrowserCtrl* browser, const std::string& script) {
    return browser->GetView()->Evaluate(script).value_or("<none>");
  }
  // Loads the page and waits until the probe script gives the wanted answer.
  void Load(CHtmlBrowserCtrl* browser, const std::wstring& url, const std::string& probe,
            const std::string& want) {
    browser->Navigate(url);
    EXPECT_TRUE(duitest::PumpUntil(
        [&] { return browser->GetLocationURL() == url && Eval(browser, probe) == want; }, 20000))
        << Eval(browser, probe);
  }
  CSongListItem* Song(const wchar_t* hash) {
    return frame->GetSongListManager().FindSongInGroup(std::wstring(L"1_") + hash, 1);
  }

  Pages pages;
  std::unique_ptr<FrameProbe> frame;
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
  ASSERT_TRUE(duitest::PumpUntil([&] { return Song(L"ABCD02") != nullptr; }, 5000));
  const SongItemInfo& song = Song(L"ABCD02")->GetInfo();
  EXPECT_EQ(song.FileName, L"Song 2");
  EXPECT_EQ(song.NameInList, L"Song 2");
  EXPECT_EQ(song.Url, L"http://songs.example/songs/ABCD02.mp3");
  EXPECT_EQ(song.LyricUrl, L"http://songs.example/lyrics/ABCD02.lrc");
  EXPECT_EQ(song.CachedFilePath, GetBufferFolder() + L"/Song 2");
}

}  // namespace
