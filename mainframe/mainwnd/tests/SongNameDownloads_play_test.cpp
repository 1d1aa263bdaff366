// Songs of the local song service whose names would give them one file (long names that start
// alike; names equal, equal once cleaned, or equal but for case), downloaded and played for real
// on the silent output: each keeps a file, a play cache and a lyric of its own, and deleting one
// with its file leaves the others'. A song never takes a file of its name that a removed row
// left or the singer put there: its download, play cache and lyric are its own, and so is what
// it plays and shows. A lyric the singer chose stays the song's lyric, whatever the service says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "BoboIni.h"
#include "LyricSearchWnd.h"
#include "MusicRender.h"
#include "OnlineFixture.h"
#include "SongListMenus.h"
#include "dsound/SoundDevices.h"
#include "peers/SongService.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Wait.h"
#include "testsupport/Windows.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace {

namespace fs = std::filesystem;

std::wstring Repeat(const std::wstring& unit, int count) {
  std::wstring text;
  for (int i = 0; i < count; ++i) text += unit;
  return text;
}

// Whether the file holds these bytes (a failure does not print a song).
bool Holds(const std::wstring& path, const std::string& bytes) {
  return testsupport::ReadFile(win32::ToPath(path)) == bytes;
}

// The path as a file system that ignores case takes it.
std::wstring Folded(std::wstring path) {
  for (wchar_t& c : path) c = static_cast<wchar_t>(std::towlower(c));
  return path;
}

struct NameSet {
  const char* what;
  std::vector<std::wstring> names;
};

void PrintTo(const NameSet& set, std::ostream* out) { *out << set.what; }

std::vector<NameSet> NameSets() {
  // Longer than any file name takes, the same for their first 263 bytes.
  const std::wstring start = L"夜空中 最亮的星 " + Repeat(L"歌", 80);
  return {
      {"LongNamesThatStartAlike",
       {start + L"歌 (Live)", start + L"丙 (现场版)", start + Repeat(L".x", 30)}},
      {"NamesEqualOnceCleanedOrButForCase",
       {L"a/b", L"a\\b", L"a_b", L"Same Name", L"Same Name", L"SAME name", L"Love?", L"Love*",
        L"x\x01y", L"x\x7fy"}},
  };
}

// The main window against the local song service, playing on the silent output, with its play
// caches and lyrics in folders of their own and the desktop lyric switched on.
class NamedSongsTest : public onlinetest::OnlineTest {
 protected:
  void SetUp() override {
    dsound::SetDeviceScanner([] { return std::vector<dsound::SoundDevice>{}; });
    OnlineTest::SetUp();
    buffer_ = testsupport::MakeTempDir("buffer");
    SetAppSetting(L"BUFFERDIR", win32::FromPath(buffer_));
    lyrics_ = testsupport::MakeTempDir("lyrics") / "我的 歌词";
    fs::create_directories(lyrics_);
    SetAppSetting(L"LYRICSDIR", win32::FromPath(lyrics_));
    SetMessageBoxResponder(
        [](HWND, const std::wstring&, const std::wstring&, int, const std::wstring&) { return 1; });
    static_cast<DuiLib::COptionUI*>(wnd_->GetPaintManager().FindControl(L"btnDesktopLyric"))
        ->Selected(true);
  }
  void TearDown() override {
    OnlineTest::TearDown();
    dsound::SetDeviceScanner(nullptr);
  }

  // Lengths far enough apart that the decoder's rounding never makes one another, and long
  // enough that a song is still playing when a busy machine has shown it.
  static int Seconds(size_t i) { return 40 + 4 * static_cast<int>(i); }
  // count songs, song i as long as Seconds(i) and with a lyric by hash when i is even; the
  // service says each lasts a second, so only the played file tells its own length.
  void PublishSongs(size_t count) {
    catalogue_ = peers::MakeCatalogue(static_cast<int>(count), "Song", "");
    for (size_t i = 0; i < count; ++i) {
      catalogue_[i].body = peers::SilentMp3(Seconds(i));
      catalogue_[i].timelength = 1;
    }
    service_->Publish(catalogue_);
  }
  // Song i of the catalogue as the lists name it.
  SongItemInfo Named(size_t i, const std::wstring& name) {
    SongItemInfo song(name + L".mp3", win32::FromUtf8(catalogue_[i].hash));
    song.GroupKey = 1;
    song.SetDerivedNames(win32::FromPath(buffer_));
    return song;
  }

