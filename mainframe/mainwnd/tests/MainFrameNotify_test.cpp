// The main window's dispatch on a headless window built from the packed layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BoboIni.h"
#include "EffectInfoIni.h"
#include "MainFrameWnd.h"
#include "MainWindowSetup.h"
#include "OptionIni.h"
#include "PopupWindow.h"
#include "ShellFunctions.h"
#include "SongList.h"
#include "SongListControls.h"
#include "SongListMenus.h"
#include "TrackedPopup.h"
#include "VideoOverlayWnds.h"
#include "VideoSource.h"
#include "WholeVerticalLayout.h"
#include "WndVideoPanel.h"
#include "peers/FixturePlayer.h"
#include "testsupport/DiskFull.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/MediaFixtures.h"
#include "testsupport/OwnProcess.h"
#include "testsupport/Sandbox.h"
#include "utility/Files.h"
#include "win32/FileReplace.h"
#include "win32/Path.h"
#include "win32/PostRecord.h"
#include "win32/Process.h"
#include "win32/Thread.h"

using namespace DuiLib;

namespace {

// Reaches what the dispatch reads and writes.
class FrameProbe : public CMainFrameWnd {
 public:
  using CMainFrameWnd::ApplyCameraList;
  using CMainFrameWnd::DispatchNotify;
  using CMainFrameWnd::m_bAutoSwitchList;
  using CMainFrameWnd::m_bRefillingCameraCombos;
  using CMainFrameWnd::m_llDuration;
  using CMainFrameWnd::m_mgrMediaPage;
  using CMainFrameWnd::m_mgrMyVideo;
  using CMainFrameWnd::m_mgrPicturePage;
  using CMainFrameWnd::m_nPlayMode;
  using CMainFrameWnd::m_nRecordState;
  using CMainFrameWnd::m_pAccompanyBrowser;
  using CMainFrameWnd::m_pEnlargedSongRow;
  using CMainFrameWnd::m_pMusicLibBrowser;
  using CMainFrameWnd::m_pNewGuide;
  using CMainFrameWnd::m_trayIcon;
  using CMainFrameWnd::ShowBrowsers;
  using CMainFrameWnd::ShowPlayModeMenu;
};

// A window of the UI thread with nothing in it.
class PlainWindow : public CWindowWnd {
 public:
  // The window is created in the constructor, with the caller's style and no parent.
  explicit PlainWindow(DWORD style) { Create(nullptr, L"plain", style, 0); }
  // The window is destroyed only if it still exists, since some tests expect the frame to destroy
  // it first.
  ~PlainWindow() override {
    if (IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"PlainWindow"; }
};

// A browser with a window of its own that remembers where it was sent.
class FakeBrowser : public CHtmlBrowserCtrl {
 public:
  // window_ is a member, so it is built before this body runs and its handle is ready to take.
  // Visible reads the real window, so it reflects whatever the frame did to m_hWnd.
  FakeBrowser() { m_hWnd = window_.GetHWND(); }
  // Navigate only records the address and loads nothing. GetLocationURL reports the last recorded
  // one, or an empty string before any.
  void Navigate(const std::wstring& url) override { visited.push_back(url); }
  std::wstring GetLocationURL() const override { return visited.empty() ? L"" : visited.back(); }
  bool Visible() const { return IsWindowVisible(m_hWnd) != FALSE; }
  std::vector<std::wstring> visited;

 private:
  PlainWindow window_{WS_POPUP | WS_VISIBLE};
};

// Runs an action from whichever loop next pumps the thread's messages: a tracked menu's too.
class Actor : public CWindowWnd {
 public:
  // WS_POPUP without WS_VISIBLE: the window is never shown and only receives the posted message.
  Actor() { Create(nullptr, L"actor", WS_POPUP, 0); }
  ~Actor() override {
    if (IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  }
  // Only one action is held. A second call before the message is handled replaces the first, and
  // the second posted message then finds nothing to run and goes to the base class.
  void Soon(std::function<void()> act) {
    m_act = std::move(act);
    PostMessageW(m_hWnd, kAct, 0, 0);
  }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"NotifyTestActor"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == kAct && m_act) {
      // The action is moved out and cleared before it runs. An action that calls Soon therefore
      // leaves its new action in place instead of having it wiped afterwards.
      const auto act = std::move(m_act);
      m_act = nullptr;
      act();
      return 0;
    }
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
  }

 private:
  static constexpr UINT kAct = WM_APP + 7;
  std::function<void()> m_act;
};

// One message box as the responder saw it: its text, its style flags and its button label.
struct Box {
  std::wstring text;
  int flags;
  std::wstring button;
};

class MainFrameNotifyTest : public duitest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // The settings files live there.
    FreshAppDataFolder();
    // The skin comes from the packed archive next to the program, the same archive the frame's
    // layout is read from.
    const auto zip = testsupport::ProgramDir() / "skin" / "skin.zip";
    CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
    // Every box is recorded and answered with the current value of answer. Tests set that value
    // before triggering a box, and it is 1 unless changed.
    SetMessageBoxResponder([this](HWND, const std::wstring& text, const std::wstring&, int flags,
                                  const std::wstring& button) {
      boxes.push_back({text, flags, button});
      return answer;
    });
    // Every target passed to the shell is recorded and reported as opened; nothing is actually
    // started.
    win32::SetShellOpener([this](const std::string& target) {
      opened.push_back(target);
      return true;
    });
    frame = std::make_unique<FrameProbe>();
    // The frame is created visible at 1000 by 700 with no parent, so positions in its client area
    // match the layout's coordinates.
    ASSERT_NE(
        frame->Create(nullptr, L"Velnor Corvane Tembra", WS_POPUP | WS_VISIBLE, 0, 0, 0, 1000, 700),
        nullptr);
    duitest::Drain();
    // The packed layout's root element "whole" has to be found, otherwise no test below would find
    // its controls.
    ASSERT_NE(Find(L"whole"), nullptr);
  }

  void TearDown() override {
    if (frame) {
      // The fake browsers are locals of the test body and are already destroyed by now. Clearing
      // the pointers keeps the window's destruction from reaching them.
      frame->m_pMusicLibBrowser = nullptr;
      frame->m_pAccompanyBrowser = nullptr;
      if (IsWindow(frame->GetHWND())) DestroyWindow(frame->GetHWND());
      duitest::Drain();
      frame.reset();
    }
    // The hooks capture this fixture, so they are reset before the next test builds a new one.
    SetMessageBoxResponder({});
    win32::SetShellOpener({});
    NSFileHelper::SetDiskFreeSpaceReader({});
  }

  CControlUI* Find(const wchar_t* name) { return frame->GetPaintManager().FindControl(name); }

  // A button of another window (the video panel's, the sound pad's) reaching the same notifier.
  CControlUI* Foreign(const wchar_t* name) {
    // The buttons live in the fixture's vector and belong to no layout. They carry only a name, as
    // a control of another window does when its notice reaches DispatchNotify.
    foreign.push_back(std::make_unique<CButtonUI>());
    foreign.back()->SetName(name);
    return foreign.back().get();
  }

  // The notice is built and dispatched directly, with no message loop involved. The result is
  // false only when the frame refuses the notice.
  bool Send(const wchar_t* type, CControlUI* sender) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    return frame->DispatchNotify(msg);
  }

  // Lets the window handle what it posted to itself.
  void PostCommand(WPARAM code, LPARAM lParam = 0) {
    // The command is posted and then drained, so the frame has handled it before the caller checks
    // anything.
    PostMessageW(frame->GetHWND(), kMsgMainCommand, code, lParam);
    duitest::Drain();
  }

  std::unique_ptr<FrameProbe> frame;
  std::vector<Box> boxes;
  int answer = 1;
  std::vector<std::string> opened;
  std::vector<std::unique_ptr<CButtonUI>> foreign;
};

