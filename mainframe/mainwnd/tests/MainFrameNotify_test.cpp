// The main window's dispatch on a headless window built from the packed layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BoboIni.h"
#include "EffectInfoIni.h"
#include "MainFrameWnd.h"
#include "OptionIni.h"
#include "PopupWindow.h"
#include "ShellFunctions.h"
#include "SongList.h"
#include "SongListControls.h"
#include "SongListMenus.h"
#include "TrackedPopup.h"
#include "WholeVerticalLayout.h"
#include "peers/FixturePlayer.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "utility/Files.h"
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
  using CMainFrameWnd::m_nPlayMode;
  using CMainFrameWnd::m_nRecordState;
  using CMainFrameWnd::m_pAccompanyBrowser;
  using CMainFrameWnd::m_pEnlargedSongRow;
  using CMainFrameWnd::m_pMusicLibBrowser;
  using CMainFrameWnd::ShowBrowsers;
  using CMainFrameWnd::ShowPlayModeMenu;
};

// A window of the UI thread with nothing in it.
class PlainWindow : public CWindowWnd {
 public:
  explicit PlainWindow(DWORD style) { Create(nullptr, L"plain", style, 0); }
  ~PlainWindow() override {
    if (IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"PlainWindow"; }
};

// A browser with a window of its own that remembers where it was sent.
class FakeBrowser : public CHtmlBrowserCtrl {
 public:
  FakeBrowser() { m_hWnd = window_.GetHWND(); }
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
  Actor() { Create(nullptr, L"actor", WS_POPUP, 0); }
  ~Actor() override {
    if (IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  }
  void Soon(std::function<void()> act) {
    m_act = std::move(act);
    PostMessageW(m_hWnd, kAct, 0, 0);
  }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"NotifyTestActor"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == kAct && m_act) {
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
    std::filesystem::create_directories(win32::ToUtf8(GetAppDataFolder()));
    const auto zip = testsupport::ProgramDir() / "skin" / "skin.zip";
    CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
    SetMessageBoxResponder([this](HWND, const std::wstring& text, const std::wstring&, int flags,
                                  const std::wstring& button) {
      boxes.push_back({text, flags, button});
      return answer;
    });
    win32::SetShellOpener([this](const std::string& target) {
      opened.push_back(target);
      return true;
    });
    frame = std::make_unique<FrameProbe>();
    ASSERT_NE(
        frame->Create(nullptr, L"Velnor Corvane Tembra", WS_POPUP | WS_VISIBLE, 0, 0, 0, 1000, 700),
        nullptr);
    duitest::Drain();
    ASSERT_NE(Find(L"whole"), nullptr);
  }

  void TearDown() override {
    if (frame) {
      frame->m_pMusicLibBrowser = nullptr;
      frame->m_pAccompanyBrowser = nullptr;
      if (IsWindow(frame->GetHWND())) DestroyWindow(frame->GetHWND());
      duitest::Drain();
      frame.reset();
    }
    SetMessageBoxResponder({});
    win32::SetShellOpener({});
    NSFileHelper::SetDiskFreeSpaceReader({});
  }

  CControlUI* Find(const wchar_t* name) { return frame->GetPaintManager().FindControl(name); }

  // A button of another window (the video panel's, the sound pad's) reaching the same notifier.
  CControlUI* Foreign(const wchar_t* name) {
    foreign.push_back(std::make_unique<CButtonUI>());
    foreign.back()->SetName(name);
    return foreign.back().get();
  }

  bool Send(const wchar_t* type, CControlUI* sender) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    return frame->DispatchNotify(msg);
  }

