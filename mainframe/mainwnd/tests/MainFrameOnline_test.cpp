// The main window's online search and downloads against the local song service: search
// paging, song URLs from the two tracker hosts, downloads with their queue and the fall-back
// to the backup copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BoboIni.h"
#include "MainFrameWnd.h"
#include "OnlineFixture.h"
#include "OptionIni.h"
#include "PopupWindow.h"
#include "SearchHistory.h"
#include "ShellFunctions.h"
#include "SongListControls.h"
#include "SongListMenus.h"
#include "duilib/UICommonControls.h"
#include "peers/SongService.h"
#include "testsupport/DiskFull.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Wait.h"
#include "testsupport/Windows.h"
#include "tools/Tools.h"
#include "utility/HttpDownload.h"
#include "win32/Edit.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;

namespace {

using onlinetest::OnlineTest;

// The search box's native edit once the box has the focus, with no history yet.
HWND FocusSearchBox(CMainFrameWnd& wnd) {
  // Deleting the saved history file first means the drop-down has no earlier keywords to offer, so
  // later checks see only what the test itself typed.
  fs::remove(win32::ToUtf8(SearchHistoryPath()));
  DuiLib::CEditSearchUI* box = wnd.GetSearchBar().GetEdit();
  if (box == nullptr) return nullptr;
  box->SetFocus();
  // The native edit is read only after SetFocus. A box with no edit, or an edit with no native
  // window, gives null, and every caller asserts against null before posting to it.
  return box->GetNativeEdit() != nullptr ? box->GetNativeEdit()->GetHWND() : nullptr;
}

// The song's file holds back after its first bytes until the peer lets its stalls go, so that
// its download stays running.
void Stall(peers::SongService& service, const SongItemInfo& song) {
  peers::Resource slow;
  // A 20000-byte body that stops after its first 100 bytes keeps the transfer open until the
  // peer's ReleaseStalls. The body's content plays no part in the tests.
  slow.body = std::string(20000, 'y');
  slow.stallAt = 100;
  // The override is keyed by the path built from the song's file hash, so only this song's file
  // stalls. Backups and other songs are served as usual.
  service.Override(peers::SongService::SongPath(win32::ToUtf8(song.MusicFileHash)), slow);
}

// What the window tells the singer, each notice answered at once.
void RecordNotices(std::vector<std::wstring>& told, HWND window) {
  // Every message box is answered with 1 and its text is appended to told in order. The responder
  // holds told by reference, so the vector must outlive any notice raised while this responder is
  // set.
  SetMessageBoxResponder([&told, window](HWND owner, const std::wstring& text, const std::wstring&,
                                         int, const std::wstring&) {
    EXPECT_EQ(owner, window);
    told.push_back(text);
    return 1;
  });
}

TEST_F(OnlineTest, SearchPagesInAndAPendingPageIsAskedOnce) {
  // The keyword has blanks around it. The history check below shows that it is stored trimmed, as
  // "Song".
  wnd_->SearchMusic(CString(L"  Song "), 1);
  CMgrSearchPage& page = wnd_->GetSearchPage();
  // The first page carries 30 of the 40 results. The second page brings the total to 40, after
  // which HasMore turns false.
  ASSERT_TRUE(testsupport::PumpUntil([&] { return page.GetResults().size() == 30; }));
  EXPECT_TRUE(page.HasMore());
  EXPECT_EQ(wnd_->GetSearchHistory().front(), L"Song");
  wnd_->SearchMore();
  wnd_->SearchMore();  // page 2 is still on its way
  ASSERT_TRUE(testsupport::PumpUntil([&] { return page.GetResults().size() == 40; }));
  EXPECT_FALSE(page.HasMore());
  // This call comes after HasMore turned false, yet it still asks for page 3. Together with the
  // pending page 2 that was asked for only once, that makes exactly three search requests.
  wnd_->SearchMore();
  ASSERT_TRUE(testsupport::PumpUntil(
      [&] { return service_->RequestsTo("/new/app/i/search.php").size() == 3; }));
  const auto seen = service_->RequestsTo("/new/app/i/search.php");
  EXPECT_NE(seen[0].query.find("keyword=Song"), std::string::npos);
  EXPECT_NE(seen[0].query.find("page=1"), std::string::npos);
  EXPECT_NE(seen[1].query.find("page=2"), std::string::npos);
  EXPECT_NE(seen[2].query.find("page=3"), std::string::npos);
}

TEST_F(OnlineTest, TheResultRowsPlayAddAndDownload) {
  wnd_->SearchMusic(CString(L"Song"), 1);
  CMgrSearchPage& page = wnd_->GetSearchPage();
  ASSERT_TRUE(testsupport::PumpUntil([&] { return page.GetResults().size() == 30; }));
  auto* list = static_cast<DuiLib::CListUI*>(wnd_->GetPaintManager().FindControl(L"lstSongInfo"));
  // Each result row is a container, and index picks a column within it. The calls below treat
  // column 5 as add, column 6 as download and column 0 as the row's option.
  auto child = [&](int row, int index) {
    return static_cast<DuiLib::CContainerUI*>(list->GetItemAt(row))->GetItemAt(index);
  };
  auto send = [&](const wchar_t* type, DuiLib::CControlUI* sender) {
    DuiLib::TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    wnd_->DispatchNotify(msg);
  };
  auto entryOf = [&](int row) {
    // A result becomes a list entry through SongFromSearchResult with the same arguments used
    // throughout these tests. Its data key is what the lists are searched by, so entryOf is null
    // until the row has been added.
    SongItemInfo song = SongFromSearchResult(page.GetResults()[row], 1, L"");
    return Lists().FindSongByDataKey(song.GetDataKey());
  };
  send(L"click", child(3, 5));  // add
  send(L"click", child(4, 6));  // download
  send(L"optsrch_dblclick", child(5, 0));
  ASSERT_TRUE(testsupport::PumpUntil([&] {
    // The added row counts once it has a URL, and the downloaded row once it is local. The
    // double-clicked row needs no wait because it is checked for playing right after.
    return entryOf(3) != nullptr && !entryOf(3)->GetInfo().Url.empty() && entryOf(4) != nullptr &&
           IsLocal(entryOf(4)->GetInfo());
  }));
  ASSERT_NE(entryOf(5), nullptr);
  EXPECT_EQ(Lists().GetPlayingSong(), entryOf(5));
  EXPECT_NE(Lists().GetPlayingSong(), entryOf(3)) << "an added result does not play";
}

// The decoded value of a query parameter of a seen request.
std::string Param(const peers::SeenRequest& seen, const std::string& name) {
  for (const auto& [key, value] : seen.params)
    if (key == name) return value;
  return "<none>";
}

TEST_F(OnlineTest, OnlyAccompanimentsAddTheSuffixToTheKeywordSentNotToTheHistory) {
  auto* only = static_cast<DuiLib::COptionUI*>(
      wnd_->GetPaintManager().FindControl(L"btnOnlyMelody")->GetInterface(L"Option"));
  // One at a time: two requests on their way together reach the service in either order.
  const struct {
    bool only;
    const wchar_t* typed;
    const char* sent;
  } searches[] = {{true, L"周杰伦 晴天", "周杰伦 晴天 伴奏"},
                  {false, L"Long Song Name", "Long Song Name"}};
  size_t count = 0;
  for (const auto& search : searches) {
    SCOPED_TRACE(search.sent);
    // With the option selected, the keyword sent gains " 伴奏" while the typed text stays as it was.
    // With it cleared, the text goes out unchanged.
    only->Selected(search.only);
    wnd_->SearchMusic(CString(search.typed), 1);
    ++count;
    // The loop waits for the request count to reach count before searching again. That keeps
    // back() pointing at this search's own request.
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return service_->RequestsTo("/new/app/i/search.php").size() == count; }));
    EXPECT_EQ(Param(service_->RequestsTo("/new/app/i/search.php").back(), "keyword"), search.sent);
  }
  const std::vector<std::wstring> history = wnd_->GetSearchHistory();
  ASSERT_GE(history.size(), 2u);
  // The history is newest first: the second search, made with the option cleared, heads it. The
  // first search is stored without the suffix.
  EXPECT_EQ(history[0], L"Long Song Name");
  EXPECT_EQ(history[1], L"周杰伦 晴天");
}

