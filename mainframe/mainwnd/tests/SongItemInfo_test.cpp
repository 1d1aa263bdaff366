/*
 * Checks SongItemInfo records: a new one built from a file name and hash starts online, not
 * downloading and stamped now; its data key joins group key and hash with an underscore; it counts
 * as downloading only for percents 0 to 99.
 */
#include "SongItemInfo.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

TEST(SongItemInfoTest, NewRecordIsOnlineWithoutDownloadAndAddedNow) {
  // Reading the clock before and after construction bounds AddTime without depending on the exact
  // second.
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
  // An empty hash still yields the group key and underscore, e.g. "12_".
  song.MusicFileHash = L"";
  EXPECT_EQ(song.GetDataKey(), L"12_");
}

TEST(SongItemInfoTest, DownloadingOnlyBetweenZeroAndNinetyNine) {
  struct {
    int percent;
    // The cases straddle both edges: -1 and 0, 99 and 100.
    bool downloading;
  } cases[] = {{-1, false}, {0, true}, {50, true}, {99, true}, {100, false}, {101, false}};
  for (auto c : cases) {
    SongItemInfo song;
    song.DownloadPercent = c.percent;
    EXPECT_EQ(song.IsDownloading(), c.downloading) << c.percent;
  }
}

}  // namespace