TEST_F(MainFrameNotifyTest, TopTabsActInTheToolkitsOrderAndTheHomePageLoadsOnce) {
  // The home page loads once a process, also over rebuilt windows.
  if (testsupport::RanInOwnProcess()) return;
  FakeBrowser library, accompany;
  frame->m_pMusicLibBrowser = &library;
  frame->m_pAccompanyBrowser = &accompany;
  auto* musicLib = static_cast<COptionUI*>(Find(L"opMusicLib"));
  auto* melody = static_cast<COptionUI*>(Find(L"opMelody"));
  ASSERT_NE(musicLib, nullptr);
  ASSERT_NE(melody, nullptr);

  // The first selection of the library shows its browser, hides the accompaniment browser and
  // loads the home page once.
  musicLib->Selected(true);
  EXPECT_TRUE(library.Visible());
  EXPECT_FALSE(accompany.Visible());
  EXPECT_EQ(library.visited,
            std::vector<std::wstring>{L"http://127.0.0.1:18088/n8/html/home.html"});

  // The option losing the selection is told first, so the newly selected one has the last word.
  melody->Selected(true);
  // The accompaniment shows and the library hides.
  EXPECT_TRUE(accompany.Visible());
  EXPECT_FALSE(library.Visible());

  musicLib->Selected(true);
  EXPECT_TRUE(library.Visible());
  EXPECT_EQ(library.visited.size(), 1u);

  // A page link shows the library at that page.
  SetAppSetting(L"MusicLibHost", L"http://127.0.0.1:9/");
  // The library host was changed just above, and the link's page address is built from it.
  CControlUI* topBang = Find(L"opTopBang");
  ASSERT_NE(topBang, nullptr);
  // Melody is selected first so the library is hidden; the page link has to bring it back.
  melody->Selected(true);
  Send(L"selectchanged", topBang);
  EXPECT_TRUE(library.Visible());
  EXPECT_EQ(library.visited.back(), L"http://127.0.0.1:9/n8/rank/home/1-6666.html");

  // Refreshing the library loads the page it shows again.
  musicLib->Selected(true);
  // The refresh reloads the page the library shows, so a third address equal to the second is
  // recorded.
  Send(L"click", Find(L"btnRefresh"));
  ASSERT_EQ(library.visited.size(), 3u);
  EXPECT_EQ(library.visited[2], library.visited[1]);
}

TEST_F(MainFrameNotifyTest, SearchResultsStayOverThePagesWhenTheTopTabLetsGo) {
  FakeBrowser library, accompany;
  frame->m_pMusicLibBrowser = &library;
  frame->m_pAccompanyBrowser = &accompany;
  auto* melody = static_cast<COptionUI*>(Find(L"opMelody"));
  auto* tabs = static_cast<CTabLayoutUI*>(Find(L"righttabs"));
  ASSERT_NE(melody, nullptr);
  ASSERT_NE(tabs, nullptr);
  // Deselecting first guarantees that selecting melody sends a selection change, even if the
  // layout starts with it selected.
  melody->Selected(false);
  melody->Selected(true);
  ASSERT_TRUE(accompany.Visible());

  // A search hides the pages; its first answer deselects the top tab and shows the results.
  frame->ShowBrowsers(false, false);
  SearchResultInfo result;
  result.fileName = L"Singer - Song";
  frame->GetSearchPage().ShowFirstPage({result}, false);
  EXPECT_FALSE(melody->IsSelected());
  EXPECT_FALSE(accompany.Visible());
  EXPECT_FALSE(library.Visible());
  // Page 4 of "righttabs" holds the search results.
  EXPECT_EQ(tabs->GetCurSel(), 4);

  melody->Selected(true);
  EXPECT_TRUE(accompany.Visible());
  // Selecting the top tab again takes "righttabs" back to page 0.
  EXPECT_EQ(tabs->GetCurSel(), 0);
}

TEST_F(MainFrameNotifyTest, TheFormatComboRemembersAFormatWithoutTheCameraShown) {
  // One camera with two formats, so the format combo gets exactly two entries.
  frame->ApplyCameraList({DevInfo{L"cam", L"", {{L"MJPG", 640, 480}, {L"YUY2", 320, 240}}}});
  // The refill flag is raised around the fill as the frame does during a refill. The first format,
  // MJPG, becomes the current one.
  frame->m_bRefillingCameraCombos = true;
  frame->FillCameraCombos();
  frame->m_bRefillingCameraCombos = false;
  auto* combo = static_cast<CComboUI*>(Find(L"cmbDataTypeAndResolution"));
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->GetCount(), 2);
  EXPECT_EQ(frame->GetCameraFormat().subtypeName, L"MJPG");

  combo->SelectItem(1);
  EXPECT_EQ(frame->GetCameraFormat().subtypeName, L"YUY2");
  EXPECT_EQ(frame->GetCameraFormat().width, 320);
  wchar_t stored[64] = {};
  // A choice made while the camera is not shown changes the format in memory only, and the stored
  // setting stays empty.
  ReadEffectInfoString(L"Camera_Info", L"Camera_DataTypeAndResolution", stored, 64);
  EXPECT_STREQ(stored, L"");
}

// The song list's page in view with one open list of songs as users name them; their files exist.
struct RealSongList {
  CListUI* list = nullptr;
  CGroupItemDataUI* header = nullptr;
  std::vector<CSongItemDataUI*> rows;

  RealSongList(CPaintManagerUI& pm, CMgrSongList& lists) {
    // The songs' files go in a folder whose name holds a space and non-ASCII characters.
    const auto folder = testsupport::MakeTempDir("rows 歌曲");
    // Names with non-ASCII text, with spaces, and one long enough to be cut short in a row.
    for (const wchar_t* name : {L"周杰伦 - 晴天", L"A Song With Spaces",
                                L"一首名字很长很长很长很长很长很长的歌 (Live 版)"}) {
      SongItemInfo song;
      song.FileName = std::wstring(name) + L".mp3";
      const auto path = folder / win32::ToUtf8(song.FileName);
      // Each song has a real file on disk. Its content is not audio, since only the file's
      // existence matters here.
      testsupport::WriteFile(path, "not audio");
      song.LocalFilePath = win32::FromUtf8(path.string());
      song.IsLocalMusic = true;
      // rows.size() is read before the push, so the hashes come out as H0, H1 and H2.
      song.MusicFileHash = L"H" + std::to_wstring(rows.size());
      song.GroupKey = CMgrSongList::kDefaultGroupKey;
      song.SetDerivedNames(GetBufferFolder());
      CSongListItem* entry = lists.AddSong(song);
      rows.push_back(entry->GetRow());
      // The group is expanded so the rows are visible and laid out.
      lists.ExpandGroup(entry->GetGroup(), true);
      // All songs share the default group, so each pass stores the same header.
      header = entry->GetGroup()->GetHeader();
    }
    list = static_cast<CListUI*>(pm.FindControl(L"listSongList"));
    // Page 1 of "tabs" is the song list. The drain lets the layout place its rows.
    static_cast<CTabLayoutUI*>(pm.FindControl(L"tabs"))->SelectItem(1);
    duitest::Drain();
  }
};