TEST_F(OnlineTest, TheResultMenusCommandsActOnTheCheckedRowsInPageOrder) {
  // Searches for the whole song, so that the keywords sent are the menu's texts as they are.
  static_cast<DuiLib::COptionUI*>(
      wnd_->GetPaintManager().FindControl(L"btnOnlyMelody")->GetInterface(L"Option"))
      ->Selected(false);
  wnd_->SearchMusic(CString(L"Song"), 1);
  CMgrSearchPage& page = wnd_->GetSearchPage();
  ASSERT_TRUE(testsupport::PumpUntil([&] { return page.GetResults().size() == 30; }));
  auto* list = static_cast<DuiLib::CListUI*>(wnd_->GetPaintManager().FindControl(L"lstSongInfo"));
  auto option = [&](int row) {
    return static_cast<DuiLib::COptionUI*>(
        static_cast<DuiLib::CContainerUI*>(list->GetItemAt(row))->GetItemAt(0));
  };
  auto checkOnly = [&](std::initializer_list<int> rows) {
    // All 30 rows of the first page are cleared first, so only the listed rows are checked when a
    // command runs.
    for (int i = 0; i < 30; ++i) option(i)->Selected(false);
    // Checked from the bottom up: the page's order counts, not the clicks'.
    for (auto it = std::rbegin(rows); it != std::rend(rows); ++it) option(*it)->Selected(true);
  };
  auto entryOf = [&](int row) {
    SongItemInfo song = SongFromSearchResult(page.GetResults()[row], 1, L"");
    return Lists().FindSongByDataKey(song.GetDataKey());
  };
  auto command = [&](WPARAM code) {
    // The command is posted, not sent, so it goes through the window's message queue. The pump
    // then runs until no kMsgMainCommand is left for the window. PumpUntil's result is ignored, so
    // a command still waiting shows up as a failed check later on.
    PostMessageW(wnd_->GetHWND(), kMsgMainCommand, code, 0);
    MSG waiting;
    testsupport::PumpUntil([&] {
      return !PeekMessageW(&waiting, wnd_->GetHWND(), kMsgMainCommand, kMsgMainCommand,
                           PM_NOREMOVE);
    });
  };

  // Rows 20, 22 and 25 are added. The selection lands on row 20, the first in page order. Adding
  // alone starts nothing playing.
  checkOnly({20, 22, 25});
  command(kCmdSearchResultAdd);
  for (int row : {20, 22, 25}) ASSERT_NE(entryOf(row), nullptr) << row;
  ASSERT_NE(DuiLib::CSongItemDataUI::GetSelected(), nullptr);
  EXPECT_EQ(DuiLib::CSongItemDataUI::GetSelected()->GetItem(), entryOf(20));
  EXPECT_EQ(Lists().GetPlayingSong(), nullptr);

  checkOnly({26, 27});
  // Both checked rows join the list, and playback starts with row 26, the earlier of the two in
  // page order.
  command(kCmdSearchResultPlay);
  ASSERT_NE(entryOf(26), nullptr);
  ASSERT_NE(entryOf(27), nullptr);
  EXPECT_EQ(Lists().GetPlayingSong(), entryOf(26));

  checkOnly({28});
  // A download command also moves the selection to the downloaded row, as the check after the wait
  // shows.
  command(kCmdSearchResultDownload);
  ASSERT_TRUE(testsupport::PumpUntil(
      [&] { return entryOf(28) != nullptr && IsLocal(entryOf(28)->GetInfo()); }));
  EXPECT_EQ(DuiLib::CSongItemDataUI::GetSelected()->GetItem(), entryOf(28));

  // The row's menu keeps its singer and song name for the two search commands.
  DuiLib::TNotifyUI menu;
  menu.sType = L"menu";
  // The menu notification comes from row 29's option control. The window finds the menu by its
  // class name, "MenuWnd".
  menu.pSender = option(29);
  wnd_->DispatchNotify(menu);
  // A click on an item closes the menu before its command arrives.
  HWND shown = FindWindowW(L"MenuWnd", nullptr);
  ASSERT_NE(shown, nullptr);
  DestroyWindow(shown);
  // Result names have the form "singer - song". For "Singer0 - Song 11" the dash is at 8, so
  // substr(0, 7) gives "Singer0", dropping the space, and substr(10) gives "Song 11", skipping the
  // dash and the space after it.
  const std::wstring name = page.GetResults()[29].fileName;
  const size_t dash = name.find(L'-');
  ASSERT_NE(dash, std::wstring::npos);
  // One at a time: two requests on their way together reach the service in either order.
  const std::pair<WPARAM, std::wstring> searches[] = {{kCmdSearchSinger, name.substr(0, dash - 1)},
                                                      {kCmdSearchSongName, name.substr(dash + 2)}};
  // The count starts at 1 because the search for "Song" at the top of the test has already sent
  // one request.
  size_t sent = 1;
  for (const auto& [code, keyword] : searches) {
    command(code);
    ++sent;
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return service_->RequestsTo("/new/app/i/search.php").size() == sent; }));
    EXPECT_EQ(
        win32::FromUtf8(Param(service_->RequestsTo("/new/app/i/search.php").back(), "keyword")),
        keyword);
  }
}

