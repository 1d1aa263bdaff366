// Songs of the local song service whose long names start alike, downloaded and played for real
// on the silent output: each keeps a file and a lyric of its own, and deleting one with its file
// leaves the others'.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <filesystem>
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

class LongNameDownloadsTest : public onlinetest::OnlineTest {
 protected:
  void SetUp() override {
    dsound::SetDeviceScanner([] { return std::vector<dsound::SoundDevice>{}; });
    OnlineTest::SetUp();
    // Longer than any file name takes, the same for their first 263 bytes.
    const std::wstring start = L"夜空中 最亮的星 " + Repeat(L"歌", 80);
    const std::wstring names[] = {start + L"歌 (Live)", start + L"丙 (现场版)",
                                  start + Repeat(L".x", 30)};
    // Songs with a lyric by hash; the service says each lasts a second, so only the played
    // file tells its own length.
    catalogue_ = peers::MakeCatalogue(6, "Song", "");
    for (int i = 0; i < 3; ++i) {
      peers::ServiceSong& served = catalogue_[2 * i];
      served.fileName = win32::ToUtf8(names[i]);
      served.body = peers::SilentMp3(kSeconds[i]);
      served.timelength = 1;
      SongItemInfo song(names[i] + L".mp3", win32::FromUtf8(served.hash));
      song.GroupKey = 1;
      songs_.push_back(song);
    }
    service_->Publish(catalogue_);
    lyrics_ = testsupport::MakeTempDir("lyrics") / "我的 歌词";
    fs::create_directories(lyrics_);
    SetAppSetting(L"LYRICSDIR", win32::FromPath(lyrics_));
    SetAppSetting(L"BUFFERDIR", win32::FromPath(testsupport::MakeTempDir("buffer")));
    SetMessageBoxResponder(
        [](HWND, const std::wstring&, const std::wstring&, int, const std::wstring&) { return 1; });
  }
  void TearDown() override {
    OnlineTest::TearDown();
    dsound::SetDeviceScanner(nullptr);
  }

  const SongItemInfo& Listed(int i) {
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

  // Lengths far enough apart that the decoder's rounding never makes one another.
  static constexpr int kSeconds[] = {40, 60, 80};
  std::vector<peers::ServiceSong> catalogue_;
  std::vector<SongItemInfo> songs_;
  fs::path lyrics_;
};

TEST_F(LongNameDownloadsTest, SongsWhoseLongNamesStartAlikeKeepTheirOwnFilesAndLyrics) {
  for (const SongItemInfo& song : songs_) ASSERT_NE(wnd_->DownloadSongRecord(song), nullptr);
  ASSERT_TRUE(testsupport::PumpUntil([&] {
    for (const SongItemInfo& song : songs_)
      if (!IsLocal(song)) return false;
    return true;
  }));
  std::set<std::wstring> files;
  for (int i = 0; i < 3; ++i) {
    const fs::path file = win32::ToPath(Listed(i).LocalFilePath);
    files.insert(Listed(i).LocalFilePath);
    EXPECT_EQ(file.parent_path(), downloads_) << i;
    EXPECT_TRUE(Holds(Listed(i).LocalFilePath, catalogue_[2 * i].body)) << i;
  }
  ASSERT_EQ(files.size(), 3u) << "one file a song";

  // Each plays its own file and gets its own lyric.
  static_cast<DuiLib::COptionUI*>(wnd_->GetPaintManager().FindControl(L"btnDesktopLyric"))
      ->Selected(true);
  std::set<std::wstring> lyrics;
  for (int i = 0; i < 3; ++i) {
    CSongListItem* entry = Lists().FindSongByDataKey(songs_[i].GetDataKey());
    ASSERT_NE(entry, nullptr);
    Lists().PlaySong(entry, false);
    EXPECT_TRUE(testsupport::PumpUntil([&] {
      return wnd_->GetPlayState() == 1 && Lists().GetPlayingSong() == entry &&
             std::abs(ShownSeconds() - kSeconds[i]) <= 1 && !Listed(i).LyricLocalPath.empty();
    })) << i
        << ": " << win32::ToUtf8(Text(L"txtStopTime"));
    lyrics.insert(Listed(i).LyricLocalPath);
  }
  wnd_->StopPlaying();
  ASSERT_EQ(lyrics.size(), 3u) << "one lyric a song";
  for (int i = 0; i < 3; ++i) {
    const fs::path lyric = win32::ToPath(Listed(i).LyricLocalPath);
    EXPECT_EQ(lyric.parent_path(), lyrics_) << i;
    EXPECT_TRUE(Holds(Listed(i).LyricLocalPath, peers::SongService::LyricFile(catalogue_[2 * i])))
        << i;
  }

  // 删除(包括文件) on the second takes its file only.
  Lists().ExpandGroup(Lists().GetGroupAt(0), true);
  CSongListItem* deleted = Lists().FindSongByDataKey(songs_[1].GetDataKey());
  ASSERT_NE(deleted, nullptr);
  const fs::path deletedFile = win32::ToPath(deleted->GetInfo().LocalFilePath);
  Lists().SelectSong(deleted, true);
  SendMessageW(wnd_->GetHWND(), WM_COMMAND, kCmdRemoveSongWithFile, 0);
  ASSERT_EQ(Lists().FindSongByDataKey(songs_[1].GetDataKey()), nullptr);
  EXPECT_FALSE(fs::exists(deletedFile));
  for (int i : {0, 2}) {
    EXPECT_TRUE(IsLocal(songs_[i])) << i;
    EXPECT_TRUE(Holds(Listed(i).LocalFilePath, catalogue_[2 * i].body)) << i;
  }
}

}  // namespace