// Integer midpoint; for example, a control spanning 10 to 31 gives 20.
POINT Middle(CControlUI* control) {
  const RECT rc = control->GetPos();
  return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

// Moves the mouse over the control as the user does.
void HoverOver(HWND hwnd, CControlUI* control) {
  const POINT pt = Middle(control);
  // A move with no button held. The drain lets the frame handle it and update its hover state.
  PostMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
  duitest::Drain();
}

// A double click plays a row; every row keeps the height its look is drawn for, so none leaves
// an empty band below it that a later double click would take for it.
TEST_F(MainFrameNotifyTest, ADoubleClickedSongRowKeepsItsHeightAndTheRowsTheirPlaces) {
  // Builds the three-song list from RealSongList above.
  RealSongList songs(frame->GetPaintManager(), frame->GetSongListManager());
  ASSERT_EQ(songs.rows.size(), 3u);
  // Every row's height is compared against the first row's, the height its look is drawn for.
  const int ownHeight = songs.rows[0]->GetFixedHeight();
  // As the system delivers a double click: the first press lands on the float panel over the
  // row, which hands the row the selection and gets out of the way of the second.
  auto doubleClick = [&](CControlUI* row) {
    const POINT pt = Middle(row);
    const LPARAM at = MAKELPARAM(pt.x, pt.y);
    // Only the button-up messages carry no button flag; every other message in the sequence says
    // the left button is down.
    for (UINT msg : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
      PostMessageW(frame->GetHWND(), msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, at);
    duitest::Drain();
  };
  // The same row twice checks that a row already playing is not changed again; then a different
  // row.
  for (CControlUI* row : {songs.rows[0], songs.rows[0], songs.rows[2]}) {
    doubleClick(row);
    // Layout is run first so the positions reflect any height change the double click made.
    frame->GetPaintManager().UpdateLayout();
    // The rows are stacked with no gaps from the header's bottom edge. With a header ending at 100
    // and a height of 40, the rows span 100 to 140, 140 to 180 and 180 to 220.
    int top = songs.header->GetPos().bottom;
    for (CControlUI* each : songs.rows) {
      EXPECT_EQ(each->GetFixedHeight(), ownHeight);
      EXPECT_EQ(each->GetPos().top, top);
      EXPECT_EQ(each->GetPos().bottom, top + ownHeight);
      top += ownHeight;
    }
  }
  // A list header is never enlarged.
  const int headerHeight = songs.header->GetFixedHeight();
  // Activating a header neither changes its height nor records it as the enlarged row.
  Send(L"itemactivate", songs.header);
  EXPECT_EQ(songs.header->GetFixedHeight(), headerHeight);
  EXPECT_EQ(frame->m_pEnlargedSongRow, nullptr);
}

TEST_F(MainFrameNotifyTest, TheFloatPanelCoversAnUnselectedSongRowAndPassesAPressToIt) {
  CControlUI* panel = Find(L"hotSongFloatPanel");
  ASSERT_NE(panel, nullptr);
  RealSongList songs(frame->GetPaintManager(), frame->GetSongListManager());
  ASSERT_EQ(songs.rows.size(), 3u);
  const HWND hwnd = frame->GetHWND();
  // Row 0 is selected before any hover.
  songs.rows[0]->SetSelected(true);

  HoverOver(hwnd, songs.rows[0]);
  EXPECT_FALSE(panel->IsVisible()) << "a selected row gets no panel";

  // Hovering the unselected row 2 shows the panel over it: the panel is tagged with the row's
  // pointer and its top matches the row's top.
  HoverOver(hwnd, songs.rows[2]);
  ASSERT_TRUE(panel->IsVisible());
  EXPECT_EQ(panel->GetTag(), reinterpret_cast<UINT_PTR>(songs.rows[2]));
  EXPECT_EQ(panel->GetPos().top, songs.rows[2]->GetPos().top);
  CControlUI* name = frame->GetPaintManager().FindSubControlByName(panel, L"songName");
  ASSERT_NE(name, nullptr);
  // The panel shows the row's name without the ".mp3" extension the song's file name has.
  EXPECT_EQ(std::wstring(name->GetText()), L"一首名字很长很长很长很长很长很长的歌 (Live 版)");

  // The pointer goes from the row straight onto the selected row, or out of the list: the panel
  // goes with the row it covered.
  HoverOver(hwnd, songs.rows[0]);
  // Moving straight onto the selected row hides the panel.
  EXPECT_FALSE(panel->IsVisible()) << "onto the selected row";
  HoverOver(hwnd, songs.rows[2]);
  ASSERT_TRUE(panel->IsVisible());
  // This point lies 20 pixels right of the list, at row 2's middle height, so the pointer leaves
  // the list without crossing another row.
  const POINT beside{songs.list->GetPos().right + 20, Middle(songs.rows[2]).y};
  PostMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(beside.x, beside.y));
  duitest::Drain();
  EXPECT_FALSE(panel->IsVisible()) << "out of the list";
  HoverOver(hwnd, songs.rows[2]);
  ASSERT_TRUE(panel->IsVisible());

  // A press on the panel selects the row below it.
  const POINT pt = Middle(panel);
  // A press and release on the panel go to the row below it. Row 2 becomes selected, row 0 loses
  // its selection and the panel hides.
  PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
  PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
  duitest::Drain();
  EXPECT_FALSE(panel->IsVisible());
  EXPECT_TRUE(songs.rows[2]->IsSelected());
  EXPECT_FALSE(songs.rows[0]->IsSelected());

  // The list's header hides the panel.
  HoverOver(hwnd, songs.rows[1]);
  // A row that is not selected shows the panel; moving onto the list header then hides it.
  ASSERT_TRUE(panel->IsVisible());
  HoverOver(hwnd, songs.header);
  EXPECT_FALSE(panel->IsVisible());

  // A row that left the list meanwhile is not selected.
  HoverOver(hwnd, songs.rows[1]);
  ASSERT_TRUE(panel->IsVisible());
  songs.rows[1]->SetSelected(true);
  // Removes the context song, which is row 1, just selected. This leaves no row selected while the
  // panel is still up.
  frame->GetSongListManager().RemoveContextSong();
  ASSERT_EQ(CSongItemDataUI::GetSelected(), nullptr);
  const POINT again = Middle(panel);
  // The panel now covers a row that is gone, so the press hides the panel and selects nothing.
  PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(again.x, again.y));
  PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(again.x, again.y));
  duitest::Drain();
  EXPECT_FALSE(panel->IsVisible());
  EXPECT_EQ(CSongItemDataUI::GetSelected(), nullptr);
}

TEST_F(MainFrameNotifyTest, TheSongListsNodesAreItsRealHeadersAndRows) {
  RealSongList songs(frame->GetPaintManager(), frame->GetSongListManager());
  ASSERT_NE(songs.header, nullptr);
  ASSERT_TRUE(songs.header->IsOpen());
  auto* list = dynamic_cast<CSongList*>(songs.list);
  ASSERT_NE(list, nullptr);
  // A header maps to a node that can be expanded.
  const auto node = CSongList::NodeOfRow(songs.header);
  ASSERT_TRUE(node.has_value());
  EXPECT_TRUE(list->CanExpandNode(*node));
  // Collapsing the node through the list closes the header and hides its rows.
  list->SetNodeExpanded(*node, false);
  EXPECT_FALSE(songs.header->IsOpen());
  EXPECT_FALSE(songs.rows[0]->IsVisible());
  // A song row's node cannot be expanded, and its text is the file name without its extension.
  const auto song = CSongList::NodeOfRow(songs.rows[0]);
  ASSERT_TRUE(song.has_value());
  EXPECT_FALSE(list->CanExpandNode(*song));
  EXPECT_EQ(song->text, L"周杰伦 - 晴天");
}

TEST_F(MainFrameNotifyTest, AMediaFileStartedFromItsPageShowsTheVideoWithoutTheCameraButton) {
  const auto dir = testsupport::MakeTempDir("media 视频");
  const auto video =
      testsupport::WriteVideo(dir, "我的 视频.wmv", "asf", "wmv2", 20, 64, 48, 0, 0, 255);
  ASSERT_FALSE(video.empty());
  // The video file is added to the media page but does not play yet.
  frame->m_mgrMediaPage.AddMediaFile(win32::FromUtf8(video.string()));
  CWndVideoPanel* panel = frame->m_mgrMyVideo.GetPanel();
  ASSERT_NE(panel, nullptr);
  HWND openCamera = panel->GetChildren().m_pOpenCamera->GetHWND();
  // No camera yet: the button asks for one over the own video.
  frame->m_mgrMyVideo.SelectTab(0);
  // With no camera and the video tab current, wanting the button shows it.
  frame->m_mgrMyVideo.SetOpenCameraWanted(true);
  ASSERT_TRUE(IsWindowVisible(openCamera));
  // The user is on the song list when the file starts.
  static_cast<COptionUI*>(Find(L"opMySongList"))->Selected(true);
  // The song-list tab is current before the file starts.
  ASSERT_EQ(static_cast<CTabLayoutUI*>(Find(L"tabs"))->GetCurSel(), 1);

  // Starting the file brings the video tab forward, selects its option and hides the camera
  // button.
  EXPECT_TRUE(Send(L"click", Find(L"btnMediaPlay")));
  ASSERT_TRUE(frame->m_mgrMediaPage.IsPlaying());
  EXPECT_EQ(static_cast<CTabLayoutUI*>(Find(L"tabs"))->GetCurSel(), 0);
  EXPECT_TRUE(static_cast<COptionUI*>(Find(L"opMyVideo"))->IsSelected());
  EXPECT_FALSE(IsWindowVisible(openCamera));

  // Deleting all asks first; cancel keeps the file playing, yes gives the idle picture back.
  const auto sources = [&] {
    // Only the first of the two source types is returned.
    videotype first = kVideoNone, second = kVideoNone;
    frame->GetVideoSource()->GetSourceType(first, second);
    return first;
  };
  ASSERT_EQ(sources(), kVideoMedia);
  boxes.clear();
  // Answer 2 cancels: the box shows, but the file stays listed and remains the source.
  answer = 2;
  EXPECT_TRUE(Send(L"click", Find(L"btnMediaDeleteAll")));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"是否要清空所有视频");
  EXPECT_FALSE(frame->m_mgrMediaPage.IsEmpty());
  EXPECT_EQ(sources(), kVideoMedia);
  // Answer 1 confirms: the list empties and the idle picture becomes the source again.
  answer = 1;
  EXPECT_TRUE(Send(L"click", Find(L"btnMediaDeleteAll")));
  EXPECT_TRUE(frame->m_mgrMediaPage.IsEmpty());
  EXPECT_EQ(sources(), kVideoDefault);
  // With no file playing and still no camera, the camera button shows again.
  EXPECT_TRUE(IsWindowVisible(openCamera)) << "the camera is asked for again";
}