  const SongItemInfo& Listed(const SongItemInfo& song) {
    const SongItemInfo* listed = Lists().FindSongInfoByDataKey(song.GetDataKey());
    EXPECT_NE(listed, nullptr) << win32::ToUtf8(song.FileName);
    return listed != nullptr ? *listed : song;
  }
  std::wstring Text(const wchar_t* name) {
    return wnd_->GetPaintManager().FindControl(name)->GetText().GetData();
  }

  // What the play bar shows as the playing file's length, in seconds (-1: nothing readable).
  int ShownSeconds() {
    int minutes = 0, seconds = 0;
    return swscanf(Text(L"txtStopTime").c_str(), L"%d:%d", &minutes, &seconds) == 2
               ? minutes * 60 + seconds
               : -1;
  }
  // Plays the song's row until the play bar shows a file of that length.
  bool PlaysFileOf(const SongItemInfo& song, int seconds) {
    CSongListItem* entry = Lists().FindSongByDataKey(song.GetDataKey());
    if (entry == nullptr) return false;
    Lists().PlaySong(entry, false);
    return testsupport::PumpUntil([&] {
      return wnd_->GetPlayState() == 1 && Lists().GetPlayingSong() == entry &&
             std::abs(ShownSeconds() - seconds) <= 1;
    });
  }
  // The service has answered the song's lyric request and the window has taken the answer.
  bool LyricAnswered(const SongItemInfo& song) {
    return testsupport::PumpUntil([&] {
      bool asked = false;
      for (const auto& request : service_->RequestsTo("/new/app/i/zwl.php"))
        for (const auto& [key, value] : request.params)
          asked = asked || (key == "hash" && value == win32::ToUtf8(song.MusicFileHash));
      return asked && RequestContextsInFlight(wnd_->m_httpDownload) == 0;
    });
  }
  // "删除": the row goes, its files stay.
  void Remove(const SongItemInfo& song) {
    wnd_->StopPlaying();
    Lists().ExpandGroup(Lists().GetGroupAt(0), true);
    CSongListItem* entry = Lists().FindSongByDataKey(song.GetDataKey());
    ASSERT_NE(entry, nullptr);
    Lists().SelectSong(entry, true);
    SendMessageW(wnd_->GetHWND(), WM_COMMAND, kCmdRemoveSong, 0);
    ASSERT_EQ(Lists().FindSongByDataKey(song.GetDataKey()), nullptr);
  }

  std::vector<peers::ServiceSong> catalogue_;
  fs::path buffer_, lyrics_;
};

class SongNameDownloadsTest : public NamedSongsTest, public testing::WithParamInterface<NameSet> {
 protected:
  void SetUp() override {
    NamedSongsTest::SetUp();
    const std::vector<std::wstring>& names = GetParam().names;
    // Songs with a lyric by hash; the service says each lasts a second, so only the played
    // file tells its own length.
    catalogue_ = peers::MakeCatalogue(2 * static_cast<int>(names.size()), "Song", "");
    for (size_t i = 0; i < names.size(); ++i) {
      peers::ServiceSong& served = catalogue_[2 * i];
      // The service's own name tells each song's lyric apart, however the lists name it.
      served.fileName = win32::ToUtf8(names[i]) + " 第" + std::to_string(i) + "首 (现场版)";
      served.body = peers::SilentMp3(Seconds(i));
      served.timelength = 1;
      songs_.push_back(Named(2 * i, names[i]));
    }
    service_->Publish(catalogue_);
  }

  const SongItemInfo& Listed(size_t i) { return NamedSongsTest::Listed(songs_[i]); }

  // Every song's file of one kind lies in the folder, and no two of them could be one file.
  void ExpectOwnFiles(const char* kind, std::wstring SongItemInfo::*file, const fs::path& folder) {
    std::set<std::wstring> folded;
    for (size_t i = 0; i < songs_.size(); ++i) {
      const std::wstring& path = Listed(i).*file;
      EXPECT_EQ(win32::ToPath(path).parent_path(), folder) << kind << " " << i;
      EXPECT_TRUE(folded.insert(Folded(path)).second) << kind << " shared: " << win32::ToUtf8(path);
    }
  }

