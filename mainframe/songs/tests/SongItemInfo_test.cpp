#include "SongItemInfo.h"

#include <gtest/gtest.h>

#include "win32/Folders.h"

#include <ctime>

namespace {

TEST(SongItemInfoTest, NewRecordIsOnlineWithoutDownloadAndAddedNow) {
  std::time_t before = std::time(nullptr);
  SongItemInfo song(L"晴天.mp3", L"A1B2");
  EXPECT_EQ(song.FileName, L"晴天.mp3");
  EXPECT_EQ(song.MusicFileHash, L"A1B2");
  EXPECT_EQ(song.NameInList, L"");
  EXPECT_EQ(song.BackupUrl, L"");
  EXPECT_EQ(song.Duration, 0);
  EXPECT_FALSE(song.IsLocalMusic);
  EXPECT_EQ(song.DownloadPercent, -1);
  EXPECT_GE(song.AddTime, static_cast<int>(before));
  EXPECT_LE(song.AddTime, static_cast<int>(std::time(nullptr)));

  song.BackupUrl = L"http://b/1.mp3";
  SongItemInfo copy = song;
  EXPECT_EQ(copy.BackupUrl, L"http://b/1.mp3");
}

TEST(SongItemInfoTest, DataKeyJoinsListAndHash) {
  SongItemInfo song(L"a.mp3", L"9F00");
  song.GroupKey = 3;
  EXPECT_EQ(song.GetDataKey(), L"3_9F00");
  song.GroupKey = 12;
  song.MusicFileHash = L"";
  EXPECT_EQ(song.GetDataKey(), L"12_");
}

TEST(SongItemInfoTest, DownloadingOnlyBetweenZeroAndNinetyNine) {
  struct {
    int percent;
    bool downloading;
  } cases[] = {{-1, false}, {0, true}, {50, true}, {99, true}, {100, false}, {101, false}};
  for (auto c : cases) {
    SongItemInfo song;
    song.DownloadPercent = c.percent;
    EXPECT_EQ(song.IsDownloading(), c.downloading) << c.percent;
  }
}

TEST(SongItemInfoTest, BuildersDeriveListNameAndCacheFileFromTheFileName) {
  struct {
    const wchar_t* fileName;
    const wchar_t* nameInList;
    const wchar_t* cached;  // below the buffer folder
  } cases[] = {
      {L"晴天.mp3", L"晴天", L"/buf/晴天.mp3"},
      {L"no dot", L"no dot", L"/buf/no dot"},
      {L"a.b.mp3", L"a.b", L"/buf/a.b.mp3"},
      // Names come from the song service and the live room: never a path of their own.
      {L"../../.bashrc", L"../../", L"/buf/.._.._.bashrc"},
      {L"sub/dir\\x.mp3", L"sub/dir\\x", L"/buf/sub_dir_x.mp3"},
      {L"..", L".", L"/buf/_"},
      {L"tab\there.mp3", L"tab\there", L"/buf/tab_here.mp3"},
  };
  for (const auto& c : cases) {
    SongItemInfo song(c.fileName, L"AB");
    song.SetDerivedNames(L"/buf");
    EXPECT_EQ(song.SourceFileName, c.fileName);
    EXPECT_EQ(song.NameInList, c.nameInList) << c.fileName;
    EXPECT_EQ(song.CachedFilePath, c.cached) << c.fileName;
  }
  SongItemInfo unnamed(L"", L"AB");
  unnamed.SetDerivedNames(L"/buf/");
  EXPECT_EQ(unnamed.CachedFilePath, L"") << "no file name, no cache file";
}

TEST(SongItemInfoTest, DownloadTempFileNeedsAHexHash) {
  SongItemInfo song(L"a.mp3", L"9F00abc1");
  wchar_t folder[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
  EXPECT_EQ(song.GetDownloadTempPath(), std::wstring(folder) + L"cvtb_down_9F00abc1.mp3")
      << "in the user's own temporary folder";
  for (const wchar_t* hash : {L"", L"../x", L"9F00/..", L"zz"}) {
    song.MusicFileHash = hash;
    EXPECT_EQ(song.GetDownloadTempPath(), L"") << hash;
  }
}

}  // namespace