TEST_F(OnlineTest, HistoryKeepsTheEightNewestKeywordsWithoutDuplicates) {
  // Searching k0 to k8 gives nine keywords for eight places. The repeated k3 moves from its old
  // place to the front, and the blank query is not stored. So k0 falls out and k3 leads, followed
  // by k8 down to k4 and then k2 and k1.
  for (int i = 0; i < 9; ++i) wnd_->SearchMusic(CString(L"k" + std::to_wstring(i)), 1);
  wnd_->SearchMusic(CString(L"k3"), 1);
  wnd_->SearchMusic(CString(L"   "), 1);
  const std::vector<std::wstring> expected = {L"k3", L"k8", L"k7", L"k6",
                                              L"k5", L"k4", L"k2", L"k1"};
  EXPECT_EQ(wnd_->GetSearchHistory(), expected);
  // The persisted setting must match the in-memory list exactly, in both order and length.
  EXPECT_EQ(LoadSearchHistoryOption(), expected);
  // The repeated k3 may meet its first request still running; blanks send nothing.
  ASSERT_TRUE(testsupport::PumpUntil(
      [&] { return service_->RequestsTo("/new/app/i/search.php").size() >= 9; }));
  // Every request must carry a k keyword. A request for the blank query would fail this loop.
  for (const peers::SeenRequest& seen : service_->RequestsTo("/new/app/i/search.php"))
    EXPECT_NE(seen.query.find("keyword=k"), std::string::npos) << seen.query;
}