  std::vector<SongItemInfo> songs_;
};

TEST_P(SongNameDownloadsTest, EverySongKeepsItsOwnFilesAndLyric) {
  for (const SongItemInfo& song : songs_) ASSERT_NE(wnd_->DownloadSongRecord(song), nullptr);
  ASSERT_TRUE(testsupport::PumpUntil([&] {
    for (const SongItemInfo& song : songs_)
      if (!IsLocal(song)) return false;
    return true;
  }));
  ExpectOwnFiles("download", &SongItemInfo::LocalFilePath, downloads_);
  ExpectOwnFiles("play cache", &SongItemInfo::CachedFilePath, buffer_);
  for (size_t i = 0; i < songs_.size(); ++i)
    EXPECT_TRUE(Holds(Listed(i).LocalFilePath, catalogue_[2 * i].body)) << i;

  // Each plays its own file and gets its own lyric.
  for (size_t i = 0; i < songs_.size(); ++i) {
    EXPECT_TRUE(PlaysFileOf(songs_[i], Seconds(i)))
        << i << ": " << win32::ToUtf8(Text(L"txtStopTime"));
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !Listed(i).LyricLocalPath.empty(); })) << i;
  }
  wnd_->StopPlaying();
  ExpectOwnFiles("lyric", &SongItemInfo::LyricLocalPath, lyrics_);
  for (size_t i = 0; i < songs_.size(); ++i)
    EXPECT_TRUE(Holds(Listed(i).LyricLocalPath, peers::SongService::LyricFile(catalogue_[2 * i])))
        << i;

  // 删除(包括文件) on the second takes its file only.
  Lists().ExpandGroup(Lists().GetGroupAt(0), true);
  CSongListItem* deleted = Lists().FindSongByDataKey(songs_[1].GetDataKey());
  ASSERT_NE(deleted, nullptr);
  const fs::path deletedFile = win32::ToPath(deleted->GetInfo().LocalFilePath);
  Lists().SelectSong(deleted, true);
  SendMessageW(wnd_->GetHWND(), WM_COMMAND, kCmdRemoveSongWithFile, 0);
  ASSERT_EQ(Lists().FindSongByDataKey(songs_[1].GetDataKey()), nullptr);
  EXPECT_FALSE(fs::exists(deletedFile));
  for (size_t i = 0; i < songs_.size(); ++i) {
    if (i == 1) continue;
    EXPECT_TRUE(IsLocal(songs_[i])) << i;
    EXPECT_TRUE(Holds(Listed(i).LocalFilePath, catalogue_[2 * i].body)) << i;
  }
}

using NameTakenTest = NamedSongsTest;

constexpr const wchar_t* kNoLyricTip = L"抱歉，暂时没有找到相应的歌词。";

