#include "SongItemInfo.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <set>
#include <string>

#include "testsupport/Sandbox.h"
#include "win32/File.h"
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

std::wstring Repeat(const std::wstring& unit, size_t count) {
  std::wstring text;
  for (size_t i = 0; i < count; ++i) text += unit;
  return text;
}

// Names at and around the most one file name of the folder takes. One that fits is kept as it
// is; a longer one loses its last whole characters before the extension, gets a mark there, and
// it and what the program puts beside it (a download's part, a play cache's ".tmp.inf", a
// copy's temporary) can all be made.
TEST(SongItemInfoTest, NamesTooLongForTheFileSystemAreCutAndMarkedBeforeTheirExtension) {
  const std::filesystem::path dir = testsupport::MakeTempDir("names");
  const std::wstring folder = win32::FromPath(dir);
  const size_t limit = FileNameBytesIn(folder);
  ASSERT_LE(limit, 255u);
  ASSERT_GE(limit, 200u);
  EXPECT_EQ(FileNameBytesIn(folder + L"/not/made/yet"), limit) << "the nearest folder there is";
  constexpr size_t kMark = 9;  // "~" and eight hexadecimal digits
  const std::filesystem::path source = testsupport::MakeTempDir("source") / "song.mp3";
  testsupport::WriteFile(source, "a song");
  // ASCII, then Chinese up to `bytes` bytes.
  const auto chinese = [](size_t bytes) {
    return std::wstring(bytes % 3, L'a') + Repeat(L"歌", bytes / 3);
  };
  const struct {
    const char* what;
    std::wstring name;
    bool cut;
    std::wstring extension;  // what the cut name ends with
    size_t widest;           // bytes of the widest character before it
  } cases[] = {
      {"fits exactly", std::wstring(limit - 4, L'a') + L".mp3", false},
      {"Chinese that fits exactly", chinese(limit - 4) + L".mp3", false},
      {"one byte over", std::wstring(limit - 3, L'a') + L".mp3", true, L".mp3", 1},
      // The room before the mark ends one byte into a character.
      {"cut in the middle of a character",
       std::wstring((limit - 4 - kMark - 1) % 3, L'a') + Repeat(L"歌", 100) + L".mp3", true,
       L".mp3", 3},
      {"Chinese with spaces", Repeat(L"歌 ", 128) + L".mp3", true, L".mp3", 3},
      {"dots in the name", Repeat(L"歌", 100) + Repeat(L".x", 60) + L".mp3", true, L".mp3", 3},
      {"four-byte characters", L"x" + Repeat(L"\U0001D11E", 100) + L".zwl", true, L".zwl", 4},
      {"no extension", Repeat(L"名", 300), true, L"", 3},
      {"an extension as long as a name", L"a." + Repeat(L"b", 300), true, L"", 1},
      {"only dots", std::wstring(300, L'.'), true, L".", 1},
      {"only spaces", std::wstring(300, L' '), true, L"", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring name = SafePathComponent(c.name, folder, L"0123456789abcdef");
    const size_t bytes = win32::ToUtf8(name).size();
    EXPECT_LE(bytes, limit);
    if (!c.cut) {
      EXPECT_EQ(name, c.name);
      continue;
    }
    EXPECT_GT(bytes + c.widest, limit) << "as much of the name as fits";
    ASSERT_GE(name.size(), kMark + c.extension.size());
    const size_t mark = name.size() - c.extension.size() - kMark;
    EXPECT_EQ(name.substr(mark + kMark), c.extension);
    EXPECT_EQ(name[mark], L'~');
    EXPECT_EQ(name.substr(mark + 1, kMark - 1).find_first_not_of(L"0123456789abcdef"),
              std::wstring::npos);
    EXPECT_EQ(name.substr(0, mark), c.name.substr(0, mark));
    for (const char* beside : {"", ".part", ".tmp.inf"}) {
      EXPECT_TRUE(std::ofstream(dir / (win32::ToUtf8(name) + beside)).good()) << beside;
    }
    // A copy to it goes through a temporary beside it.
    EXPECT_TRUE(CopyFileW(win32::FromPath(source).c_str(), (folder + L"/" + name).c_str(), FALSE));
  }
  EXPECT_EQ(SafePathComponent(L"短 名字.mp3", folder, L"ab"), L"短 名字.mp3");
}

// Songs whose long names start alike, with or without a hash, never share a file: not a
// download, a play cache or a lyric. The same song is named the same each time.
TEST(SongItemInfoTest, LongNamesThatStartAlikeStayApart) {
  const std::wstring folder = win32::FromPath(testsupport::MakeTempDir("apart"));
  const std::wstring start = L"夜空中 最亮的星 " + Repeat(L"歌", 254);
  const struct {
    std::wstring name, hash;
  } songs[] = {
      {start + L"歌.mp3", L"0123456789abcdef0123456789abcdef"},
      {start + L"丙.mp3", L"fedcba9876543210fedcba9876543210"},
      {Repeat(L"歌", 100) + Repeat(L".x", 60) + L".mp3", L"00000000000000000000000000000000"},
      // No hash: the name alone tells them apart.
      {start + L"丁.mp3", L""},
      {start + L"戊.mp3", L""},
      // The same name as the first, another song.
      {start + L"歌.mp3", L"11111111111111111111111111111111"},
      // Names that only differ in what cannot be in a file name.
      {L"a/b" + start, L""},
      {L"a_b" + start, L""},
  };
  std::set<std::wstring> names, caches;
  for (const auto& s : songs) {
    const std::wstring name = SafePathComponent(s.name, folder, s.hash);
    EXPECT_TRUE(names.insert(name).second) << win32::ToUtf8(s.name.substr(0, 20));
    EXPECT_EQ(SafePathComponent(s.name, folder, s.hash), name) << "the same each time";
    SongItemInfo song(s.name, s.hash);
    song.SetDerivedNames(folder);
    EXPECT_TRUE(caches.insert(song.CachedFilePath).second);
  }
}

// A name another song's file has already gets the song's mark before its extension, also
// when it fits; one too long for the mark is cut as long names are. Names a file system that
// ignores case takes as one are one.
TEST(SongItemInfoTest, AMarkedNameKeepsItsExtensionAndFits) {
  const std::wstring folder = win32::FromPath(testsupport::MakeTempDir("marked"));
  const size_t limit = FileNameBytesIn(folder);
  const struct {
    std::wstring name, start, end;
  } cases[] = {
      {L"Same Name.mp3", L"Same Name~", L".mp3"},
      {L"a/b.zwl", L"a_b~", L".zwl"},
      {L"no dot", L"no dot~", L""},
      {std::wstring(limit - 6, L'a') + L".mp3", std::wstring(limit - 13, L'a') + L"~", L".mp3"},
  };
  for (const auto& c : cases) {
    const std::wstring first = SafePathComponent(c.name, folder, L"0123456789abcdef", true);
    const std::wstring second = SafePathComponent(c.name, folder, L"fedcba9876543210", true);
    EXPECT_NE(first, second) << "another song, another mark";
    EXPECT_EQ(SafePathComponent(c.name, folder, L"0123456789abcdef", true), first);
    EXPECT_LE(win32::ToUtf8(first).size(), limit);
    EXPECT_EQ(first.rfind(c.start, 0), 0u) << win32::ToUtf8(first);
    EXPECT_EQ(first.size(), c.start.size() + 8 + c.end.size()) << win32::ToUtf8(first);
    EXPECT_TRUE(first.ends_with(c.end)) << win32::ToUtf8(first);
  }
  EXPECT_TRUE(IsSameFileIgnoringCase(L"/d/Same Name.mp3", L"/d/SAME name.MP3"));
  EXPECT_TRUE(IsSameFileIgnoringCase(L"/d/Ärger Ωμέγα.mp3", L"/d/ärger ΩΜΈΓΑ.mp3"));
  EXPECT_FALSE(IsSameFileIgnoringCase(L"/d/a_b.mp3", L"/d/a-b.mp3"));
  EXPECT_FALSE(IsSameFileIgnoringCase(L"/d/a.mp3", L"/d/a.mp3.part"));
}

TEST(SongItemInfoTest, DownloadTempFilesNeedAHexHash) {
  wchar_t folder[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
  const struct {
    std::wstring (SongItemInfo::*path)() const;
    const wchar_t* name;
  } files[] = {
      {&SongItemInfo::GetDownloadTempPath, L"cvtb_down_9F00abc1.mp3"},
      {&SongItemInfo::GetLyricTempPath, L"cvtb_lyric_9F00abc1.zwl"},
      {&SongItemInfo::GetChosenLyricTempPath, L"cvtb_chosen_9F00abc1.zwl"},
  };
  for (const auto& file : files) {
    SongItemInfo song(L"a.mp3", L"9F00abc1");
    EXPECT_EQ((song.*file.path)(), std::wstring(folder) + file.name)
        << "in the user's own temporary folder";
    EXPECT_TRUE(IsSongTempFileName(file.name));
    for (const wchar_t* hash : {L"", L"../x", L"9F00/..", L"zz"}) {
      song.MusicFileHash = hash;
      EXPECT_EQ((song.*file.path)(), L"") << hash;
    }
  }
}

}  // namespace