  // Lets the window handle what it posted to itself.
  void PostCommand(WPARAM code, LPARAM lParam = 0) {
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
  FakeBrowser library, accompany;
  frame->m_pMusicLibBrowser = &library;
  frame->m_pAccompanyBrowser = &accompany;
  auto* musicLib = static_cast<COptionUI*>(Find(L"opMusicLib"));
  auto* melody = static_cast<COptionUI*>(Find(L"opMelody"));
  ASSERT_NE(musicLib, nullptr);
  ASSERT_NE(melody, nullptr);

  musicLib->Selected(true);
  EXPECT_TRUE(library.Visible());
  EXPECT_FALSE(accompany.Visible());
  EXPECT_EQ(library.visited,
            std::vector<std::wstring>{L"http://127.0.0.1:18088/n8/html/home.html"});

  // The option losing the selection is told first, so the newly selected one has the last word.
  melody->Selected(true);
  EXPECT_TRUE(accompany.Visible());
  EXPECT_FALSE(library.Visible());

  musicLib->Selected(true);
  EXPECT_TRUE(library.Visible());
  EXPECT_EQ(library.visited.size(), 1u);

  // A page link shows the library at that page.
  SetAppSetting(L"MusicLibHost", L"http://127.0.0.1:9/");
  CControlUI* topBang = Find(L"opTopBang");
  ASSERT_NE(topBang, nullptr);
  melody->Selected(true);
  Send(L"selectchanged", topBang);
  EXPECT_TRUE(library.Visible());
  EXPECT_EQ(library.visited.back(), L"http://127.0.0.1:9/n8/rank/home/1-6666.html");

  // Refreshing the library loads the page it shows again.
  musicLib->Selected(true);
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
  EXPECT_EQ(tabs->GetCurSel(), 4);

  melody->Selected(true);
  EXPECT_TRUE(accompany.Visible());
  EXPECT_EQ(tabs->GetCurSel(), 0);
}

TEST_F(MainFrameNotifyTest, TheFormatComboRemembersAFormatWithoutTheCameraShown) {
  frame->ApplyCameraList({DevInfo{L"cam", L"", {{L"MJPG", 640, 480}, {L"YUY2", 320, 240}}}});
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
  ReadEffectInfoString(L"Camera_Info", L"Camera_DataTypeAndResolution", stored, 64);
  EXPECT_STREQ(stored, L"");
}

// Rows of the song list standing for two songs and a list.
struct SongRows {
  DuiLib::CSongList::Node first{false, false, L"first song"};
  DuiLib::CSongList::Node second{false, false, L"second song"};
  DuiLib::CSongList::Node group{true, true, L"默认列表"};
  CListContainerElementUI* rows[3] = {};

  explicit SongRows(CListUI* list) {
    DuiLib::CSongList::Node* nodes[] = {&first, &second, &group};
    for (int i = 0; i < 3; ++i) {
      rows[i] = new CListContainerElementUI();
      rows[i]->SetName(L"songListItem");
      rows[i]->SetFixedHeight(28);
      rows[i]->SetTag(reinterpret_cast<UINT_PTR>(nodes[i]));
      list->Add(rows[i]);
    }
  }
};

TEST_F(MainFrameNotifyTest, AnActivatedRowIsEnlargedAndTheOneBeforeShrinks) {
  auto* list = static_cast<CListUI*>(Find(L"listSongList"));
  ASSERT_NE(list, nullptr);
  SongRows songs(list);
  Send(L"itemactivate", songs.rows[0]);
  Send(L"itemactivate", songs.rows[0]);
  EXPECT_EQ(songs.rows[0]->GetFixedHeight(), 56);
  Send(L"itemactivate", songs.rows[1]);
  EXPECT_EQ(songs.rows[0]->GetFixedHeight(), 28);
  EXPECT_EQ(songs.rows[1]->GetFixedHeight(), 56);
  // A list header is never enlarged.
  Send(L"itemactivate", songs.rows[2]);
  EXPECT_EQ(songs.rows[2]->GetFixedHeight(), 28);
  EXPECT_EQ(frame->m_pEnlargedSongRow, songs.rows[1]);

  // The enlarged row may leave the list; the next activation leaves it alone.
  list->Remove(songs.rows[1]);
  Send(L"itemactivate", songs.rows[0]);
  EXPECT_EQ(songs.rows[0]->GetFixedHeight(), 56);
}

TEST_F(MainFrameNotifyTest, TheFloatPanelCoversAnUnselectedSongRowAndPassesAPressToIt) {
  auto* list = static_cast<CListUI*>(Find(L"listSongList"));
  CControlUI* panel = Find(L"hotSongFloatPanel");
  ASSERT_NE(list, nullptr);
  ASSERT_NE(panel, nullptr);
  SongRows songs(list);
  // Only rows on the page in view take a selection: the song list's page.
  static_cast<CTabLayoutUI*>(Find(L"tabs"))->SelectItem(1);
  duitest::Drain();
  ASSERT_TRUE(list->SelectItem(list->GetItemIndex(songs.rows[0])));

  Send(L"itementer", songs.rows[0]);
  EXPECT_FALSE(panel->IsVisible());

  Send(L"itementer", songs.rows[1]);
  EXPECT_TRUE(panel->IsVisible());
  EXPECT_EQ(panel->GetTag(), reinterpret_cast<UINT_PTR>(songs.rows[1]));
  EXPECT_EQ(panel->GetPos().top, songs.rows[1]->GetPos().top);
  CControlUI* name = frame->GetPaintManager().FindSubControlByName(panel, L"songName");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::wstring(name->GetText()), L"second song");