// "Dup" is downloaded, played with its lyric, and removed with "删除", which keeps its file and
// its lyric; the singer's own song and lyric of another name lie in the same folders. Later
// songs of those names, whether the service has a lyric for them or not, each download, play and
// show their own, and leave every one of those files as it was.
TEST_F(NameTakenTest, ASongNeverTakesAFileARemovedRowOrTheSingerLeft) {
  PublishSongs(5);
  const SongItemInfo first = Named(0, L"Dup");
  ASSERT_NE(wnd_->DownloadSongRecord(first), nullptr);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return IsLocal(first); }));
  ASSERT_TRUE(PlaysFileOf(first, Seconds(0)));
  ASSERT_TRUE(LyricAnswered(first));
  const fs::path firstFile = downloads_ / "Dup.mp3", firstLyric = lyrics_ / "Dup.zwl";
  ASSERT_EQ(Listed(first).LocalFilePath, win32::FromPath(firstFile));
  ASSERT_EQ(Listed(first).LyricLocalPath, win32::FromPath(firstLyric));
  ASSERT_NO_FATAL_FAILURE(Remove(first));
  const fs::path singersSong = downloads_ / "User Song.mp3";
  const fs::path singersLyric = lyrics_ / "User Song.zwl";
  testsupport::WriteFile(singersSong, "the singer's own song");
  testsupport::WriteFile(singersLyric, "the singer's own lyric");
  const std::pair<fs::path, std::string> kept[] = {
      {firstFile, catalogue_[0].body},
      {firstLyric, peers::SongService::LyricFile(catalogue_[0])},
      {singersSong, "the singer's own song"},
      {singersLyric, "the singer's own lyric"},
  };

  const struct {
    const wchar_t* name;
    size_t index;  // in the catalogue: the service has a lyric for even ones
  } later[] = {{L"Dup", 2}, {L"Dup", 1}, {L"User Song", 4}, {L"User Song", 3}};
  for (const auto& c : later) {
    const SongItemInfo song = Named(c.index, c.name);
    SCOPED_TRACE(win32::ToUtf8(c.name) + " " + std::to_string(c.index));
    ASSERT_NE(wnd_->DownloadSongRecord(song), nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return IsLocal(song); }));
    EXPECT_TRUE(Holds(Listed(song).LocalFilePath, catalogue_[c.index].body));
    EXPECT_TRUE(PlaysFileOf(song, Seconds(c.index))) << win32::ToUtf8(Text(L"txtStopTime"));
    ASSERT_TRUE(LyricAnswered(song));
    const std::wstring lyric = Listed(song).LyricLocalPath;
    if (c.index % 2 == 0) {
      EXPECT_TRUE(Holds(lyric, peers::SongService::LyricFile(catalogue_[c.index])));
      EXPECT_EQ(std::wstring(wnd_->m_pDesktopLyric->GetLyricFile().GetString()), lyric);
    } else {
      EXPECT_EQ(lyric, L"");
      EXPECT_EQ(wnd_->m_pDesktopLyric->GetRender()->GetTipInfo(), kNoLyricTip);
    }
    for (const auto& [path, bytes] : kept) EXPECT_TRUE(Holds(win32::FromPath(path), bytes)) << path;
  }
}

// A song played from its address leaves its whole play cache; its row is removed, and another
// song of its name plays: from its own address into its own cache, never the first one's.
TEST_F(NameTakenTest, APlayNeverTakesTheCacheARemovedRowLeft) {
  PublishSongs(3);
  const SongItemInfo first = Named(0, L"Dup");
  ASSERT_NE(Lists().AddSong(first), nullptr);
  const std::wstring firstCache = Listed(first).CachedFilePath;
  ASSERT_TRUE(PlaysFileOf(first, Seconds(0)));
  ASSERT_TRUE(testsupport::PumpUntil([&] { return Holds(firstCache, catalogue_[0].body); }));
  ASSERT_NO_FATAL_FAILURE(Remove(first));

  const SongItemInfo second = Named(2, L"Dup");
  ASSERT_NE(Lists().AddSong(second), nullptr);
  const std::wstring secondCache = Listed(second).CachedFilePath;
  EXPECT_NE(Folded(secondCache), Folded(firstCache));
  EXPECT_TRUE(PlaysFileOf(second, Seconds(2))) << win32::ToUtf8(Text(L"txtStopTime"));
  EXPECT_TRUE(testsupport::PumpUntil([&] { return Holds(secondCache, catalogue_[2].body); }));
  EXPECT_FALSE(service_->RequestsTo(peers::SongService::SongPath(catalogue_[2].hash)).empty());
  EXPECT_TRUE(Holds(firstCache, catalogue_[0].body));
}

// The service's answer for a song: another lyric (true) or none (false).
class ChosenLyricTest : public NamedSongsTest, public testing::WithParamInterface<bool> {};