TEST_F(MainFrameNotifyTest, AMediaFileThatEndsGivesWayToTheNextOne) {
  const auto dir = testsupport::MakeTempDir("media end");
  std::vector<std::wstring> files;
  for (const char* name : {"第一段.wmv", "second clip.wmv"}) {
    const auto video = testsupport::WriteVideo(dir, name, "asf", "wmv2", 8, 64, 48, 200, 0, 0);
    ASSERT_FALSE(video.empty());
    files.push_back(win32::FromUtf8(video.string()));
    frame->m_mgrMediaPage.AddMediaFile(files.back());
  }
  EXPECT_TRUE(Send(L"click", Find(L"btnMediaPlay")));
  ASSERT_EQ(frame->m_mgrMediaPage.GetPlayIndex(), 0);
  // The graph's end notice reaches the window as the program runs it, while the user looks at
  // the song list.
  static_cast<COptionUI*>(Find(L"opMySongList"))->Selected(true);
  // The end of the first file is delivered through the real message loop, so the test pumps until
  // the play index moves to the second file.
  ASSERT_TRUE(duitest::PumpUntil([&] { return frame->m_mgrMediaPage.GetPlayIndex() == 1; }));
  EXPECT_TRUE(frame->m_mgrMediaPage.IsPlaying());
  // The next file's start brings the video tab forward again, although the song list was selected.
  EXPECT_EQ(static_cast<CTabLayoutUI*>(Find(L"tabs"))->GetCurSel(), 0);
  // Playback is stopped so nothing is still playing when the fixture is torn down.
  frame->m_mgrMediaPage.StopPlay();
}

TEST_F(MainFrameNotifyTest, TheVideoPanelsButtonsReachTheWindow) {
  CWndVideoPanel* panel = frame->m_mgrMyVideo.GetPanel();
  ASSERT_NE(panel, nullptr);
  // The two-video button lives in an overlay window with a paint manager of its own. Its notices
  // reach the frame from there.
  CPaintManagerUI& overlay = panel->GetChildren().m_pTwoVideo->GetPaintManager();
  CControlUI* twoVideo = overlay.FindControl(L"btnTwoVideo");
  ASSERT_NE(twoVideo, nullptr);
  overlay.SendNotify(twoVideo, L"click");
  EXPECT_EQ(frame->m_mgrMyVideo.GetVideoDisplayMode(), 1);
  // The first click sets display mode 1 with the left-right layout; the second goes back to mode
  // 0.
  EXPECT_EQ(cvsource::CurrentDisplayMode(), cvsource::kLayoutLeftRight);
  overlay.SendNotify(twoVideo, L"click");
  EXPECT_EQ(frame->m_mgrMyVideo.GetVideoDisplayMode(), 0);

  // Without a camera the picture cannot be adjusted: the panel's window says so.
  CControlUI* adjust = panel->GetPaintManager().FindControl(L"btnAdjustVideo");
  // With no camera open, the adjust button's click shows one box, raised by the panel's window.
  ASSERT_NE(adjust, nullptr);
  boxes.clear();
  panel->GetPaintManager().SendNotify(adjust, L"click");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"摄像头尚未打开！");
  EXPECT_EQ(boxes[0].flags, 16);
}

TEST_F(MainFrameNotifyTest, TheCameraColourResetZeroesTheSlidersAndTheStoredValues) {
  const wchar_t* keys[] = {L"Adjust_Cam_Bright", L"Adjust_Cam_Contrast", L"Adjust_Cam_RedColor",
                           L"Adjust_Cam_GreenColor", L"Adjust_Cam_BlueColor"};
  const wchar_t* sliders[] = {L"adjust_bright_slider", L"adjust_contrast_slider",
                              L"adjust_red_slider", L"adjust_green_slider", L"adjust_blue_slider"};
  // The stored values and the sliders are first set to 30, so a zero afterwards can only come from
  // the reset.
  for (const wchar_t* key : keys) WriteEffectInfoInt(L"Cam_Color_Adjust", key, 30);
  for (const wchar_t* name : sliders) static_cast<CSliderUI*>(Find(name))->SetValue(30);
  EXPECT_TRUE(Send(L"click", Find(L"btn_reuse_defaut_param")));
  // The default of -1 makes a missing key fail the check instead of passing as 0.
  for (const wchar_t* key : keys)
    EXPECT_EQ(ReadEffectInfoInt(L"Cam_Color_Adjust", key, -1), 0) << win32::ToUtf8(key);
  for (const wchar_t* name : sliders)
    EXPECT_EQ(static_cast<CSliderUI*>(Find(name))->GetValue(), 0) << win32::ToUtf8(name);
  // The text labels beside the sliders are reset to "0" as well.
  EXPECT_EQ(std::wstring(Find(L"cam_bright_text")->GetText()), L"0");
  EXPECT_EQ(std::wstring(Find(L"cam_red_text")->GetText()), L"0");
}

TEST_F(MainFrameNotifyTest, TheHomePageButtonShowsTheGuideAgainAfterItWasHidden) {
  // The first click creates the guide window and shows it.
  EXPECT_TRUE(Send(L"click", Find(L"homepagebtn")));
  ASSERT_NE(frame->m_pNewGuide, nullptr);
  const HWND guide = frame->m_pNewGuide->GetHWND();
  EXPECT_TRUE(IsWindowVisible(guide));
  // The guide is hidden from outside. The next click shows the same window again instead of
  // creating a second one.
  ShowWindow(guide, SW_HIDE);
  EXPECT_TRUE(Send(L"click", Find(L"homepagebtn")));
  EXPECT_EQ(frame->m_pNewGuide->GetHWND(), guide) << "one guide window";
  EXPECT_TRUE(IsWindowVisible(guide));
}