  Send(L"itementer", songs.rows[2]);
  EXPECT_FALSE(panel->IsVisible());

  // A row of another list is not the song list's, whatever its tag holds.
  CListContainerElementUI stranger;
  stranger.SetTag(reinterpret_cast<UINT_PTR>(&songs.second));
  Send(L"itementer", &stranger);
  EXPECT_FALSE(panel->IsVisible());

  Send(L"itementer", songs.rows[1]);
  TEventUI press;
  press.Type = UIEVENT_BUTTONDOWN;
  press.pSender = panel;
  panel->DoEvent(press);
  EXPECT_FALSE(panel->IsVisible());
  EXPECT_TRUE(songs.rows[1]->IsSelected());

  // A row that left the list meanwhile is not selected.
  list->SelectItem(1);
  Send(L"itementer", songs.rows[0]);
  ASSERT_TRUE(panel->IsVisible());
  list->Remove(songs.rows[0]);
  panel->DoEvent(press);
  EXPECT_FALSE(panel->IsVisible());
}

TEST_F(MainFrameNotifyTest, TheCloseButtonRefusesWhileRecordingUnlessItOnlyHides) {
  struct Case {
    int closeToMin, recordState;
    bool passedOn;
    const wchar_t* box;
    bool hidden;
  } cases[] = {
      {1, 1, true, nullptr, true},
      {0, 2, false, L"您正在录音，请先停止录\n音，再退出程序。", false},
      {0, 1, false, L"您正在录像，请先停止录\n像，再退出程序。", false},
  };
  for (const Case& c : cases) {
    boxes.clear();
    ShowWindow(frame->GetHWND(), SW_SHOW);
    SetAppSettingInt(L"CLOSETOMIN", c.closeToMin);
    frame->m_nRecordState = c.recordState;
    EXPECT_EQ(Send(L"click", Find(L"closebtn")), c.passedOn) << c.recordState;
    duitest::Drain();
    ASSERT_EQ(boxes.size(), c.box != nullptr ? 1u : 0u) << c.recordState;
    if (c.box != nullptr) {
      EXPECT_EQ(boxes[0].text, c.box);
      EXPECT_EQ(boxes[0].flags, 64);
    }
    EXPECT_EQ(IsWindowVisible(frame->GetHWND()) == FALSE, c.hidden) << c.recordState;
    EXPECT_TRUE(IsWindow(frame->GetHWND()));
  }

  // Otherwise the other popups close first, then the window.
  PlainWindow popup(WS_POPUP | WS_CAPTION | WS_VISIBLE);
  boxes.clear();
  frame->m_nRecordState = 0;
  SetAppSettingInt(L"CLOSETOMIN", 0);
  EXPECT_TRUE(Send(L"click", Find(L"closebtn")));
  EXPECT_FALSE(IsWindow(popup.GetHWND()));
  EXPECT_TRUE(duitest::PumpUntil([&] { return !IsWindow(frame->GetHWND()); }));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MainFrameNotifyTest, TheListsMenuNoticeOpensTheSelectedSongsMenu) {
  CMgrSongList& lists = frame->GetSongListManager();
  SongItemInfo song;
  song.FileName = L"Song A.mp3";
  song.MusicFileHash = L"AA01";
  song.GroupKey = CMgrSongList::kDefaultGroupKey;
  song.SetDerivedNames(GetBufferFolder());
  CSongListItem* entry = lists.AddSong(song);
  ASSERT_NE(entry, nullptr);
  Actor actor;
  auto menuShown = [&] {
    UINT shown = 0;
    actor.Soon([&] {
      if (HWND popup = ShownPopup()) {
        shown = GetActiveSongListMenu();
        PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
      }
    });
    Send(L"menu", Find(L"mySongList"));
    duitest::Drain();
    return shown;
  };
  EXPECT_EQ(menuShown(), 0u) << "no song is selected";
  lists.ExpandGroup(entry->GetGroup(), true);
  lists.SelectSong(entry, true);
  EXPECT_EQ(menuShown(), kMenuSong);
  EXPECT_EQ(lists.GetContextSong(), entry) << "the menu's commands act on it";
}

