/*
 * Builds the main window from the packed skin for the playing tests, with its outbound hosts on a
 * loopback port, a log file in a temporary folder and every message box answered at once.
 * PlayProbe lifts protected members of CMainFrameWnd so tests can read play state, mode, ids and
 * sub-managers directly. MainFramePlayTest::SetUp runs in a fixed order: folders reset, skin set,
 * settings written, log opened, responder installed, then the window created and its messages
 * drained. TearDown destroys the window before dropping the object and closes the log last.
 * Helpers find controls by name, search the log line by line and add songs with unique hashes.
 */
#pragma once
// The main window built headless from the packed skin, with the members the playing tests read
// and a log file of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "BoboIni.h"
#include "MainFrameWnd.h"
#include "MainWindowSetup.h"
#include "MessageBox.h"
#include "ShellFunctions.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "tools/Tools.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace playtest {

using namespace DuiLib;

class PlayProbe : public CMainFrameWnd {
 public:
  using CMainFrameWnd::m_bAutoSwitchList;
  using CMainFrameWnd::m_bVocalRemove;
  using CMainFrameWnd::m_mgrLoopSongname;
  using CMainFrameWnd::m_mgrMediaPage;
  using CMainFrameWnd::m_mgrWndSound;
  using CMainFrameWnd::m_nCurPlayId;
  using CMainFrameWnd::m_nPlayMode;
  using CMainFrameWnd::m_nPlayState;
  using CMainFrameWnd::m_pDesktopLyric;
  using CMainFrameWnd::m_pVideoSource;
  using CMainFrameWnd::RequestLyricByHash;
};

class MainFramePlayTest : public duitest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // Program folders are reset before the window reads any setting, so state left by an earlier
    // test does not reach this window.
    FreshProgramFolders();
    const auto zip = testsupport::ProgramDir() / "skin" / "skin.zip";
    // The window's controls are built from this zip beside the program, so it must be set before
    // Create.
    CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
    // Every host setting the window reads here points at port 9 on loopback, so its requests stay
    // on this machine.
    SetAppSetting(L"StatHost", L"http://127.0.0.1:9");
    SetAppSetting(L"LinkCounterHost", L"http://127.0.0.1:9");
    SetAppSetting(kServiceHostKey, L"http://127.0.0.1:9");
    dir_ = testsupport::MakeTempDir("play");
    log_ = dir_ / "log.txt";
    // Logging goes to dir_/log.txt, so Logged and tests reading log_ see only this window's lines.
    ASSERT_TRUE(OpenLog(win32::FromPath(log_).c_str(), "cvtb", false));
    // Each box returns 0 at once, so a dialog raised mid-test does not block the message loop.
    SetMessageBoxResponder(
        [](HWND, const std::wstring&, const std::wstring&, int, const std::wstring&) { return 0; });
    frame = std::make_unique<PlayProbe>();
    ASSERT_NE(
        frame->Create(nullptr, L"Velnor Corvane Tembra", WS_POPUP | WS_VISIBLE, 0, 0, 0, 1000, 700),
        nullptr);
    // Draining lets the messages queued by creation run before the test body reads any control.
    duitest::Drain();
  }
  void TearDown() override {
    // The window is destroyed and its messages drained while the object still exists, so its
    // handlers never run on a freed object.
    if (frame && IsWindow(frame->GetHWND())) DestroyWindow(frame->GetHWND());
    duitest::Drain();
    frame.reset();
    SetMessageBoxResponder({});
    CloseLog();
  }

  CControlUI* Find(const wchar_t* name) { return frame->GetPaintManager().FindControl(name); }
  // This dereferences Find's result unchecked, so it may be given only names the skin defines.
  std::wstring Text(const wchar_t* name) { return Find(name)->GetText().GetData(); }
  // Matches are made within single lines, so text that spans a line break is never found.
  bool Logged(const std::string& text) {
    std::istringstream in(testsupport::ReadFile(log_));
    for (std::string line; std::getline(in, line);)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  CSongListItem* AddSong(CSongGroup* group, const std::wstring& name) {
    // Each hash is a fixed 30-character prefix plus the next counter value. With n_ starting at
    // 10, the first song ends in "11", making 32 characters, and no two songs in one fixture share
    // a hash.
    SongItemInfo song(name + L".mp3", L"0123456789abcdef0123456789abcd" + std::to_wstring(++n_));
    song.GroupKey = group->GetKey();
    song.NameInList = name;
    // The address is on the loopback port 9 used above, so the song is online and has an address
    // that leads nowhere.
    song.Url = L"http://127.0.0.1:9/" + std::to_wstring(n_) + L".mp3";
    song.SetDerivedNames(win32::FromPath(dir_));
    return frame->GetSongListManager().AddSong(song);
  }

  std::unique_ptr<PlayProbe> frame;
  std::filesystem::path dir_, log_;
  int n_ = 10;
};

}  // namespace playtest