TEST_F(MainFrameNotifyTest, ThePictureButtonsPlayTheSlideShowAndACancelledClearKeepsIt) {
  const auto dir = testsupport::MakeTempDir("pictures 图片");
  for (const char* name : {"海边 日落.png", "a picture with a rather long name.png"}) {
    // Each picture is a small, real PNG of one solid colour.
    testsupport::WriteFile(dir / name, duitest::SolidPng(64, 48, 0xFF3060A0));
    // tooBig is filled in by AddPicture but not checked here.
    bool tooBig = false;
    frame->m_mgrPicturePage.AddPicture(win32::FromUtf8((dir / name).string()), tooBig);
  }
  const auto firstSource = [&] {
    videotype first = kVideoNone, second = kVideoNone;
    frame->GetVideoSource()->GetSourceType(first, second);
    return first;
  };
  CControlUI* play = Find(L"btnPicPlay");
  ASSERT_NE(play, nullptr);
  // The first click already starts the show.
  EXPECT_EQ(std::wstring(play->GetText()), L"全部播放");
  // One click starts the show; the button then reads "停止" and the source becomes the picture.
  EXPECT_TRUE(Send(L"click", play));
  ASSERT_TRUE(frame->m_mgrPicturePage.IsPlaying());
  EXPECT_EQ(std::wstring(play->GetText()), L"停止");
  EXPECT_EQ(firstSource(), kVideoPicture);

  // Answer 2 cancels the clear: the pictures stay, the show keeps playing and the button keeps its
  // text.
  answer = 2;
  EXPECT_TRUE(Send(L"click", Find(L"btnPicDeleteAll")));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"是否要清空所有图片");
  EXPECT_FALSE(frame->m_mgrPicturePage.IsEmpty());
  EXPECT_TRUE(frame->m_mgrPicturePage.IsPlaying());
  EXPECT_EQ(std::wstring(play->GetText()), L"停止");
  EXPECT_EQ(firstSource(), kVideoPicture);

  // The play button's "停止" stops the show and the idle picture comes back.
  EXPECT_TRUE(Send(L"click", play));
  // The second click stops the show, the button reads "全部播放" again and the idle picture returns.
  EXPECT_FALSE(frame->m_mgrPicturePage.IsPlaying());
  EXPECT_EQ(std::wstring(play->GetText()), L"全部播放");
  EXPECT_EQ(firstSource(), kVideoDefault);

  // The show is started again before the confirmed clear. Clearing empties the page and leaves the
  // idle picture as the source.
  EXPECT_TRUE(Send(L"click", play));
  answer = 1;
  EXPECT_TRUE(Send(L"click", Find(L"btnPicDeleteAll")));
  EXPECT_TRUE(frame->m_mgrPicturePage.IsEmpty());
  EXPECT_EQ(firstSource(), kVideoDefault);
}

TEST_F(MainFrameNotifyTest, TheCloseButtonRefusesWhileRecordingUnlessItOnlyMinimises) {
  // No tray runs here to show the icon: "to the tray" minimises, so the window stays reachable.
  ASSERT_FALSE(frame->m_trayIcon.IsOnShow());
  // Close-to-minimise with recording: passed on, no box, minimised. Without it, record state 2 is
  // refused with the sound-recording message and state 1 with the video-recording one, and the
  // window stays open.
  struct Case {
    int closeToMin, recordState;
    bool passedOn;
    const wchar_t* box;
    bool minimised;
  } cases[] = {
      {1, 1, true, nullptr, true},
      {0, 2, false, L"您正在录音，请先停止录\n音，再退出程序。", false},
      {0, 1, false, L"您正在录像，请先停止录\n像，再退出程序。", false},
  };
  for (const Case& c : cases) {
    boxes.clear();
    // Each case starts from a restored window, so the minimised check reflects this case alone.
    ShowWindow(frame->GetHWND(), SW_RESTORE);
    SetAppSettingInt(L"CLOSETOMIN", c.closeToMin);
    frame->m_nRecordState = c.recordState;
    EXPECT_EQ(Send(L"click", Find(L"closebtn")), c.passedOn) << c.recordState;
    // Anything the click posted, such as the minimise, is handled before the checks.
    duitest::Drain();
    ASSERT_EQ(boxes.size(), c.box != nullptr ? 1u : 0u) << c.recordState;
    if (c.box != nullptr) {
      EXPECT_EQ(boxes[0].text, c.box);
      EXPECT_EQ(boxes[0].flags, 64);
    }
    EXPECT_TRUE(IsWindowVisible(frame->GetHWND())) << c.recordState;
    EXPECT_EQ(IsIconic(frame->GetHWND()) != FALSE, c.minimised) << c.recordState;
    EXPECT_TRUE(IsWindow(frame->GetHWND()));
  }

  // Otherwise the other popups close first, then the window.
  PlainWindow popup(WS_POPUP | WS_CAPTION | WS_VISIBLE);
  // The popup above is another top-level window with a caption, open while the close goes through.
  boxes.clear();
  frame->m_nRecordState = 0;
  SetAppSettingInt(L"CLOSETOMIN", 0);
  EXPECT_TRUE(Send(L"click", Find(L"closebtn")));
  // The other popup is gone as soon as the click returns. The frame itself closes later, through
  // the message loop.
  EXPECT_FALSE(IsWindow(popup.GetHWND()));
  // No box shows on this path.
  EXPECT_TRUE(duitest::PumpUntil([&] { return !IsWindow(frame->GetHWND()); }));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MainFrameNotifyTest, TheListsMenuNoticeOpensTheSelectedRowsMenu) {
  CMgrSongList& lists = frame->GetSongListManager();
  SongItemInfo song;
  song.FileName = L"Song A.mp3";
  song.MusicFileHash = L"AA01";
  song.GroupKey = CMgrSongList::kDefaultGroupKey;
  song.SetDerivedNames(GetBufferFolder());
  CSongListItem* entry = lists.AddSong(song);
  ASSERT_NE(entry, nullptr);
  // A tracked menu runs its own message loop until it closes. The actor's posted message gets the
  // check run from inside that loop.
  Actor actor;
  auto menuShown = [&] {
    UINT shown = 0;
    // The look at the popup is scheduled before the notice, so it runs while the menu is open.
    // Escape then closes the menu so Send can return.
    actor.Soon([&] {
      if (HWND popup = ShownPopup()) {
        shown = GetActiveSongListMenu();
        PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
      }
    });
    // A "menu" notice from the song list opens the menu of whatever it holds selected.
    Send(L"menu", Find(L"mySongList"));
    duitest::Drain();
    return shown;
  };
  // With nothing selected no popup opens, and the scheduled look runs during the drain and finds
  // nothing.
  EXPECT_EQ(menuShown(), 0u) << "no song is selected";
  lists.ExpandGroup(entry->GetGroup(), true);
  lists.SelectSong(entry, true);
  // A selected song opens the song menu and becomes the context song.
  EXPECT_EQ(menuShown(), kMenuSong);
  EXPECT_EQ(lists.GetContextSong(), entry) << "the menu's commands act on it";
  // Once the header is selected as well, the group's menu opens instead.
  entry->GetGroup()->GetHeader()->SetSelected(true);
  EXPECT_EQ(menuShown(), kMenuGroup) << "a selected list header: its list's menu";
  EXPECT_EQ(lists.GetContextGroup(), entry->GetGroup());
}

std::vector<SearchResultInfo> OnlineResults(int count) {
  // Long names with non-ASCII text and an index, distinct hashes R0, R1 and so on, and quality 2
  // in every row.
  std::vector<SearchResultInfo> rows;
  for (int i = 0; i < count; ++i) {
    SearchResultInfo row;
    row.fileName =
        L"邓紫棋 - 光年之外 第" + std::to_wstring(i) + L"版 (Live at the Arena, long name)";
    row.hash = L"R" + std::to_wstring(i);
    row.quality = 2;
    rows.push_back(row);
  }
  return rows;
}