TEST_F(OnlineTest, AnAddedResultGetsItsUrlWithoutPlaying) {
  SearchResultInfo result;
  result.fileName = L"Singer0 - Song 11";
  result.extName = L"mp3";
  // The hash is taken from entry 11 of a 40-song "Song" catalogue, so the service knows this song.
  result.hash = win32::FromUtf8(peers::MakeCatalogue(40, "Song", "")[11].hash);
  result.timeLength = 5;
  CSongListItem* entry = wnd_->AddSearchResultToList(result);
  ASSERT_NE(entry, nullptr);
  const std::wstring key = entry->GetInfo().GetDataKey();
  ASSERT_TRUE(
      testsupport::PumpUntil([&] { return !Lists().FindSongInfoByDataKey(key)->Url.empty(); }));
  const SongItemInfo* song = Lists().FindSongInfoByDataKey(key);
  EXPECT_NE(song->Url.find(L"/songs/" + result.hash), std::wstring::npos);
  EXPECT_TRUE(song->BackupUrl.empty());
  // The result's timeLength of 5 becomes a Duration of 5000, a factor of 1000.
  EXPECT_EQ(song->Duration, 5000);
  // Adding fetches the URL, but nothing starts playing.
  EXPECT_EQ(Lists().GetPlayingSong(), nullptr);
  // The same result again is the same entry.
  EXPECT_EQ(wnd_->AddSearchResultToList(result), Lists().FindSongByDataKey(key));
}

TEST_F(OnlineTest, ProgressReachesOnlyTheRowOfASongFileDownload) {
  const SongItemInfo song = Song(12);
  Lists().AddSong(song);
  const std::wstring key = song.GetDataKey();
  struct Case {
    int type;
    std::wstring key;
    int expected;
  } cases[] = {
      {kReqSearchMusic, key, -1},
      {kReqSongUrlDownload, key, -1},
      {kReqSongDownload, L"1_gone", -1},
      {kReqSongDownload, key, 42},
  };
  for (const Case& c : cases) {
    // The context lives on the stack for one iteration only. The task carries its address through
    // userValue, and OnHttpProgress reads it during the call.
    HttpRequestContext context(c.key, song.MusicFileHash, c.type, L"", false);
    DownloadTask task;
    task.userValue = reinterpret_cast<DWORD_PTR>(&context);
    wnd_->OnHttpProgress(42, reinterpret_cast<LPARAM>(&task));
    // The progress value 42 is passed as the first argument. Only a kReqSongDownload for a listed
    // key writes it. Because that case comes last, each earlier case still sees the initial -1,
    // which shows it left the row untouched.
    EXPECT_EQ(Lists().FindSongInfoByDataKey(key)->DownloadPercent, c.expected) << c.type;
  }
}

TEST_F(OnlineTest, TypingShowsFiveSuggestionsAndEnterSearchesTheBoxText) {
  const HWND native = FocusSearchBox(*wnd_);
  ASSERT_NE(native, nullptr);
  DuiLib::CEditSearchUI* box = wnd_->GetSearchBar().GetEdit();
  // One change, so that no later suggestion answer reopens the list after the search.
  static const wchar_t kTyped[] = L"So";
  PostMessageW(native, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(kTyped));
  DuiLib::CEditSearchDrop* drop = box->GetDropDown();
  ASSERT_NE(drop, nullptr);
  ASSERT_TRUE(testsupport::PumpUntil(
      [&] { return IsWindowVisible(drop->GetHWND()) && drop->GetTexts().size() == 5; }));
  // Suggestions use the search endpoint. The newest request there carries the typed "So".
  EXPECT_NE(service_->RequestsTo("/new/app/i/search.php").back().query.find("keyword=So"),
            std::string::npos);

  // Enter searches the box's text. Once the 30 results arrive, the drop-down must be hidden and
  // "So" stored both in memory and in the file.
  PostMessageW(native, WM_KEYDOWN, VK_RETURN, 1);
  ASSERT_TRUE(
      testsupport::PumpUntil([&] { return wnd_->GetSearchPage().GetResults().size() == 30; }));
  EXPECT_FALSE(IsWindowVisible(drop->GetHWND()));
  EXPECT_EQ(wnd_->GetSearchHistory().front(), L"So");
  EXPECT_EQ(ReadSearchHistory(SearchHistoryPath()), std::vector<std::wstring>{L"So"});
}