TEST_F(MainFrameNotifyTest, ThePlayModeMenuTicksTheCurrentModeAndTheListSwitch) {
  frame->m_nPlayMode = 2;
  frame->m_bAutoSwitchList = true;
  CMenuWnd* menu = frame->ShowPlayModeMenu();
  ASSERT_NE(menu, nullptr);
  const auto ticked = [&](const wchar_t* item) {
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
    POINT corner{button->GetPos().left, button->GetPos().bottom};
    ClientToScreen(frame->GetHWND(), &corner);
    RECT window{}, client{};
    GetWindowRect(menu, &window);
    GetClientRect(menu, &client);
    EXPECT_EQ(window.left, corner.x);
    EXPECT_EQ(window.top, corner.y);
    EXPECT_EQ(client.right, 106);
    EXPECT_EQ(client.bottom, 82);
    DestroyWindow(menu);
    duitest::Drain();
  }
}

TEST_F(MainFrameNotifyTest, APhotoNeedsFiveMegabytesAndAFolderItsNameFits) {
  ULONGLONG free = 5242879;
  NSFileHelper::SetDiskFreeSpaceReader([&](const std::wstring&) { return free; });
  EXPECT_FALSE(Send(L"click", Foreign(L"btnTakePhoto")));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            L"因您的磁盘空间不足无法保\n存文件，请先清理磁盘或更\n改照片拍摄的存储目录。");
  EXPECT_EQ(FindWindowW(L"TakePhoto", nullptr), nullptr);

  // 237 characters and the photo's name still make a path; one more would not.
  free = 5242880;
  SetAppSetting(L"PICDIR", L"/" + std::wstring(236, L'p'));
  EXPECT_TRUE(Send(L"click", Foreign(L"btnTakePhoto")));
  HWND photo = FindWindowW(L"TakePhoto", nullptr);
  EXPECT_NE(photo, nullptr);
  if (photo != nullptr) DestroyWindow(photo);
  SetAppSetting(L"PICDIR", L"/" + std::wstring(237, L'p'));
  EXPECT_TRUE(Send(L"click", Foreign(L"btnTakePhoto")));
  EXPECT_EQ(FindWindowW(L"TakePhoto", nullptr), nullptr);
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(MainFrameNotifyTest, AnImportWithoutThePlayersListOrWithoutSongsSaysSo) {
  const struct {
    bool player;
    const wchar_t* text;
    int flags;
  } cases[] = {
      {false, L"未找到Velnor本地列表，请确认是否已安装7565版本或以上的Velnor播放器！", 48},
      {true, L"您的Velnor本地列表中歌曲为空。", 64},
  };
  for (const auto& c : cases) {
    boxes.clear();
    if (c.player)
      fixture::MakeFixturePlayer(testsupport::MakeTempDir("player"), 7, 6, 80,
                                 "create table Other(x integer);");
    EXPECT_TRUE(Send(L"click", Find(L"btnLoadVLList")));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].flags, c.flags);
  }
  fixture::RemoveFixturePlayer();
}

TEST_F(MainFrameNotifyTest, EverythingButTheRefusalsIsPassedOn) {
  for (const wchar_t* type : {L"click", L"CLICK", L"selectchanged", L"mouseenter", L"timer"})
    EXPECT_TRUE(Send(type, Find(L"btnSearchInList"))) << win32::ToUtf8(type);
  EXPECT_TRUE(Send(L"windowinit", nullptr));
}