TEST_F(MainFrameNotifyTest, SearchResultRowsShowTheirButtonsInsideThePane) {
  frame->GetSearchPage().ShowFirstPage(OnlineResults(3), true);
  DuiLib::CPaintManagerUI& pm = frame->GetPaintManager();
  // Setting the root to its own position lays out the whole tree again, so the rows just added
  // have real positions.
  pm.GetRoot()->SetPos(pm.GetRoot()->GetPos(), false);
  auto* list = static_cast<CListUI*>(Find(L"lstSongInfo"));
  ASSERT_NE(list, nullptr);
  const RECT pane = list->GetPos();
  ASSERT_GT(pane.right - pane.left, 0);
  for (int row = 0; row < 3; ++row) {
    // Each result row is looked up as a container so that its buttons can be found inside it.
    auto* line = static_cast<CContainerUI*>(list->GetItemAt(row)->GetInterface(L"Container"));
    ASSERT_NE(line, nullptr);
    for (const wchar_t* name : {L"btnsrch_play", L"btnsrch_add", L"btnsrch_down"}) {
      CControlUI* button = pm.FindSubControlByName(line, name);
      ASSERT_NE(button, nullptr) << win32::ToUtf8(name);
      const RECT rc = button->GetPos();
      EXPECT_GE(rc.left, pane.left) << win32::ToUtf8(name) << " of row " << row;
      EXPECT_LE(rc.right, pane.right) << win32::ToUtf8(name) << " of row " << row;
      // A click at its centre reaches it.
      const POINT centre{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
      // Hit-testing the centre has to return the button itself, not a control lying over it.
      EXPECT_EQ(pm.FindControl(centre), button) << win32::ToUtf8(name) << " of row " << row;
    }
  }
}

TEST_F(MainFrameNotifyTest, TheFindPanelOpensAndClosesBelowTheSongListWhileResultsShow) {
  CMgrSongList& lists = frame->GetSongListManager();
  for (const wchar_t* name : {L"光年之外.mp3", L"光辉岁月 (Beyond).mp3", L"Long Way Home.mp3"}) {
    SongItemInfo song;
    song.FileName = name;
    song.MusicFileHash = name;
    song.GroupKey = CMgrSongList::kDefaultGroupKey;
    song.SetDerivedNames(GetBufferFolder());
    ASSERT_NE(lists.AddSong(song), nullptr);
  }
  // Five online results fill the result list before the find panel is opened.
  frame->GetSearchPage().ShowFirstPage(OnlineResults(5), false);
  CControlUI* results = Find(L"lstSongInfo");
  ASSERT_NE(results, nullptr);
  auto* resultList = static_cast<CListUI*>(results);
  // The list holds one more item than there are results: the end row.
  ASSERT_EQ(resultList->GetCount(), 6);  // five rows and the end row
  // Tab 1 puts the song list in view.
  frame->m_mgrMyVideo.SelectTab(1);
  DuiLib::CPaintManagerUI& pm = frame->GetPaintManager();

  CControlUI* panel = Find(L"horSearchSongList");
  CControlUI* edit = Find(L"edtSearchSongList");
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(edit, nullptr);
  // The search button opens the find panel.
  Send(L"click", Find(L"btnSearchSong"));
  EXPECT_TRUE(panel->IsVisible());
  // The layout is run again so the panel's position reflects it being shown.
  pm.GetRoot()->SetPos(pm.GetRoot()->GetPos(), false);
  // Below the song list, inside the left pane.
  const RECT songs = Find(L"listSongList")->GetPos();
  const RECT left = Find(L"leftPane")->GetPos();
  // The panel sits within the song list's area, its top no higher than one panel height above the
  // list's bottom.
  EXPECT_GE(panel->GetPos().top, songs.top);
  EXPECT_GE(panel->GetPos().top, songs.bottom - (panel->GetPos().bottom - panel->GetPos().top));
  EXPECT_LE(panel->GetPos().bottom, left.bottom);
  EXPECT_LE(panel->GetPos().right, left.right);

  // "光" matches the first two songs but not "Long Way Home.mp3", so two matches are shown.
  edit->SetText(L"光");
  Send(L"textchanged", edit);
  CControlUI* found = Find(L"verSearchResult");
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(found->IsVisible());
  auto* foundList = static_cast<CContainerUI*>(found->GetInterface(L"Container"));
  ASSERT_NE(foundList, nullptr);
  EXPECT_EQ(foundList->GetCount(), 2);
  // Its own panel, directly above the find panel.
  EXPECT_EQ(found->GetPos().bottom, panel->GetPos().top);
  // The matches panel sits directly on top of the find panel and starts at the same left edge.
  EXPECT_EQ(found->GetPos().left, panel->GetPos().left);

  // The online results are untouched by all of it.
  EXPECT_EQ(Find(L"lstSongInfo"), results);
  EXPECT_EQ(resultList->GetCount(), 6);
  edit->SetText(L"");
  Send(L"textchanged", edit);
  // Closing the find panel with the text cleared hides both panels.
  Send(L"click", Find(L"btnSearchSongList"));
  EXPECT_FALSE(panel->IsVisible());
  EXPECT_FALSE(found->IsVisible());
  EXPECT_EQ(Find(L"lstSongInfo"), results);
  EXPECT_EQ(resultList->GetCount(), 6);
  // A new page of two results refills the same list: two rows and the end row.
  frame->GetSearchPage().ShowFirstPage(OnlineResults(2), false);
  EXPECT_EQ(resultList->GetCount(), 3) << "the page still fills the same list";
}

TEST_F(MainFrameNotifyTest, TheSongMenuShowsMoveToAsAFullItemWithItsText) {
  CMgrSongList& lists = frame->GetSongListManager();
  SongItemInfo song;
  song.FileName = L"周杰伦 - 晴天 (现场版).mp3";
  song.MusicFileHash = L"AA02";
  song.GroupKey = CMgrSongList::kDefaultGroupKey;
  song.SetDerivedNames(GetBufferFolder());
  CSongListItem* entry = lists.AddSong(song);
  ASSERT_NE(entry, nullptr);
  lists.ExpandGroup(entry->GetGroup(), true);
  lists.SelectSong(entry, true);
  // The popup as it shows: its pixels and its client size.
  struct Shown {
    // Four bytes per pixel, in the order win32::ReadWindowPixels writes them.
    std::vector<BYTE> px;
    int w = 0, h = 0;
  };
  Actor actor;
  auto showMenu = [&] {
    Shown shown;
    actor.Soon([&] {
      if (HWND popup = ShownPopup()) {
        win32::ReadWindowPixels(popup, shown.px, shown.w, shown.h);
        PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
      }
    });
    Send(L"menu", Find(L"mySongList"));
    duitest::Drain();
    return shown;
  };
  // A second list exists, so the song menu has somewhere to move the song to.
  ASSERT_NE(lists.GetOrCreateGroup(L"我的 最爱 歌单"), nullptr);
  const Shown withMove = showMenu();
  // Six commands and "移动到", all of full height (29) inside the 1-pixel frame; as a
  // separator it would be 14.
  EXPECT_EQ(withMove.h, 7 * 29 + 2);
  // Its row (the third) holds dark text pixels, as the other items do; a separator is a light
  // line only.
  auto darkPixels = [&](const Shown& s, int row) {
    int dark = 0;
    // Row r spans y from 1 + 29r to 1 + 29(r + 1), so row 2 covers 59 to 87. Columns from 25
    // onward skip the icon area. A pixel counts as dark when its first three bytes add up to less
    // than 3 × 0x90.
    for (int y = 1 + row * 29; y < 1 + (row + 1) * 29 && y < s.h; ++y)
      for (int x = 25; x < s.w - 1; ++x) {
        const BYTE* p = &s.px[(static_cast<size_t>(y) * s.w + x) * 4];
        if (p[0] + p[1] + p[2] < 3 * 0x90) ++dark;
      }
    return dark;
  };
  // A separator would have no dark pixels, so more than 20 in the third row show that the move
  // item is drawn as text.
  EXPECT_GT(darkPixels(withMove, 2), 20) << "移动到 is drawn with its text";
  EXPECT_GT(darkPixels(withMove, 0), 20) << "播放";
}

TEST_F(MainFrameNotifyTest, ThePlayModeMenuTicksTheCurrentModeAndTheListSwitch) {
  // Play mode 2 is the sequence item, and the list switch is on.
  frame->m_nPlayMode = 2;
  frame->m_bAutoSwitchList = true;
  CMenuWnd* menu = frame->ShowPlayModeMenu();
  ASSERT_NE(menu, nullptr);
  const auto ticked = [&](const wchar_t* item) {
    // An item counts as ticked only when its "bmpCheck" child shows "checked.png".
    CControlUI* check =
        menu->GetManager().FindSubControlByName(menu->FindControl(item), L"bmpCheck");
    return check != nullptr && std::wstring(check->GetBkImage()) == L"checked.png";
  };
  EXPECT_TRUE(ticked(L"menuSequence"));
  EXPECT_TRUE(ticked(L"menuAutoSwitchList"));
  for (const wchar_t* other : {L"menuSinglePlay", L"menuSingleAgain", L"menuRandom"})
    EXPECT_FALSE(ticked(other)) << win32::ToUtf8(other);
  RECT rc{};
  GetClientRect(menu->GetHWND(), &rc);
  // The menu's client area is 130 wide.
  EXPECT_EQ(rc.right - rc.left, 130);
  menu->Close();
  duitest::Drain();
}

TEST_F(MainFrameNotifyTest, TheAddMenusOpenBelowTheirButtons) {
  for (const wchar_t* name : {L"btnPicAdd", L"btnMediaAdd"}) {
    CControlUI* button = Find(name);
    ASSERT_NE(button, nullptr) << win32::ToUtf8(name);
    EXPECT_TRUE(Send(L"click", button));
    HWND menu = FindWindowW(L"MenuWnd", nullptr);
    ASSERT_NE(menu, nullptr) << win32::ToUtf8(name);
    // The expected corner is the button's bottom-left, turned into screen coordinates.
    POINT corner{button->GetPos().left, button->GetPos().bottom};
    ClientToScreen(frame->GetHWND(), &corner);
    RECT window{}, client{};
    GetWindowRect(menu, &window);
    GetClientRect(menu, &client);
    EXPECT_EQ(window.left, corner.x);
    EXPECT_EQ(window.top, corner.y);
    // Both add menus have the same 106 by 82 client area.
    EXPECT_EQ(client.right, 106);
    EXPECT_EQ(client.bottom, 82);
    // Each menu is destroyed and drained, so the next FindWindowW cannot find the previous one.
    DestroyWindow(menu);
    duitest::Drain();
  }
}

// The record and broadcast buttons of the video panel open their skin menus right under
// themselves at their sizes, each item showing its text.
TEST_F(MainFrameNotifyTest, TheVideoPanelsMenusOpenRightUnderTheirButtonsWithTheirItems) {
  CWndVideoPanel* panel = frame->m_mgrMyVideo.GetPanel();
  ASSERT_NE(panel, nullptr);
  // The record menu is 70 by 59 and the broadcast menu 100 by 59; each has two items.
  const struct {
    const wchar_t* button;
    SIZE size;
    int items;
  } cases[] = {{L"btnRecordVideo", {70, 59}, 2}, {L"btnBroadcast", {100, 59}, 2}};
  for (const auto& c : cases) {
    const std::string where = win32::ToUtf8(c.button);
    CControlUI* button = panel->GetPaintManager().FindControl(c.button);
    ASSERT_NE(button, nullptr) << where;
    // The panel's layout is run so the button's position is current before the corner is read.
    panel->GetPaintManager().UpdateLayout();
    EXPECT_TRUE(Send(L"click", button));
    HWND window = FindWindowW(L"MenuWnd", nullptr);
    ASSERT_NE(window, nullptr) << where;
    // The corner is converted from the panel window's coordinates, since the buttons belong to
    // that window.
    POINT corner{button->GetPos().left, button->GetPos().bottom};
    ClientToScreen(panel->GetHWND(), &corner);
    RECT place{}, client{};
    GetWindowRect(window, &place);
    GetClientRect(window, &client);
    EXPECT_EQ(place.left, corner.x) << where;
    EXPECT_EQ(place.top, corner.y) << where;
    EXPECT_EQ(client.right, c.size.cx) << where;
    EXPECT_EQ(client.bottom, c.size.cy) << where;
    // Each item's row (26 high inside the 1-pixel frame) holds dark text pixels.
    duitest::Drain();
    std::vector<BYTE> px;
    int w = 0, h = 0;
    ASSERT_TRUE(win32::ReadWindowPixels(window, px, w, h)) << where;
    for (int row = 0; row < c.items; ++row) {
      int dark = 0;
      // Row r spans y from 1 + 26r to 1 + 26(r + 1); the columns skip the one-pixel frame on
      // either side.
      for (int y = 1 + row * 26; y < 1 + (row + 1) * 26 && y < h; ++y)
        for (int x = 1; x < w - 1; ++x) {
          const BYTE* p = &px[(static_cast<size_t>(y) * w + x) * 4];
          if (p[0] + p[1] + p[2] < 3 * 0x90) ++dark;
        }
      EXPECT_GT(dark, 20) << where << " item " << row << " shows no text";
    }
    DestroyWindow(window);
    duitest::Drain();
  }
}

TEST_F(MainFrameNotifyTest, APhotoNeedsFiveMegabytesAndAFolderItsNameFits) {
  // 5242879 bytes is one byte short of 5 × 1024 × 1024 = 5242880. The click is refused, shows one
  // box and opens no photo window.
  ULONGLONG free = 5242879;
  NSFileHelper::SetDiskFreeSpaceReader([&](const std::wstring&) { return free; });
  EXPECT_FALSE(Send(L"click", Foreign(L"btnTakePhoto")));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            L"因您的磁盘空间不足无法保\n存文件，请先清理磁盘或更\n改照片拍摄的存储目录。");
  EXPECT_EQ(FindWindowW(L"TakePhoto", nullptr), nullptr);

  // 237 characters and the photo's name still make a path; one more would not.
  free = 5242880;
  // A slash and 236 characters, 237 in all: the photo window opens.
  SetAppSetting(L"PICDIR", L"/" + std::wstring(236, L'p'));
  EXPECT_TRUE(Send(L"click", Foreign(L"btnTakePhoto")));
  HWND photo = FindWindowW(L"TakePhoto", nullptr);
  EXPECT_NE(photo, nullptr);
  if (photo != nullptr) DestroyWindow(photo);
  // 238 characters: the click is still passed on, but no window opens and no new box appears.
  SetAppSetting(L"PICDIR", L"/" + std::wstring(237, L'p'));
  EXPECT_TRUE(Send(L"click", Foreign(L"btnTakePhoto")));
  EXPECT_EQ(FindWindowW(L"TakePhoto", nullptr), nullptr);
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(MainFrameNotifyTest, AnImportWithoutThePlayersListWithoutSongsOrWithoutRoomSaysSo) {
  // The rows run in order. The first needs no player, so none has been made before it.
  const struct {
    const char* lists;  // null: no player
    bool diskFull;      // no room in the data folder for the copy of the player's database
    const wchar_t* text;
    int flags;
  } cases[] = {
      {nullptr, false, L"未找到Velnor本地列表，请确认是否已安装7565版本或以上的Velnor播放器！", 48},
      {"create table Other(x integer);", false, L"您的Velnor本地列表中歌曲为空。", 64},
      {fixture::kSamplePlayerLists, true, L"列表保存失败：磁盘空间不足", 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(win32::ToUtf8(c.text));
    boxes.clear();
    // 7, 6 and 80 build a player of version 7.6.80, which reads "playlistV3.db".
    if (c.lists != nullptr)
      fixture::MakeFixturePlayer(testsupport::MakeTempDir("player"), 7, 6, 80, c.lists);
    {
      // The disk counts as full only inside this block, around the click.
      std::optional<testsupport::DiskFull> full;
      if (c.diskFull) full.emplace();
      EXPECT_TRUE(Send(L"click", Find(L"btnLoadVLList")));
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].flags, c.flags);
  }
  fixture::RemoveFixturePlayer();
}

// The import reads the player's lists from a copy in the data folder and removes that copy
// however the import ends; the player's own database stays as it was.
TEST_F(MainFrameNotifyTest, AnImportLeavesNoCopyOfThePlayersDatabase) {
  // 8192 bytes of 'x' stand for a database that cannot be read.
  const std::string damaged(8192, 'x');
  const struct {
    unsigned build;     // 7.5.x reads "playlist.db", 7.6.80 "playlistV3.db"
    const char* lists;  // null: a damaged database
    const char* ending;
  } cases[] = {
      {65, fixture::kSamplePlayerLists, "imported"},
      {80, fixture::kSamplePlayerLists, "imported"},
      {65, "create table Other(x integer);", "no songs"},
      {80, "create table Other(x integer);", "no songs"},
      {65, nullptr, "unreadable"},
      {80, nullptr, "unreadable"},
  };
  namespace fs = std::filesystem;
  // Once the import ends, the data folder is checked for leftover copies.
  const fs::path data = win32::ToPath(GetAppDataFolder());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ending) + ", 7." + (c.build == 80 ? "6." : "5.") +
                 std::to_string(c.build));
    const fs::path player = fixture::MakeFixturePlayer(testsupport::MakeTempDir("播放器 目录"), 7,
                                                       c.build == 80 ? 6 : 5, c.build, c.lists);
    // For the unreadable case the player's database is overwritten with junk before the import.
    if (c.lists == nullptr) testsupport::WriteFile(player, damaged);
    const std::string before = testsupport::ReadFile(player);
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(Send(L"click", Find(L"btnLoadVLList")));
    // Neither a temporary-named file nor anything whose name starts with "playlist" may remain in
    // the data folder, whether the import succeeded or failed.
    for (const auto& entry : fs::directory_iterator(data)) {
      const std::string name = entry.path().filename().string();
      EXPECT_FALSE(win32::IsTemporaryName(name) || name.rfind("playlist", 0) == 0) << name;
    }
    // The import reads the player's database but never writes it.
    EXPECT_EQ(testsupport::ReadFile(player), before) << "the player's own database";
  }
  fixture::RemoveFixturePlayer();
}