TEST_F(OnlineTest, TheSearchButtonKeepsABlankQueryInTheHistoryButSearchesNothing) {
  const HWND native = FocusSearchBox(*wnd_);
  ASSERT_NE(native, nullptr);
  SetWindowTextW(native, L"  ");
  DuiLib::CControlUI* button = wnd_->GetPaintManager().FindControl(L"btnSearch");
  ASSERT_NE(button, nullptr);
  // Laying out first makes GetPos return the button's current rectangle. The posted down and up
  // messages then land 5 pixels inside its top-left corner.
  wnd_->GetPaintManager().UpdateLayout();
  const RECT at = button->GetPos();
  PostMessageW(wnd_->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON,
               MAKELPARAM(static_cast<WORD>(at.left + 5), static_cast<WORD>(at.top + 5)));
  PostMessageW(wnd_->GetHWND(), WM_LBUTTONUP, 0,
               MAKELPARAM(static_cast<WORD>(at.left + 5), static_cast<WORD>(at.top + 5)));
  ASSERT_TRUE(
      testsupport::PumpUntil([&] { return !ReadSearchHistory(SearchHistoryPath()).empty(); }));
  // The button stores the blank text as typed, two spaces and untrimmed, unlike SearchMusic, which
  // drops blanks.
  EXPECT_EQ(ReadSearchHistory(SearchHistoryPath()), std::vector<std::wstring>{L"  "});
  // The predicate never holds, so this pumps for the given span of 200. That gives any search
  // request time to arrive before the check below.
  testsupport::PumpUntil([] { return false; }, 200);
  // An empty request list passes this loop. Only a request carrying that parameter would fail it.
  for (const peers::SeenRequest& seen : service_->RequestsTo("/new/app/i/search.php"))
    EXPECT_EQ(seen.query.find("cmd=300"), std::string::npos) << seen.query;
}

TEST_F(OnlineTest, DownloadsRunTwoAtATimeAndTheQueueAdvancesInOrder) {
  std::vector<SongItemInfo> songs;
  for (int i = 0; i < 4; ++i) songs.push_back(Song(i));
  // The files stall so that the first two stay running.
  for (int i = 0; i < 2; ++i) Stall(*service_, songs[i]);
  // With the default limit, songs 0 and 1 start at once and stay running because they stall. Songs
  // 2 and 3 wait in the queue in the order they were asked for.
  for (const SongItemInfo& song : songs) wnd_->DownloadSongRecord(song);
  EXPECT_EQ(wnd_->GetDownloadQueue(),
            (std::vector<std::wstring>{songs[2].GetDataKey(), songs[3].GetDataKey()}));
  EXPECT_EQ(Lists().FindSongInfoByDataKey(songs[2].GetDataKey())->DownloadPercent, -1);
  // From outside the lists a waiting song is left alone; the list's own "download" starts it.
  wnd_->DownloadSongRecord(songs[3]);
  EXPECT_EQ(wnd_->GetDownloadQueue().size(), 2u);
  // The list's own download takes song 3 out of the queue and starts it. Song 3 finishes while
  // songs 0 and 1 are still stalled, so this start does not wait for a free slot.
  wnd_->DownloadSong(*Lists().FindSongInfoByDataKey(songs[3].GetDataKey()));
  EXPECT_EQ(wnd_->GetDownloadQueue(), (std::vector<std::wstring>{songs[2].GetDataKey()}));
  ASSERT_TRUE(testsupport::PumpUntil([&] { return IsLocal(songs[3]); }));
  EXPECT_FALSE(IsLocal(songs[2]));
  peer_.ReleaseStalls();
  ASSERT_TRUE(testsupport::PumpUntil(
      [&] { return IsLocal(songs[0]) && IsLocal(songs[1]) && IsLocal(songs[2]); }));
  EXPECT_TRUE(wnd_->GetDownloadQueue().empty());
  // Each song ends up in the downloads folder under its FileName.
  for (const SongItemInfo& song : songs)
    EXPECT_TRUE(fs::exists(downloads_ / win32::ToUtf8(song.FileName)))
        << win32::ToUtf8(song.FileName);
}

TEST_F(OnlineTest, AStoredDownloadCountOutsideOneToNineRunsTwoAtATime) {
  // The song numbers continue across the three stored values, so each round works with four songs
  // no earlier round has used.
  int next = 0;
  for (const wchar_t* stored : {L"0", L"-3", L"10"}) {
    SetAppSetting(L"DOWNLOADCOUNT", stored);
    std::vector<SongItemInfo> songs;
    for (int i = 0; i < 4; ++i, ++next)
      songs.push_back(Song(next, "下载 上限 " + std::to_string(next)));
    for (int i = 0; i < 2; ++i) Stall(*service_, songs[i]);
    for (const SongItemInfo& song : songs) wnd_->DownloadSongRecord(song);
    // For 0, -3 and 10 alike, two songs start and two wait, the same as the default.
    EXPECT_EQ(wnd_->GetDownloadQueue(),
              (std::vector<std::wstring>{songs[2].GetDataKey(), songs[3].GetDataKey()}))
        << win32::ToUtf8(stored);
    peer_.ReleaseStalls();
    ASSERT_TRUE(testsupport::PumpUntil([&] {
      return std::all_of(songs.begin(), songs.end(), [&](const auto& s) { return IsLocal(s); });
    })) << win32::ToUtf8(stored);
  }
}

