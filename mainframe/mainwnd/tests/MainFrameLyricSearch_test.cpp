// The lyric answers of the main window against the local song service: a song's lyric by its
// hash, the lyric search window's candidates and the lyric chosen there, and the requests still
// running when the window goes.
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "LyricSearchWnd.h"
#include "OnlineFixture.h"
#include "ZwlCodec.h"
#include "testsupport/Wait.h"
#include "utility/Files.h"
#include "utility/HttpDownload.h"
#include "win32/Time.h"

namespace {

using onlinetest::OnlineTest;
namespace fs = std::filesystem;
using DuiLib::CControlUI;
using DuiLib::TNotifyUI;

std::string ReadAll(const std::wstring& path) {
  std::ifstream in(win32::ToUtf8(path), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Names in the folder that begin with the stem (and end with the end): what a request for that
// song left there.
std::vector<std::string> LeftIn(const std::wstring& folder, const std::wstring& stem,
                                const std::wstring& end = L"") {
  std::vector<std::string> left;
  std::error_code ignored;
  for (const auto& item : fs::directory_iterator(win32::ToPath(folder), ignored)) {
    const std::wstring name = win32::FromPath(item.path().filename());
    if (name.starts_with(stem) && name.ends_with(end)) left.push_back(win32::ToUtf8(name));
  }
  return left;
}

// The user's temporary folder, where the program's downloads arrive, and how their names begin.
std::wstring TempFolder() { return GetTempDir(); }
constexpr const wchar_t* kOwnTemp = L"cvtb_";

std::string ServiceLyric(int index) {
  return peers::SongService::LyricFile(peers::MakeCatalogue(40, "Song", "")[index]);
}

class LyricSearchTest : public OnlineTest {
 protected:
  LyricSearchWnd& Window() {
    if (wnd_->GetLyricSearchWnd() == nullptr) wnd_->OpenLyricSearch();
    return *wnd_->GetLyricSearchWnd();
  }
  DuiLib::CListUI* Rows() {
    return static_cast<DuiLib::CListUI*>(Window().GetPaintManager().FindControl(L"listLyricInfo"));
  }
  CControlUI* RowChild(int row, int child) {
    return static_cast<DuiLib::CContainerUI*>(Rows()->GetItemAt(row))->GetItemAt(child);
  }
  void Send(const wchar_t* type, CControlUI* sender) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    Window().Notify(msg);
  }
  void Click(const wchar_t* name) { Send(L"click", Window().GetPaintManager().FindControl(name)); }
  bool Idle() {
    return testsupport::PumpUntil(
        [&] { return RequestContextsInFlight(wnd_->m_httpDownload) == 0; });
  }
  std::vector<std::string> KidsAsked() {
    std::vector<std::string> kids;
    for (const peers::SeenRequest& seen : service_->RequestsTo("/new/app/i/zwl.php"))
      for (const auto& [name, value] : seen.params)
        if (name == "kid") kids.push_back(value);
    return kids;
  }
};

TEST_F(LyricSearchTest, ClosingTheWindowFromTheDesktopHidesItAndEndsNoLoop) {
  const HWND hwnd = Window().GetHWND();
  ASSERT_TRUE(IsWindowVisible(hwnd));
  MSG quit{};
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_EQ(wnd_->GetLyricSearchWnd()->GetHWND(), hwnd);
  // Destroyed by anyone else, it still ends no loop and the main window forgets it.
  DestroyWindow(hwnd);
  EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(wnd_->GetLyricSearchWnd(), nullptr);
  wnd_->ActivateLyricSearch();
  EXPECT_TRUE(IsWindowVisible(Window().GetHWND())) << "a new one opens";
}

TEST_F(LyricSearchTest, TheChosenLyricReplacesTheSongsLyric) {
  // A name that would climb out of the lyrics folder stays one file name in it.
  const SongItemInfo added = Song(2, "../../Song 2");
  ASSERT_NE(Lists().AddSong(added), nullptr);
  const std::wstring key = added.GetDataKey();
  wnd_->OpenLyricSearch();
  EXPECT_TRUE(IsWindowVisible(Window().GetHWND())) << "no song playing: shown empty";
  EXPECT_TRUE(service_->RequestsTo("/new/app/i/zwl.php").empty());

  Window().OpenForSong(*Lists().FindSongInfoByDataKey(key));
  ASSERT_TRUE(testsupport::PumpUntil([&] { return Window().GetCandidates().size() == 6; }));
  ASSERT_EQ(Rows()->GetCount(), 6);
  Click(L"btnSelect");
  ASSERT_TRUE(Idle());
  EXPECT_TRUE(KidsAsked().empty()) << "nothing selected yet";

  const struct {
    int row;
    std::string kid;
  } choices[] = {{2, "kid2"}, {4, "kid4"}};
  std::wstring lyricPath;
  for (const auto& choice : choices) {
    Send(L"click", RowChild(choice.row, 0));
    Click(L"btnSelect");
    ASSERT_TRUE(Idle());
    ASSERT_EQ(KidsAsked().back(), choice.kid);
    const SongItemInfo* song = Lists().FindSongInfoByDataKey(key);
    ASSERT_FALSE(song->LyricLocalPath.empty());
    if (lyricPath.empty()) lyricPath = song->LyricLocalPath;
    EXPECT_EQ(song->LyricLocalPath, lyricPath) << "a song with a lyric keeps its file";
    EXPECT_EQ(ReadAll(lyricPath), ServiceLyric(choice.row));
  }
  EXPECT_EQ(lyricPath,
            std::wstring(
                wnd_->GetLyricFilePath(added.FileName.c_str(), added.MusicFileHash).GetString()));
  EXPECT_EQ(LeftIn(TempFolder(), kOwnTemp), std::vector<std::string>{})
      << "what arrived has served";
}

// Two songs of one name choose their lyrics at the same moment: each arrives in a file of its
// own and becomes its own song's lyric. One song chooses again only once its choice has come.
TEST_F(LyricSearchTest, TwoSongsOfOneNameChooseTheirLyricsAtOnce) {
  const SongItemInfo first = Song(0, "同名 歌"), second = Song(1, "同名 歌");
  ASSERT_NE(Lists().AddSong(first), nullptr);
  ASSERT_NE(Lists().AddSong(second), nullptr);
  // The first song's lyric stops part of the way until the second's has come.
  peers::Resource slow{std::string(8000, 'a')};
  slow.stallAt = 4000;
  peer_.Serve("/new/app/i/zwl.php", {{"cmd", "201"}, {"kid", "kid1"}}, slow);
  peer_.Serve("/new/app/i/zwl.php", {{"cmd", "201"}, {"kid", "kid2"}},
              peers::Resource{std::string(6000, 'b')});
  const auto choose = [&](const SongItemInfo& song, const wchar_t* kid) {
    Window().OpenForSong(*Lists().FindSongInfoByDataKey(song.GetDataKey()));
    LyricSearchInfo candidate;
    candidate.kid = kid;
    return Window().DownloadLyric(candidate);
  };
  ASSERT_TRUE(choose(first, L"kid1"));
  ASSERT_TRUE(testsupport::PumpUntil([&] {
    return peer_.StalledNow() == 1 && !LeftIn(TempFolder(), L"", PartialDownloadPath(L"")).empty();
  }));
  EXPECT_FALSE(choose(first, L"kid3")) << "the song's first choice is still on its way";
  ASSERT_TRUE(choose(second, L"kid2"));
  ASSERT_TRUE(testsupport::PumpUntil(
      [&] { return !Lists().FindSongInfoByDataKey(second.GetDataKey())->LyricLocalPath.empty(); }));
  peer_.ReleaseStalls();
  ASSERT_TRUE(Idle());
  const std::wstring firstLyric = Lists().FindSongInfoByDataKey(first.GetDataKey())->LyricLocalPath;
  const std::wstring secondLyric =
      Lists().FindSongInfoByDataKey(second.GetDataKey())->LyricLocalPath;
  EXPECT_NE(firstLyric, secondLyric);
  EXPECT_TRUE(ReadAll(firstLyric) == std::string(8000, 'a')) << win32::ToUtf8(firstLyric);
  EXPECT_TRUE(ReadAll(secondLyric) == std::string(6000, 'b')) << win32::ToUtf8(secondLyric);
}

TEST_F(LyricSearchTest, TheWindowShowsSevenRowsAndSearchesATypedName) {
  LyricSearchInfo any;
  any.kid = L"kid0";
  EXPECT_FALSE(Window().DownloadLyric(any)) << "no song yet: a lyric has nowhere to go";
  Window().OpenForSong(Song(3));
  ASSERT_TRUE(Idle());
  std::vector<LyricSearchInfo> candidates(12);
  for (int i = 0; i < 12; ++i) {
    candidates[i].kid = L"c" + std::to_wstring(i);
    candidates[i].grade = i * 5;
  }
  Window().ShowResults(candidates);
  ASSERT_EQ(Rows()->GetCount(), LyricSearchWnd::kMaxRows);
  EXPECT_EQ(Window().GetCandidates().size(), 12u);
  // Selecting marks the grade picture; the row before loses its mark.
  Send(L"click", RowChild(1, 0));
  Send(L"click", RowChild(6, 0));
  Send(L"click", RowChild(6, 0));
  EXPECT_EQ(Window().GetSelectedIndex(), 6);
  EXPECT_NE(std::wstring(RowChild(6, 5)->GetBkImage()).find(L"grade_image_sel.png"),
            std::wstring::npos);
  EXPECT_EQ(std::wstring(RowChild(1, 5)->GetBkImage()).find(L"_sel"), std::wstring::npos);
  Send(L"opt_lyricsel_dblclick", RowChild(6, 0));
  ASSERT_TRUE(Idle());
  EXPECT_EQ(KidsAsked(), std::vector<std::string>{"c6"});

  // A typed name loses what looks like an extension.
  Window().GetPaintManager().FindControl(L"editSongName")->SetText(L"My.Song.v2");
  Click(L"btnSearch");
  ASSERT_TRUE(Idle());
  const auto seen = service_->RequestsTo("/new/app/i/zwl.php");
  EXPECT_NE(seen.back().query.find("keyword=My.Song&"), std::string::npos) << seen.back().query;

  Window().SetSongDuration(215000);
  EXPECT_EQ(std::wstring(Window().GetPaintManager().FindControl(L"songTimeTip")->GetText()),
            L"您当前播放的歌曲时长是 03:35");
  const std::pair<int, int> levels[] = {{0, 1}, {10, 1}, {11, 2}, {50, 5}, {51, 6}, {-1, 6}};
  for (const auto& [grade, level] : levels) EXPECT_EQ(LyricSearchWnd::GradeLevel(grade), level);
}

TEST_F(LyricSearchTest, AFailedAnswerLeavesAHiddenWindowHidden) {
  Window().ShowResults({});
  Click(L"xbtn");
  ASSERT_FALSE(IsWindowVisible(Window().GetHWND()));
  SetForegroundWindow(wnd_->GetHWND());
  wnd_->ActivateLyricSearch();
  EXPECT_EQ(GetForegroundWindow(), wnd_->GetHWND()) << "a hidden window stays behind";
  peers::Resource broken;
  broken.body = R"({"status":1,"data":[{"kid":7}]})";
  peer_.Serve("/new/app/i/zwl.php", {{"cmd", "201"}}, broken);
  EXPECT_TRUE(Window().RequestLyricList(Song(3)));
  ASSERT_TRUE(Idle());
  EXPECT_FALSE(IsWindowVisible(Window().GetHWND()));
  // A good answer brings it back, and the main window can bring it forward.
  service_->Publish(peers::MakeCatalogue(40, "Song", std::string(20000, 'x')));
  // The downloader forgets a finished address just after posting its answer: until then it
  // refuses the same address again.
  EXPECT_TRUE(testsupport::PumpUntil([&] { return Window().RequestLyricList(Song(3)); }));
  ASSERT_TRUE(Idle());
  EXPECT_TRUE(IsWindowVisible(Window().GetHWND()));
  wnd_->ActivateLyricSearch();
  EXPECT_EQ(GetForegroundWindow(), Window().GetHWND());
  LyricSearchWnd detached(nullptr);
  EXPECT_FALSE(detached.RequestLyricList(Song(3))) << "no downloader, no request";
}

TEST_F(LyricSearchTest, ALyricByHashIsKeptOnlyWhenTheServiceHasOne) {
  const struct {
    int index;
    bool hasLyric;  // the service has a lyric for every other song
  } cases[] = {{0, true}, {1, false}};
  for (const auto& c : cases) {
    const SongItemInfo added = Song(c.index);
    ASSERT_NE(Lists().AddSong(added), nullptr);
    wnd_->RequestLyricByHash(*Lists().FindSongInfoByDataKey(added.GetDataKey()));
    ASSERT_TRUE(Idle());
    const SongItemInfo* song = Lists().FindSongInfoByDataKey(added.GetDataKey());
    const std::wstring path =
        wnd_->GetLyricFilePath(added.FileName.c_str(), added.MusicFileHash).GetString();
    EXPECT_EQ(song->LyricLocalPath, c.hasLyric ? path : L"") << c.index;
    if (c.hasLyric) {
      EXPECT_EQ(ReadAll(path), ServiceLyric(c.index));
    }
    // Nothing else of the answer, whole, part or empty, in either folder.
    const std::wstring stem = RemoveFileExtension(added.FileName);
    EXPECT_EQ(LeftIn(GetLyricsFolder(), stem),
              c.hasLyric ? std::vector<std::string>{win32::ToUtf8(stem) + ".zwl"}
                         : std::vector<std::string>{})
        << c.index;
    EXPECT_EQ(LeftIn(TempFolder(), kOwnTemp), std::vector<std::string>{}) << c.index;
  }
}

// The same song in two lists asks for its lyric again once the first answer has arrived but
// before the window has read it: the answer waits in the temporary folder, the lyrics folder is
// not touched until then, and both rows get the one lyric file it becomes.
TEST_F(LyricSearchTest, ALyricOnItsWayForTheSameSongIsItsOwn) {
  const SongItemInfo first = Song(0);
  SongItemInfo copy = first;
  copy.GroupKey = Lists().GetOrCreateGroup(L"另一个列表")->GetKey();
  ASSERT_NE(Lists().AddSong(first), nullptr);
  ASSERT_NE(Lists().AddSong(copy), nullptr);
  const std::wstring path =
      wnd_->GetLyricFilePath(first.FileName.c_str(), first.MusicFileHash).GetString();
  wnd_->RequestLyricByHash(*Lists().FindSongInfoByDataKey(first.GetDataKey()));
  MSG waiting{};
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    return PeekMessageW(&waiting, nullptr, kMsgHttpDone, kMsgHttpDone, PM_NOREMOVE) != FALSE;
  }));
  EXPECT_FALSE(fs::exists(win32::ToPath(path)));
  EXPECT_EQ(LeftIn(TempFolder(), kOwnTemp).size(), 1u);
  wnd_->RequestLyricByHash(*Lists().FindSongInfoByDataKey(copy.GetDataKey()));
  ASSERT_TRUE(Idle());
  for (const SongItemInfo& song : {first, copy})
    EXPECT_EQ(Lists().FindSongInfoByDataKey(song.GetDataKey())->LyricLocalPath, path);
  const auto files = std::distance(fs::directory_iterator(win32::ToPath(path).parent_path()),
                                   fs::directory_iterator());
  EXPECT_EQ(files, 1);
  EXPECT_EQ(ReadAll(path), ServiceLyric(0));
  EXPECT_EQ(LeftIn(TempFolder(), kOwnTemp), std::vector<std::string>{});
}