TEST_F(MainFrameNotifyTest, EverythingButTheRefusalsIsPassedOn) {
  // Every notice type is passed on, including an upper-case "CLICK", and so is a windowinit notice
  // with no sender.
  for (const wchar_t* type : {L"click", L"CLICK", L"selectchanged", L"mouseenter", L"timer"})
    EXPECT_TRUE(Send(type, Find(L"btnSearchInList"))) << win32::ToUtf8(type);
  EXPECT_TRUE(Send(L"windowinit", nullptr));
}

TEST_F(MainFrameNotifyTest, PlayProgressMovesTimeAndSliderOnlyOnceTheDurationIsKnown) {
  auto* slider = static_cast<CSliderUI*>(Find(L"sliderPlay"));
  ASSERT_NE(slider, nullptr);
  // Positions count ten-millionths of a second, so this is 65 s. With no duration known yet,
  // neither the time nor the slider moves.
  frame->OnPlayPosition(int64_t{65} * 10000000);
  duitest::Drain();
  EXPECT_EQ(std::wstring(Find(L"txtCurTime")->GetText()), L"00:00");
  EXPECT_EQ(slider->GetValue(), 0);

  // A duration of 100 s. The position of 65 s then shows as 01:05 with the slider at 65.
  frame->m_llDuration = int64_t{100} * 10000000;
  frame->SetDurationDisplay();
  frame->OnPlayPosition(int64_t{65} * 10000000);
  duitest::Drain();
  EXPECT_EQ(std::wstring(Find(L"txtCurTime")->GetText()), L"01:05");
  EXPECT_EQ(slider->GetValue(), 65);

  // Beyond a length that was too short the time moves and the slider stands at its end.
  frame->OnPlayPosition(int64_t{150} * 10000000);
  duitest::Drain();
  EXPECT_EQ(std::wstring(Find(L"txtCurTime")->GetText()), L"02:30");
  // At 150 s the time reads 02:30 and the slider stays at its end, 100.
  EXPECT_EQ(slider->GetValue(), 100);
}

