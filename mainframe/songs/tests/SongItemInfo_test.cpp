#include "SongItemInfo.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <string>

#include "testsupport/Sandbox.h"
#include "win32/Folders.h"
#include "win32/Path.h"
#include "win32/Strings.h"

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

// A name too long for one file name of the folder loses its last characters before the
// extension, never part of a character, and the file and what the program puts beside it (a
// download's part, a play cache's ".tmp.inf") can all be made.
TEST(SongItemInfoTest, NamesTooLongForTheFileSystemAreCutBeforeTheirExtension) {
  const std::filesystem::path dir = testsupport::MakeTempDir("names");
  const std::wstring folder = win32::FromPath(dir);
  const size_t limit = FileNameBytesIn(folder);
  ASSERT_LE(limit, 255u);
  ASSERT_GE(limit, 200u);
  EXPECT_EQ(FileNameBytesIn(folder + L"/not/made/yet"), limit) << "the nearest folder there is";
  const auto repeat = [](const std::wstring& unit, size_t count) {
    std::wstring text;
    for (size_t i = 0; i < count; ++i) text += unit;
    return text;
  };
  const struct {
    const char* what;
    std::wstring name;
    std::wstring extension;  // what the cut name ends with
    size_t widest;           // bytes of the name's widest character
  } cases[] = {
      {"255 Chinese characters", repeat(L"歌", 255) + L".mp3", L".mp3", 3},
      {"ASCII", std::wstring(600, L'a') + L".mp3", L".mp3", 1},
      {"four-byte characters", L"x" + repeat(L"\U0001D11E", 100) + L".zwl", L".zwl", 4},
      {"no extension", repeat(L"名", 300), L"名", 3},
      {"an extension as long as a name", L"a." + repeat(L"b", 300), L"b", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring cut = SafePathComponent(c.name, folder);
    const size_t bytes = win32::ToUtf8(cut).size();
    EXPECT_LE(bytes, limit);
    EXPECT_GT(bytes + c.widest, limit) << "as much of the name as fits";
    ASSERT_GE(cut.size(), c.extension.size());
    EXPECT_EQ(cut.substr(cut.size() - c.extension.size()), c.extension);
    const size_t stem = c.extension.size() > 1 ? cut.size() - c.extension.size() : cut.size();
    EXPECT_EQ(cut.substr(0, stem), c.name.substr(0, stem));
    for (const char* beside : {"", ".part", ".tmp.inf"}) {
      EXPECT_TRUE(std::ofstream(dir / (win32::ToUtf8(cut) + beside)).good()) << beside;
    }
  }
  EXPECT_EQ(SafePathComponent(L"短 名字.mp3", folder), L"短 名字.mp3");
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