TEST_F(OnlineTest, RemovingAWaitingOrARunningDownloadLetsTheQueueGoOn) {
  // A limit of 1 lets only the first song run, which leaves three songs in the queue.
  SetAppSetting(L"DOWNLOADCOUNT", L"1");
  const SongItemInfo running = Song(30, "正在下载 的歌"), waiting = Song(31, "排队 的歌"),
                     next = Song(32, "A Song That Waits Long Enough To Notice"), last = Song(33);
  peers::Resource slow;
  slow.body = std::string(20000, 'y');
  slow.stallAt = 100;
  service_->Override(peers::SongService::SongPath(win32::ToUtf8(running.MusicFileHash)), slow);
  for (const SongItemInfo& song : {running, waiting, next, last}) wnd_->DownloadSongRecord(song);
  ASSERT_EQ(wnd_->GetDownloadQueue().size(), 3u);
  const std::string runningPath =
      peers::SongService::SongPath(win32::ToUtf8(running.MusicFileHash));
  // The wait until the stalled file has been asked for ensures the running song really is running
  // before it is removed.
  ASSERT_TRUE(testsupport::PumpUntil([&] { return !service_->RequestsTo(runningPath).empty(); }));
  // The song menu's "删除" on the waiting song, then on the running one.
  for (const SongItemInfo* song : {&waiting, &running}) {
    Lists().SelectSong(Lists().FindSongByDataKey(song->GetDataKey()), true);
    // SendMessageW handles the removal before returning. That is why the entry's absence can be
    // asserted straight after.
    SendMessageW(wnd_->GetHWND(), WM_COMMAND, kCmdRemoveSong, 0);
    ASSERT_EQ(Lists().FindSongByDataKey(song->GetDataKey()), nullptr);
  }
  peer_.ReleaseStalls();
  // Once the stall is released, the two songs left in the queue finish, and neither removed song
  // leaves a file behind.
  ASSERT_TRUE(testsupport::PumpUntil([&] { return IsLocal(next) && IsLocal(last); }));
  EXPECT_TRUE(wnd_->GetDownloadQueue().empty());
  EXPECT_FALSE(fs::exists(downloads_ / win32::ToUtf8(running.FileName)));
  EXPECT_FALSE(fs::exists(downloads_ / win32::ToUtf8(waiting.FileName)));
}

TEST_F(OnlineTest, AFileDroppedMidBodyComesFromTheBackupOnce) {
  const SongItemInfo song = Song(5);
  const std::string hash = win32::ToUtf8(song.MusicFileHash);
  peers::Resource dropping;
  dropping.body = std::string(20000, 'z');
  // The connection drops after 5000 of the 20000 bytes.
  dropping.dropAt = 5000;
  service_->Override(peers::SongService::SongPath(hash), dropping);
  wnd_->DownloadSongRecord(song);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return IsLocal(song); }));
  // The backup path is asked for exactly once, and the saved file still has all 20000 bytes.
  EXPECT_EQ(service_->RequestsTo(peers::SongService::BackupPath(hash)).size(), 1u);
  EXPECT_EQ(fs::file_size(downloads_ / win32::ToUtf8(song.FileName)), 20000u);
}

TEST_F(OnlineTest, AFailingBackupEndsTheDownloadAndFreesItsSlot) {
  SetAppSetting(L"DOWNLOADCOUNT", L"1");
  const SongItemInfo broken = Song(6), next = Song(7);
  const std::string hash = win32::ToUtf8(broken.MusicFileHash);
  peers::Resource missing;
  missing.status = 404;
  service_->Override(peers::SongService::SongPath(hash), missing);
  // Both the main file and the backup answer 404, so the download cannot succeed either way.
  service_->Override(peers::SongService::BackupPath(hash), missing);
  wnd_->DownloadSongRecord(broken);
  wnd_->DownloadSongRecord(next);
  // With a limit of 1, next can only finish if the broken song gave up its slot.
  ASSERT_TRUE(testsupport::PumpUntil([&] { return IsLocal(next); }));
  const SongItemInfo* failed = Lists().FindSongInfoByDataKey(broken.GetDataKey());
  ASSERT_NE(failed, nullptr);
  EXPECT_FALSE(failed->IsLocalMusic);
  EXPECT_FALSE(failed->IsDownloading());
}