TEST_F(MainFrameNotifyTest, StreamSizesShowInKibibytes) {
  auto* progress = static_cast<CProgressUI*>(Find(L"pgsSongDl"));
  ASSERT_NE(progress, nullptr);
  // 10 << 20 bytes is 10485760, which gives 10240 KiB.
  frame->OnDownloadTotal(10 << 20);
  // 2097664 bytes shows as 2048 KiB; the extra half kibibyte is dropped.
  frame->OnDownloadProgress((2 << 20) + 512);
  duitest::Drain();
  EXPECT_EQ(progress->GetMaxValue(), 10240);
  EXPECT_EQ(progress->GetValue(), 2048);
}

TEST_F(MainFrameNotifyTest, TheReceivedCodecPackageIsCopiedOnlyOnSuccess) {
  const auto folder = testsupport::MakeTempDir("codec");
  const auto package = folder / "download.cvz";
  testsupport::WriteFile(package, "package");
  // The copy lands in the data folder under the codec package's own name.
  const std::filesystem::path target(win32::ToUtf8(GetAppDataFolder()) +
                                     "/CvtbVideoCodec1.0.0.0.cvz");
  // Error 3 on an existing file copies nothing, and neither does a missing file without an error.
  // Only an existing file with error 0 is copied.
  struct Case {
    std::filesystem::path file;
    DWORD error;
    bool copied;
  } cases[] = {
      {package, 3, false},
      {folder / "missing.cvz", 0, false},
      {package, 0, true},
  };
  for (const Case& c : cases) {
    // The target is removed before each case, so a copy left by an earlier case cannot pass for
    // this one.
    std::filesystem::remove(target);
    auto result = std::make_unique<DownloadResult>();
    result->file = win32::FromPath(c.file);
    result->errorCode = c.error;
    // The result is handed over with the posted message, as the download thread hands it to the
    // window.
    ASSERT_TRUE(win32::PostRecord(frame->GetHWND(), kMsgMainCommand, kCmdCodecDownloaded,
                                  std::move(result)));
    duitest::Drain();
    EXPECT_EQ(std::filesystem::exists(target), c.copied) << c.error;
  }
}

TEST_F(MainFrameNotifyTest, CodecAdviceOpensOnlyTheConfiguredDownloadPage) {
  // Only a plain http host with a slash, answered with yes, opens a page, made of the host and the
  // plugin's path. A no answer, a non-http scheme, or a host holding a quote and a space opens
  // nothing.
  struct Case {
    const wchar_t* host;
    int answer;
    std::vector<std::string> opened;
  } cases[] = {
      {L"http://127.0.0.1:9/", 1, {"http://127.0.0.1:9/corvane/plugin/CvtbVideoCodec1.0.0.0.cvz"}},
      {L"http://127.0.0.1:9", 2, {}},
      {L"javascript:alert(1)//", 1, {}},
      {L"http://127.0.0.1:9/\" --x", 1, {}},
  };
  for (const Case& c : cases) {
    boxes.clear();
    opened.clear();
    answer = c.answer;
    SetAppSetting(L"DownloadHost", c.host);
    // The command is handled through the window's own message, just as it is when posted by the
    // program.
    PostCommand(kCmdCodecMissing);
    ASSERT_EQ(boxes.size(), 1u);
    // The box shows in every case with its "下载" button, whatever is opened afterwards.
    EXPECT_EQ(boxes[0].button, L"下载");
    EXPECT_EQ(opened, c.opened) << win32::ToUtf8(c.host);
  }
}

TEST_F(MainFrameNotifyTest, TheFaqPageIsOnTheConfiguredSite) {
  // The FAQ's path and query are appended directly to the configured host, which has no trailing
  // slash.
  SetAppSetting(L"SiteHost", L"https://127.0.0.1:9");
  PostCommand(kCmdOpenFaq);
  EXPECT_EQ(opened, std::vector<std::string>{
                        "https://127.0.0.1:9/index.php?action=faq&faq=faq&_source=tembra"});
}

TEST_F(MainFrameNotifyTest, PlayModeCommandsStoreTheModeAndTheListSwitchFlips) {
  // Each code stores mode code − kCmdPlayModeSingle, both in the frame and in the saved option, so
  // the last one stores 3.
  for (WPARAM code = kCmdPlayModeSingle; code <= kCmdPlayModeRandom; ++code) {
    PostCommand(code);
    EXPECT_EQ(frame->GetPlayMode(), static_cast<int>(code - kCmdPlayModeSingle));
    EXPECT_EQ(GetPlayModeOption(-1), static_cast<int>(code - kCmdPlayModeSingle));
  }
  // The toggle flips the switch and saves it as 1 when it turns on and 0 when it turns off.
  const bool before = frame->m_bAutoSwitchList;
  PostCommand(kCmdToggleAutoSwitchList);
  EXPECT_NE(frame->m_bAutoSwitchList, before);
  EXPECT_EQ(GetAutoswitchListOption(-1), before ? 0 : 1);
  // Codes without a row change nothing.
  for (WPARAM code : {0, 30, 39, 99}) PostCommand(code);
  // The mode is still 3, from the random command, after the codes that have no command.
  EXPECT_EQ(frame->GetPlayMode(), 3);
}

}  // namespace