// A lyric answer is cut off past the largest lyric container and nothing of it is kept: no lyric
// file, no part to resume, no candidate list. One of exactly that size is taken like any other.
TEST_F(LyricSearchTest, ALyricAnswerPastTheLargestContainerIsCutOffAndNotKept) {
  const auto hashOf = [](int index) { return peers::MakeCatalogue(40, "Song", "")[index].hash; };
  const auto sized = [](size_t size) { return peers::Resource{std::string(size, 'z')}; };
  peers::Resource endless = sized(64 << 10);
  endless.endless = true;

  // A playing song's lyric by its hash.
  const struct {
    const char* what;
    int index;  // an even song: the service has a lyric for it
    peers::Resource answer;
    bool kept;
  } byHash[] = {
      {"at the bound", 0, sized(kZwlMaxFileSize), true},
      {"announced past it", 2, sized(kZwlMaxFileSize + 1), false},
      {"without end", 4, endless, false},
  };
  for (const auto& c : byHash) {
    SCOPED_TRACE(c.what);
    peer_.Serve("/new/app/i/zwl.php", {{"cmd", "200"}, {"hash", hashOf(c.index)}}, c.answer);
    const SongItemInfo added = Song(c.index);
    ASSERT_NE(Lists().AddSong(added), nullptr);
    wnd_->RequestLyricByHash(*Lists().FindSongInfoByDataKey(added.GetDataKey()));
    ASSERT_TRUE(Idle());
    const std::wstring path =
        wnd_->GetLyricFilePath(added.FileName.c_str(), added.MusicFileHash).GetString();
    EXPECT_EQ(Lists().FindSongInfoByDataKey(added.GetDataKey())->LyricLocalPath,
              c.kept ? path : L"");
    EXPECT_EQ(ReadAll(path).size(), c.kept ? kZwlMaxFileSize : 0u);
    EXPECT_FALSE(fs::exists(win32::ToUtf8(PartialDownloadPath(path))));
    EXPECT_EQ(LeftIn(TempFolder(), kOwnTemp), std::vector<std::string>{});
  }

  // A lyric chosen in the search window: the song's own lyric stays as it was.
  const SongItemInfo chosenFor = Song(0);
  const std::wstring lyricPath =
      Lists().FindSongInfoByDataKey(chosenFor.GetDataKey())->LyricLocalPath;
  ASSERT_FALSE(lyricPath.empty());
  peer_.Serve("/new/app/i/zwl.php", {{"cmd", "201"}, {"kid", "kid3"}}, endless);
  Window().OpenForSong(*Lists().FindSongInfoByDataKey(chosenFor.GetDataKey()));
  ASSERT_TRUE(testsupport::PumpUntil([&] { return Window().GetCandidates().size() == 6; }));
  ASSERT_TRUE(Window().DownloadLyric(Window().GetCandidates()[3]));
  ASSERT_TRUE(Idle());
  EXPECT_EQ(KidsAsked(), std::vector<std::string>{"kid3"});
  EXPECT_EQ(Lists().FindSongInfoByDataKey(chosenFor.GetDataKey())->LyricLocalPath, lyricPath);
  EXPECT_EQ(ReadAll(lyricPath).size(), kZwlMaxFileSize);
  EXPECT_EQ(LeftIn(TempFolder(), kOwnTemp), std::vector<std::string>{});

  // The candidate list, read into memory: a hidden window stays hidden when it is cut off.
  const std::string list =
      R"({"status":1,"data":[{"kid":"k1","ui":0,"singer":"s","song":"t","timelength":1000,)"
      R"("grade":1}]})";
  const auto padded = [&](size_t size) {
    return peers::Resource{list + std::string(size - list.size(), ' ')};
  };
  const struct {
    const char* what;
    peers::Resource answer;
    bool shown;
  } lists[] = {
      {"at the bound", padded(kZwlMaxFileSize), true},
      {"announced past it", padded(kZwlMaxFileSize + 1), false},
      {"without end", endless, false},
  };
  for (const auto& c : lists) {
    SCOPED_TRACE(c.what);
    Window().ShowResults({});
    Click(L"xbtn");
    peer_.Serve("/new/app/i/zwl.php", {{"cmd", "201"}}, c.answer);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return Window().RequestLyricList(Song(1)); }));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(IsWindowVisible(Window().GetHWND()) != FALSE, c.shown);
    EXPECT_EQ(Window().GetCandidates().size(), c.shown ? 1u : 0u);
  }
}