// The download folder's disk fills once a song lies whole in its temporary file, while the
// song's end waits for the window: the singer is told the disk is full, the row stays online,
// and nothing of the song is left, half-written or whole.
TEST_F(OnlineTest, ASongThatDoesNotFitTheFullDiskIsToldAndLeavesNothing) {
  std::vector<std::wstring> told;
  RecordNotices(told, wnd_->GetHWND());
  const fs::path own = downloads_ / "我的 歌单.txt";
  testsupport::WriteFile(own, "the singer's own");
  const SongItemInfo song = Song(3, "周杰伦 - 晴天 (Live)");
  const fs::path temp = win32::ToPath(song.GetDownloadTempPath());
  Stall(*service_, song);
  wnd_->DownloadSongRecord(song);
  // The wait for the service to report one stall comes first. Only then is the stall released, so
  // the whole body goes out.
  ASSERT_TRUE(testsupport::PumpUntil([&] { return peer_.StalledNow() == 1; }));
  peer_.ReleaseStalls();
  // WaitUntil is used here, unlike the PumpUntil calls elsewhere. The temporary file appears while
  // the song's end is still waiting for the window.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return fs::exists(temp); }));
  {
    // The disk is full only inside this block. The pumping here lets the window finish the song
    // and raise its notice, and the checks below run after the disk is restored.
    testsupport::DiskFull full;
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !told.empty(); }));
  }
  EXPECT_EQ(told, std::vector<std::wstring>{kDownloadDiskFullText});
  const SongItemInfo* listed = Lists().FindSongInfoByDataKey(song.GetDataKey());
  ASSERT_NE(listed, nullptr);
  EXPECT_FALSE(listed->IsLocalMusic);
  EXPECT_FALSE(listed->IsDownloading());
  EXPECT_EQ(listed->LocalFilePath, L"");
  EXPECT_FALSE(fs::exists(temp));
  // Neither the temporary file nor its partial-download companion may remain.
  EXPECT_FALSE(fs::exists(win32::ToPath(PartialDownloadPath(song.GetDownloadTempPath()))));
  std::vector<fs::path> left;
  // The singer's own file must still be there, and it must be the folder's only entry.
  for (const auto& item : fs::directory_iterator(downloads_)) left.push_back(item.path());
  EXPECT_EQ(left, std::vector<fs::path>{own});
}

TEST_F(OnlineTest, TrackerFallsBackToThePlainHostOnceThenGivesUp) {
  // The CDN host is pointed at a local address the test uses as unreachable, so only the plain
  // host can answer.
  SetAppSetting(kTrackerCdnHostKey, L"http://127.0.0.1:9");
  const SongItemInfo song = Song(8);
  wnd_->DownloadSongRecord(song);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return IsLocal(song); }));
  // Only one tracker request reaches the service, the one to the plain host, and the song still
  // downloads from it.
  EXPECT_EQ(TrackerRequests(), 1u);  // only the plain host was reached
  // Both hosts the same dead address: the plain host's failure still ends the chain.
  SetAppSetting(kTrackerHostKey, L"http://127.0.0.1:9");
  const SongItemInfo lost = Song(9);
  wnd_->DownloadSongRecord(lost);
  ASSERT_TRUE(testsupport::PumpUntil(
      [&] { return !Lists().FindSongInfoByDataKey(lost.GetDataKey())->IsDownloading(); }));
  // With both hosts unreachable, no new request reaches the service. The count stays at 1, the
  // download stops, and the song stays online.
  EXPECT_EQ(TrackerRequests(), 1u);
  EXPECT_FALSE(IsLocal(lost));
}

TEST_F(OnlineTest, PlayingAnOnlineEntryAsksTheTrackerForItsUrl) {
  SetAppSetting(kTrackerCdnHostKey, L"http://127.0.0.1:9");
  const SongItemInfo song = Song(13);
  CSongListItem* entry = Lists().AddSong(song);
  ASSERT_NE(entry, nullptr);
  Lists().PlaySong(entry, false);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return !entry->GetInfo().Url.empty(); }));
  EXPECT_EQ(TrackerRequests(), 1u);  // the plain host, after the CDN host failed
  // A URL fetched for playing comes with a backup URL under /backup/, unlike the added result in
  // the earlier test, whose BackupUrl stays empty.
  EXPECT_NE(entry->GetInfo().BackupUrl.find(L"/backup/"), std::wstring::npos);
  EXPECT_EQ(entry->GetInfo().Duration, 5000);
  EXPECT_EQ(Lists().GetPlayingSong(), entry);
}

// Songs the download folder cannot take (it cannot be made): each stays online, frees its slot
// and is told.
TEST_F(OnlineTest, AFailedCopyLeavesTheSongOnlineAndFreesItsSlot) {
  std::vector<std::wstring> told;
  RecordNotices(told, wnd_->GetHWND());
  SetAppSetting(L"DOWNLOADCOUNT", L"1");
  // A folder under a regular file cannot be written.
  std::ofstream(downloads_ / "file") << "x";
  // The folder path lies under a regular file, so it cannot be created. Each song's copy into it
  // fails.
  SetAppSetting(L"DOWNLOADDIR", win32::FromPath(downloads_ / "file" / "sub"));
  const SongItemInfo first = Song(14), second = Song(15);
  wnd_->DownloadSongRecord(first);
  wnd_->DownloadSongRecord(second);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return wnd_->GetDownloadQueue().empty(); }));
  // A failed download ends with no progress at all.
  ASSERT_TRUE(testsupport::PumpUntil(
      [&] { return Lists().FindSongInfoByDataKey(second.GetDataKey())->DownloadPercent == -1; }));
  // A download asked for again fetches the whole file anew: nothing is kept for it.
  for (const SongItemInfo& song : {first, second}) {
    EXPECT_FALSE(IsLocal(song));
    // No temporary file remains, so a later request starts over from the first byte.
    EXPECT_FALSE(fs::exists(win32::ToUtf8(song.GetDownloadTempPath())))
        << win32::ToUtf8(song.GetDownloadTempPath());
  }
  // Each failure is told.
  EXPECT_EQ(told, std::vector<std::wstring>(2, L"歌曲下载失败：文件无法写入"));
}

