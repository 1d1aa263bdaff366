// Songs of the local song service whose names would give them one file (long names that start
// alike; names equal, equal once cleaned, or equal but for case), downloaded and played for real
// on the silent output: each keeps a file, a play cache and a lyric of its own, and deleting one
// with its file leaves the others'.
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

class SongNameDownloadsTest : public onlinetest::OnlineTest,
                              public testing::WithParamInterface<NameSet> {
 protected:
  void SetUp() override {
    dsound::SetDeviceScanner([] { return std::vector<dsound::SoundDevice>{}; });
    OnlineTest::SetUp();
    buffer_ = testsupport::MakeTempDir("buffer");
    SetAppSetting(L"BUFFERDIR", win32::FromPath(buffer_));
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
      SongItemInfo song(names[i] + L".mp3", win32::FromUtf8(served.hash));
      song.GroupKey = 1;
      song.SetDerivedNames(win32::FromPath(buffer_));
      songs_.push_back(song);
    }
    service_->Publish(catalogue_);
    lyrics_ = testsupport::MakeTempDir("lyrics") / "我的 歌词";
    fs::create_directories(lyrics_);
    SetAppSetting(L"LYRICSDIR", win32::FromPath(lyrics_));
    SetMessageBoxResponder(
        [](HWND, const std::wstring&, const std::wstring&, int, const std::wstring&) { return 1; });
  }
  void TearDown() override {
    OnlineTest::TearDown();
    dsound::SetDeviceScanner(nullptr);
  }

  // Lengths far enough apart that the decoder's rounding never makes one another, and long
  // enough that a song is still playing when a busy machine has shown it.
  static int Seconds(size_t i) { return 40 + 4 * static_cast<int>(i); }

  const SongItemInfo& Listed(size_t i) {
    const SongItemInfo* listed = Lists().FindSongInfoByDataKey(songs_[i].GetDataKey());
    EXPECT_NE(listed, nullptr) << i;
    return listed != nullptr ? *listed : songs_[i];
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

  // Every song's file of one kind lies in the folder, and no two of them could be one file.
  void ExpectOwnFiles(const char* kind, std::wstring SongItemInfo::*file, const fs::path& folder) {
    std::set<std::wstring> folded;
    for (size_t i = 0; i < songs_.size(); ++i) {
      const std::wstring& path = Listed(i).*file;
      EXPECT_EQ(win32::ToPath(path).parent_path(), folder) << kind << " " << i;
      EXPECT_TRUE(folded.insert(Folded(path)).second) << kind << " shared: " << win32::ToUtf8(path);
    }
  }

  std::vector<peers::ServiceSong> catalogue_;
  std::vector<SongItemInfo> songs_;
  fs::path buffer_, lyrics_;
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
  static_cast<DuiLib::COptionUI*>(wnd_->GetPaintManager().FindControl(L"btnDesktopLyric"))
      ->Selected(true);
  for (size_t i = 0; i < songs_.size(); ++i) {
    CSongListItem* entry = Lists().FindSongByDataKey(songs_[i].GetDataKey());
    ASSERT_NE(entry, nullptr);
    Lists().PlaySong(entry, false);
    EXPECT_TRUE(testsupport::PumpUntil([&] {
      return wnd_->GetPlayState() == 1 && Lists().GetPlayingSong() == entry &&
             std::abs(ShownSeconds() - Seconds(i)) <= 1 && !Listed(i).LyricLocalPath.empty();
    })) << i
        << ": " << win32::ToUtf8(Text(L"txtStopTime"));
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

INSTANTIATE_TEST_SUITE_P(, SongNameDownloadsTest, testing::ValuesIn(NameSets()),
                         [](const testing::TestParamInfo<NameSet>& info) {
                           return std::string(info.param.what);
                         });

}  // namespace