// The machine's clock as the program reads it, moved on by a test instead of waited for.
class LyricTimeTest : public LyricSearchTest {
 protected:
  void SetUp() override {
    win32::SetMonotonicClockForTest([this] {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      return static_cast<std::uint64_t>(now.tv_sec) * 1000000000ull +
             static_cast<std::uint64_t>(now.tv_nsec) + skew_.load();
    });
    LyricSearchTest::SetUp();
  }
  void TearDown() override {
    LyricSearchTest::TearDown();
    win32::SetMonotonicClockForTest(nullptr);
  }
  void PassMinutes(int minutes) { skew_ += static_cast<std::uint64_t>(minutes) * 60000000000ull; }

  std::atomic<std::uint64_t> skew_{0};
};

// A lyric answer that trickles on (a byte every half second) past the lyric's time bound of a
// minute is cut off, and nothing of it stays: neither in the lyrics folder (a song's lyric by its
// hash) nor in the temporary folder (the lyric chosen in the search window).
TEST_F(LyricTimeTest, ALyricAnswerCutOffByItsTimeLeavesNothingInEitherFolder) {
  const SongItemInfo added = Song(0);  // the service has a lyric for it
  ASSERT_NE(Lists().AddSong(added), nullptr);
  const std::wstring key = added.GetDataKey();
  peers::Resource trickle{std::string(400, 'z')};
  trickle.pieceSize = 1;
  trickle.pieceDelayMs = 500;
  peer_.Serve("/new/app/i/zwl.php", {{"cmd", "200"}, {"hash", win32::ToUtf8(added.MusicFileHash)}},
              trickle);
  peer_.Serve("/new/app/i/zwl.php", {{"cmd", "201"}, {"kid", "kid3"}}, trickle);
  const std::wstring stem = RemoveFileExtension(added.FileName);
  const struct {
    const char* what;
    std::function<void()> start;
  } cases[] = {
      {"by its hash", [&] { wnd_->RequestLyricByHash(*Lists().FindSongInfoByDataKey(key)); }},
      {"chosen in the search window",
       [&] {
         Window().OpenForSong(*Lists().FindSongInfoByDataKey(key));
         ASSERT_TRUE(testsupport::PumpUntil([&] { return Window().GetCandidates().size() == 6; }));
         ASSERT_TRUE(Window().DownloadLyric(Window().GetCandidates()[3]));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.start();
    // Under way: its body has begun to arrive, in the temporary folder alone.
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return !LeftIn(TempFolder(), kOwnTemp, PartialDownloadPath(L"")).empty(); }));
    EXPECT_EQ(LeftIn(GetLyricsFolder(), stem), std::vector<std::string>{});
    // A minute passes each time the test looks, until the answer is cut off.
    ASSERT_TRUE(testsupport::PumpUntil([&] {
      PassMinutes(1);
      return RequestContextsInFlight(wnd_->m_httpDownload) == 0;
    }));
    EXPECT_EQ(LeftIn(TempFolder(), kOwnTemp), std::vector<std::string>{});
    EXPECT_EQ(LeftIn(GetLyricsFolder(), stem), std::vector<std::string>{});
  }
  EXPECT_EQ(Lists().FindSongInfoByDataKey(key)->LyricLocalPath, L"");
}

TEST_F(LyricSearchTest, RequestsStillRunningAreFreedWithTheWindow) {
  peers::Resource stalled;
  stalled.body = "{}";
  stalled.stallHeaders = true;
  for (const char* command : {"200", "201"})
    peer_.Serve("/new/app/i/zwl.php", {{"cmd", command}}, stalled);
  Window().OpenForSong(Song(4));
  wnd_->RequestLyricByHash(Song(5));  // a song the service has no lyric of its own for
  ASSERT_TRUE(testsupport::PumpUntil([&] { return peer_.StalledNow() == 2; }));
  EXPECT_EQ(RequestContextsInFlight(wnd_->m_httpDownload), 2u);
  DestroyWindow(wnd_->GetHWND());
  EXPECT_EQ(RequestContextsInFlight(wnd_->m_httpDownload), 0u);
  peer_.ReleaseStalls();
}

}  // namespace