// The longest name the service may give, 255 Chinese characters, is 765 bytes of UTF-8, three
// times what one file name may take: the song still downloads from its result row, and its file,
// its play cache and its lyric are each named by the name cut between two characters, with their
// extensions.
TEST_F(OnlineTest, ASongWithTheLongestNameIsSavedUnderANameThatFits) {
  const std::wstring chars = L"很长的歌名里每个字都占三个字节";
  std::wstring name;
  while (name.size() < kMaxSongNameChars) name += chars[name.size() % chars.size()];
  // The catalogue has two "Long" songs, each with a 20000-byte body of 'x'. The first is renamed
  // to the long name before publishing.
  auto songs = peers::MakeCatalogue(2, "Long", std::string(20000, 'x'));
  songs[0].fileName = win32::ToUtf8(name);
  service_->Publish(songs);
  wnd_->SearchMusic(CString(L"很长的歌名"), 1);
  CMgrSearchPage& page = wnd_->GetSearchPage();
  ASSERT_TRUE(testsupport::PumpUntil([&] { return page.GetResults().size() == 2; }));
  ASSERT_EQ(page.GetResults()[0].fileName, name);
  auto* list = static_cast<DuiLib::CListUI*>(wnd_->GetPaintManager().FindControl(L"lstSongInfo"));
  DuiLib::TNotifyUI download;
  download.sType = L"click";
  // Column 6 of the first row is its download button.
  download.pSender = static_cast<DuiLib::CContainerUI*>(list->GetItemAt(0))->GetItemAt(6);
  wnd_->DispatchNotify(download);
  const std::wstring key = SongFromSearchResult(page.GetResults()[0], 1, L"").GetDataKey();
  const auto listed = [&] { return Lists().FindSongInfoByDataKey(key); };
  ASSERT_NE(listed(), nullptr);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return listed()->IsLocalMusic; }))
      << "the downloaded song was kept";
  wnd_->RequestLyricByHash(*listed());  // the service has a lyric for the first song
  ASSERT_TRUE(testsupport::PumpUntil([&] { return !listed()->LyricLocalPath.empty(); }));
  const SongItemInfo* song = listed();

  const struct {
    const char* what;
    std::wstring path;
    const wchar_t* extension;
  } files[] = {
      {"download", song->LocalFilePath, L".mp3"},
      {"play cache", song->CachedFilePath, L".mp3"},
      {"lyric", song->LyricLocalPath, L".zwl"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.what);
    const fs::path path = win32::ToPath(f.path);
    const std::wstring fileName = win32::FromPath(path.filename());
    // The file name's narrow string must not be longer than 255.
    EXPECT_LE(path.filename().string().size(), 255u);
    ASSERT_GT(fileName.size(), 13u);
    // The name's start in whole characters, and a mark that sets the cut name apart.
    const std::wstring stem = fileName.substr(0, fileName.size() - 13);
    EXPECT_EQ(fileName.substr(stem.size() + 9), f.extension);
    EXPECT_EQ(fileName[stem.size()], L'~');
    EXPECT_EQ(name.substr(0, stem.size()), stem) << "the name's start, whole characters";
    // The kept start must be more than 60 characters long. That shows the cut keeps a sizeable
    // part of the name rather than a token stub.
    EXPECT_GT(stem.size(), 60u);
  }
  EXPECT_EQ(win32::ToPath(song->LocalFilePath).parent_path(), downloads_);
  // The download is saved in the download folder itself and holds the published body byte for
  // byte.
  EXPECT_EQ(testsupport::ReadFile(win32::ToPath(song->LocalFilePath)), std::string(20000, 'x'));
  EXPECT_TRUE(fs::exists(win32::ToPath(song->LyricLocalPath)));
}

TEST_F(OnlineTest, AHostileFileNameStaysInTheDownloadFolder) {
  const SongItemInfo song = Song(10, "../../escape");
  wnd_->DownloadSongRecord(song);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return IsLocal(song); }));
  // The slashes in "../../escape" become underscores, so the file lands in the download folder as
  // ".._.._escape.mp3". Nothing is written two levels above the folder.
  EXPECT_TRUE(fs::exists(downloads_ / ".._.._escape.mp3"));
  EXPECT_FALSE(fs::exists(downloads_.parent_path().parent_path() / "escape.mp3"));
}

}  // namespace
