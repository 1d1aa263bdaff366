#pragma once
// A main window against the local song service on a loopback port: the search, lyric and
// tracker hosts all point at it, downloads land in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "BoboIni.h"
#include "MainFrameWnd.h"
#include "MainWindowSetup.h"
#include "MessageBox.h"
#include "ShellFunctions.h"
#include "peers/SongService.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Windows.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace onlinetest {

namespace fs = std::filesystem;

// Reaches the window's downloader, to see which requests are still in flight, its
// notification handling, and its desktop lyric.
class OnlineFrame : public CMainFrameWnd {
 public:
  using CMainFrameWnd::DispatchNotify;
  using CMainFrameWnd::m_httpDownload;
  using CMainFrameWnd::m_pDesktopLyric;
};

constexpr const char* kSalt = "testkey";

class OnlineTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    PrepareMainWindow();
    service_ = std::make_unique<peers::SongService>(peer_, kSalt);
    service_->Publish(peers::MakeCatalogue(40, "Song", std::string(20000, 'x')));
    SetAppSetting(L"SERVICEHOST", win32::FromUtf8(service_->CdnHost()));
    SetAppSetting(kTrackerCdnHostKey, win32::FromUtf8(service_->CdnHost()));
    SetAppSetting(kTrackerHostKey, win32::FromUtf8(service_->PlainHost()));
    SetAppSetting(kTrackerSaltKey, win32::FromUtf8(kSalt));
    downloads_ = testsupport::MakeTempDir("dl");
    SetAppSetting(L"DOWNLOADDIR", win32::FromPath(downloads_));
    wnd_ = std::make_unique<OnlineFrame>();
    ASSERT_NE(wnd_->Create(nullptr, L"Corvane Tembra", 0x10400000, 0x100), nullptr);
  }
  void TearDown() override {
    if (wnd_ && IsWindow(wnd_->GetHWND())) DestroyWindow(wnd_->GetHWND());
    wnd_.reset();
    // The window's end asks its loop to quit; the next test's loop is another one.
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    SetMessageBoxResponder(nullptr);
    // The lyrics and partial files a test made stay out of the next test's folders.
    FreshProgramFolders();
  }

  CMgrSongList& Lists() { return wnd_->GetSongListManager(); }
  // A song of the catalogue as a list record.
  SongItemInfo Song(int index, const std::string& name = "") {
    const auto songs = peers::MakeCatalogue(40, "Song", "");
    SongItemInfo song(win32::FromUtf8(name.empty() ? songs[index].fileName : name) + L".mp3",
                      win32::FromUtf8(songs[index].hash));
    song.GroupKey = 1;
    return song;
  }
  bool IsLocal(const SongItemInfo& song) {
    const SongItemInfo* listed = Lists().FindSongInfoByDataKey(song.GetDataKey());
    return listed != nullptr && listed->IsLocalMusic;
  }
  size_t TrackerRequests() { return service_->RequestsTo("/i/").size(); }

  peers::HttpPeer peer_;
  std::unique_ptr<peers::SongService> service_;
  fs::path downloads_;
  std::unique_ptr<OnlineFrame> wnd_;
};

}  // namespace onlinetest