TEST_F(MainFrameNotifyTest, PlayProgressMovesTimeAndSliderOnlyOnceTheDurationIsKnown) {
  auto* slider = static_cast<CSliderUI*>(Find(L"sliderPlay"));
  ASSERT_NE(slider, nullptr);
  frame->OnPlayPosition(int64_t{65} * 10000000);
  duitest::Drain();
  EXPECT_EQ(std::wstring(Find(L"txtCurTime")->GetText()), L"00:00");
  EXPECT_EQ(slider->GetValue(), 0);

  frame->m_llDuration = int64_t{100} * 10000000;
  frame->SetDurationDisplay();
  frame->OnPlayPosition(int64_t{65} * 10000000);
  duitest::Drain();
  EXPECT_EQ(std::wstring(Find(L"txtCurTime")->GetText()), L"01:05");
  EXPECT_EQ(slider->GetValue(), 65);

  // Beyond the slider's range the time moves, the slider stays.
  frame->OnPlayPosition(int64_t{150} * 10000000);
  duitest::Drain();
  EXPECT_EQ(std::wstring(Find(L"txtCurTime")->GetText()), L"02:30");
  EXPECT_EQ(slider->GetValue(), 65);
}

TEST_F(MainFrameNotifyTest, StreamSizesShowInKibibytes) {
  auto* progress = static_cast<CProgressUI*>(Find(L"pgsSongDl"));
  ASSERT_NE(progress, nullptr);
  frame->OnDownloadTotal(10 << 20);
  frame->OnDownloadProgress((2 << 20) + 512);
  duitest::Drain();
  EXPECT_EQ(progress->GetMaxValue(), 10240);
  EXPECT_EQ(progress->GetValue(), 2048);
}

TEST_F(MainFrameNotifyTest, TheReceivedCodecPackageIsCopiedOnlyOnSuccess) {
  const auto folder = testsupport::MakeTempDir("codec");
  const auto package = folder / "download.cvz";
  testsupport::WriteFile(package, "package");
  const std::filesystem::path target(win32::ToUtf8(GetAppDataFolder()) +
                                     "/CvtbVideoCodec1.0.0.0.cvz");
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
    std::filesystem::remove(target);
    auto result = std::make_unique<DownloadResult>();
    result->file = win32::FromPath(c.file);
    result->errorCode = c.error;
    ASSERT_TRUE(win32::PostRecord(frame->GetHWND(), kMsgMainCommand, kCmdCodecDownloaded,
                                  std::move(result)));
    duitest::Drain();
    EXPECT_EQ(std::filesystem::exists(target), c.copied) << c.error;
  }
}

TEST_F(MainFrameNotifyTest, CodecAdviceOpensOnlyTheConfiguredDownloadPage) {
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
    PostCommand(kCmdCodecMissing);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].button, L"下载");
    EXPECT_EQ(opened, c.opened) << win32::ToUtf8(c.host);
  }
}

TEST_F(MainFrameNotifyTest, TheFaqPageIsOnTheConfiguredSite) {
  SetAppSetting(L"SiteHost", L"https://127.0.0.1:9");
  PostCommand(kCmdOpenFaq);
  EXPECT_EQ(opened, std::vector<std::string>{
                        "https://127.0.0.1:9/index.php?action=faq&faq=faq&_source=tembra"});
}

TEST_F(MainFrameNotifyTest, PlayModeCommandsStoreTheModeAndTheListSwitchFlips) {
  for (WPARAM code = kCmdPlayModeSingle; code <= kCmdPlayModeRandom; ++code) {
    PostCommand(code);
    EXPECT_EQ(frame->GetPlayMode(), static_cast<int>(code - kCmdPlayModeSingle));
    EXPECT_EQ(GetPlayModeOption(-1), static_cast<int>(code - kCmdPlayModeSingle));
  }
  const bool before = frame->m_bAutoSwitchList;
  PostCommand(kCmdToggleAutoSwitchList);
  EXPECT_NE(frame->m_bAutoSwitchList, before);
  EXPECT_EQ(GetAutoswitchListOption(-1), before ? 0 : 1);
  // Codes without a row change nothing.
  for (WPARAM code : {0, 30, 39, 99}) PostCommand(code);
  EXPECT_EQ(frame->GetPlayMode(), 3);
}

}  // namespace