// The same song in two lists; while one of them plays, the singer chooses its lyric in the lyric
// search. The service's own answer for the song, asked when the other list's row plays or its
// display is switched on, or already on its way while the singer chose, neither replaces nor
// removes that lyric: both rows show it, and the other row never asks.
TEST_P(ChosenLyricTest, TheChosenLyricStaysWhateverTheServiceAnswers) {
  PublishSongs(9);
  // The singer picks song 5's lyric among the candidates; the service answers with song 7's.
  const std::string chosen = peers::SongService::LyricFile(catalogue_[5]);
  const peers::Resource answer{GetParam() ? peers::SongService::LyricFile(catalogue_[7])
                                          : std::string("no lyric")};
  enum class Asked { kOnPlay, kDesktopSwitchedOn, kVideoSwitchedOn };
  const struct {
    const char* what;
    size_t index;   // an even song: its answer can be set apart
    bool onItsWay;  // the answer comes only once the singer has chosen
    Asked asked;    // how the other row asks for its lyric
  } cases[] = {
      {"the other row played", 0, false, Asked::kOnPlay},
      {"its desktop lyric switched on", 2, false, Asked::kDesktopSwitchedOn},
      {"its video lyric switched on", 4, false, Asked::kVideoSwitchedOn},
      // Last: the peer holds answers back only until its first release.
      {"on its way meanwhile", 6, true, Asked::kOnPlay},
  };
  auto* desktop =
      static_cast<DuiLib::COptionUI*>(wnd_->GetPaintManager().FindControl(L"btnDesktopLyric"));
  auto* video =
      static_cast<DuiLib::COptionUI*>(wnd_->GetPaintManager().FindControl(L"btnInnerLyric"));
  const int otherList = Lists().GetOrCreateGroup(L"另一个 列表")->GetKey();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string hash = catalogue_[c.index].hash;
    peers::Resource held = answer;
    held.stallHeaders = c.onItsWay;
    peer_.Serve("/new/app/i/zwl.php", {{"cmd", "200"}, {"hash", hash}}, held);
    const auto asked = [&] {
      size_t count = 0;
      for (const auto& request : service_->RequestsTo("/new/app/i/zwl.php"))
        for (const auto& [key, value] : request.params) count += key == "hash" && value == hash;
      return count;
    };
    const SongItemInfo mine = Named(c.index, L"同一首 歌 " + std::to_wstring(c.index));
    SongItemInfo other = mine;
    other.GroupKey = otherList;
    ASSERT_NE(Lists().AddSong(mine), nullptr);
    ASSERT_NE(Lists().AddSong(other), nullptr);
    desktop->Selected(true);

    // The singer plays the song and chooses its lyric, before the service's answer or after it.
    const SongItemInfo& chooser = c.onItsWay ? other : mine;
    const SongItemInfo& later = c.onItsWay ? mine : other;
    ASSERT_TRUE(PlaysFileOf(chooser, Seconds(c.index)));
    if (c.onItsWay) {
      ASSERT_TRUE(testsupport::PumpUntil([&] { return peer_.StalledNow() == 1; }));
    } else {
      ASSERT_TRUE(LyricAnswered(chooser));
    }
    wnd_->OpenLyricSearch();
    LyricSearchWnd& search = *wnd_->GetLyricSearchWnd();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return search.GetCandidates().size() == 6; }));
    ASSERT_TRUE(search.DownloadLyric(search.GetCandidates()[5]));
    ASSERT_TRUE(
        testsupport::PumpUntil([&] { return Holds(Listed(chooser).LyricLocalPath, chosen); }));
    const std::wstring lyric = Listed(chooser).LyricLocalPath;
    EXPECT_EQ(std::wstring(wnd_->m_pDesktopLyric->GetLyricFile().GetString()), lyric);
    if (c.onItsWay) {
      peer_.ReleaseStalls();
      ASSERT_TRUE(LyricAnswered(chooser));
    }

    // The other list's row.
    if (c.asked != Asked::kOnPlay) desktop->Selected(false);
    ASSERT_TRUE(PlaysFileOf(later, Seconds(c.index)));
    if (c.asked == Asked::kDesktopSwitchedOn) {
      desktop->Selected(true);
      wnd_->ShowDesktopLyric(true);
    } else if (c.asked == Asked::kVideoSwitchedOn) {
      video->Selected(true);
      wnd_->ShowInnerLyric(true);
      video->Selected(false);
    }
    ASSERT_TRUE(LyricAnswered(later));
    EXPECT_TRUE(Holds(lyric, chosen));
    EXPECT_EQ(Listed(chooser).LyricLocalPath, lyric);
    EXPECT_EQ(Listed(later).LyricLocalPath, lyric);
    if (c.asked != Asked::kVideoSwitchedOn) {
      EXPECT_EQ(std::wstring(wnd_->m_pDesktopLyric->GetLyricFile().GetString()), lyric);
    }
    EXPECT_EQ(asked(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(, ChosenLyricTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "AnotherLyric" : "NoLyric");
                         });

INSTANTIATE_TEST_SUITE_P(, SongNameDownloadsTest, testing::ValuesIn(NameSets()),
                         [](const testing::TestParamInfo<NameSet>& info) {
                           return std::string(info.param.what);
                         });

}  // namespace
