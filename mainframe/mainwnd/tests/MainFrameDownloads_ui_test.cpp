// Song downloads of the main window on a display, against the local song service: what they
// leave in the user's temporary folder when they finish, fail, are stopped by the window's end,
// or were cut off in an earlier run, and what a copy into the song folders cut off leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BoboIni.h"
#include "LyricRequest.h"
#include "MainFrameWnd.h"
#include "OnlineRequests.h"
#include "ShellFunctions.h"
#include "SongItemInfo.h"
#include "peers/SongService.h"
#include "testsupport/DiskFull.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/ProgramRun.h"
#include "testsupport/Sandbox.h"
#include "utility/HttpDownload.h"
#include "win32/File.h"
#include "win32/Path.h"
#include "win32/Strings.h"

// Last: the X headers define short macro names.
#include "MainWindowOnDisplay.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSalt = "testkey";
constexpr std::size_t kSongBytes = 20000;

class DownloadsOnDisplay : public MainWindowOnDisplayTest<> {
 protected:
  void SetUp() override {
    MainWindowOnDisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    service_ = std::make_unique<peers::SongService>(peer_, kSalt);
    service_->Publish(peers::MakeCatalogue(8, "Song", std::string(kSongBytes, 'x')));
    SetAppSetting(L"SERVICEHOST", win32::FromUtf8(service_->CdnHost()));
    SetAppSetting(kTrackerCdnHostKey, win32::FromUtf8(service_->CdnHost()));
    SetAppSetting(kTrackerHostKey, win32::FromUtf8(service_->PlainHost()));
    SetAppSetting(kTrackerSaltKey, win32::FromUtf8(kSalt));
    // A download folder named as a user names it.
    downloads_ = testsupport::MakeTempDir("dl") / "下载 的 歌";
    SetAppSetting(L"DOWNLOADDIR", win32::FromPath(downloads_));
    temp_ = win32::ToPath(DownloadTempFolder());
  }

  CMgrSongList& Lists() { return frame_->GetSongListManager(); }
  // Song `index` of the service under the name a user gave it, in list `group`.
  SongItemInfo Song(int index, const std::wstring& name, int group = 1) {
    const auto songs = peers::MakeCatalogue(8, "Song", "");
    SongItemInfo song(name + L".mp3", win32::FromUtf8(songs[index].hash));
    song.GroupKey = group;
    return song;
  }
  std::string SongPath(const SongItemInfo& song) {
    return peers::SongService::SongPath(win32::ToUtf8(song.MusicFileHash));
  }
  std::string BackupPath(const SongItemInfo& song) {
    return peers::SongService::BackupPath(win32::ToUtf8(song.MusicFileHash));
  }
  const SongItemInfo* Listed(const SongItemInfo& song) {
    return Lists().FindSongInfoByDataKey(song.GetDataKey());
  }
  bool IsLocal(const SongItemInfo& song) {
    const SongItemInfo* listed = Listed(song);
    return listed != nullptr && listed->IsLocalMusic;
  }
  // The names of the program's own files in the temporary folder.
  std::vector<std::string> ProgramTempFiles() {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(temp_)) {
      const std::string name = item.path().filename().string();
      if (name.rfind("cvtb_down_", 0) == 0) names.push_back(name);
    }
    return names;
  }
  std::string Names(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& n : names) text += n + " ";
    return text;
  }
  // The song's file stops part of the way until the stalls are released.
  void StallSong(const SongItemInfo& song) {
    peers::Resource slow;
    slow.body = std::string(kSongBytes, 'y');
    slow.lastModified = "Sun, 06 Nov 1994 08:49:37 GMT";
    slow.stallAt = 4096;
    service_->Override(SongPath(song), slow);
  }

  peers::HttpPeer peer_;
  std::unique_ptr<peers::SongService> service_;
  fs::path downloads_, temp_;
};

// The same song is asked for in a second list while its first download writes: the second
// cannot run beside it and leaves the first's file alone; once copied, nothing is left.
TEST_F(DownloadsOnDisplay, AFinishedDownloadLeavesNothingInTheTemporaryFolder) {
  Open();
  const SongItemInfo song = Song(1, L"我的 'love' song");
  StallSong(song);
  frame_->DownloadSongRecord(song);
  const fs::path partial = win32::ToPath(PartialDownloadPath(song.GetDownloadTempPath()));
  ASSERT_TRUE(duitest::PumpUntil([&] { return peer_.StalledNow() == 1 && fs::exists(partial); }));
  CSongGroup* other = Lists().GetOrCreateGroup(L"另一个 歌单");
  const SongItemInfo again = Song(1, L"我的 'love' song", other->GetKey());
  frame_->DownloadSongRecord(again);
  ASSERT_TRUE(duitest::PumpUntil([&] {
    const SongItemInfo* second = Listed(again);
    return service_->RequestsTo("/i/").size() == 2 && second != nullptr && !second->IsDownloading();
  }));
  EXPECT_TRUE(fs::exists(partial)) << "the running download keeps its file";
  peer_.ReleaseStalls();
  ASSERT_TRUE(duitest::PumpUntil([&] { return IsLocal(song); }));
  EXPECT_EQ(fs::file_size(downloads_ / "我的 'love' song.mp3"), kSongBytes);
  EXPECT_EQ(Names(ProgramTempFiles()), "");
}

// The song's file breaks off, then its backup copy too: the backup goes on from where the file
// stopped, and once the download has failed for good nothing of it is left.
TEST_F(DownloadsOnDisplay, AFailedDownloadResumesOnItsBackupThenLeavesNothing) {
  Open();
  const SongItemInfo song = Song(2, L"断了 两次 的 歌");
  peers::Resource dropping;
  dropping.body = std::string(kSongBytes, 'z');
  dropping.lastModified = "Sun, 06 Nov 1994 08:49:37 GMT";
  dropping.dropAt = 5000;
  service_->Override(SongPath(song), dropping);
  dropping.dropAt = 12000;
  service_->Override(BackupPath(song), dropping);
  frame_->DownloadSongRecord(song);
  ASSERT_TRUE(duitest::PumpUntil([&] {
    const SongItemInfo* listed = Listed(song);
    return !service_->RequestsTo(BackupPath(song)).empty() && listed != nullptr &&
           !listed->IsDownloading();
  }));
  // The downloader reads the length first, then asks again from where its file stopped.
  const auto backup = service_->RequestsTo(BackupPath(song));
  ASSERT_FALSE(backup.empty());
  EXPECT_EQ(backup.back().range, "bytes=5000-") << "the unfinished part was kept for the backup";
  EXPECT_FALSE(IsLocal(song));
  EXPECT_EQ(Names(ProgramTempFiles()), "");
}

// The window ends while a download is on its way: the download stops, and its file goes.
TEST_F(DownloadsOnDisplay, ClosingTheWindowMidDownloadLeavesNothing) {
  Open();
  const SongItemInfo song = Song(3, L"没下完 的 歌");
  StallSong(song);
  frame_->DownloadSongRecord(song);
  ASSERT_TRUE(duitest::PumpUntil([&] {
    return peer_.StalledNow() == 1 &&
           fs::exists(win32::ToPath(PartialDownloadPath(song.GetDownloadTempPath())));
  }));
  Close();
  EXPECT_EQ(Names(ProgramTempFiles()), "");
}

// A run that ended before its downloads (cut off, killed) left their files: the program's next
// start removes them, the songs' lyrics too, and nothing else of the folders: no file of the
// singer's lyrics folder, whatever its name.
TEST_F(DownloadsOnDisplay, TheNextStartRemovesWhatAnEndedRunLeft) {
  const SongItemInfo song = Song(4, L"被打断 的 歌");
  StallSong(song);
  {
    // A download cut off part of the way, as an ended run leaves it.
    CHttpDownload downloader;
    const std::wstring url = win32::FromUtf8(service_->CdnHost()) + win32::FromUtf8(SongPath(song));
    ASSERT_TRUE(downloader.StartDownload(url, song.GetDownloadTempPath(), nullptr, 0));
    const fs::path partial = win32::ToPath(PartialDownloadPath(song.GetDownloadTempPath()));
    ASSERT_TRUE(
        testsupport::WaitUntil([&] { return peer_.StalledNow() == 1 && fs::exists(partial); }));
    downloader.StopDownload(url);
  }
  const SongItemInfo whole = Song(5, L"下完 没拷 的 歌");
  testsupport::WriteFile(win32::ToPath(whole.GetDownloadTempPath()), std::string(kSongBytes, 'w'));
  testsupport::WriteFile(temp_ / "cvtb_down_CvtbVideoCodec.cvz", "package");
  testsupport::WriteFile(temp_ / "cvtb_down_CvtbVideoCodec.cvz.sig.part", "signature cut");
  // A song's lyric by its hash cut off, and a lyric chosen in the search that was not copied.
  const std::wstring lyricTemp = whole.GetLyricTempPath();
  testsupport::WriteFile(win32::ToPath(PartialDownloadPath(lyricTemp)), "a lyric cut");
  testsupport::WriteFile(win32::ToPath(whole.GetChosenLyricTempPath()), "a chosen lyric");
  std::vector<std::string> program = ProgramTempFiles();
  for (const std::wstring& path : {PartialDownloadPath(lyricTemp), whole.GetChosenLyricTempPath()})
    program.push_back(win32::ToPath(path).filename().string());
  ASSERT_EQ(program.size(), 6u) << Names(program);
  const std::vector<std::string> others = {
      "notes.txt", "cvtb_downloads.txt", "cvtb_down_my mix.mp3", "cvtb_down_0123abcd.mp3.bak",
      "cvtb_down_CvtbVideoCodec.cvz.old", "cvtb_lyric_my mix.zwl", "cvtb_chosen_0123abcd.zwl.bak",
      "cvtb_lyric_0123abcd.mp3",
      // What an older version left of a lyric chosen in the search: not of the program's forms.
      "周杰伦 - 晴天.zwl.part"};
  for (const auto& name : others) testsupport::WriteFile(temp_ / name, "not the program's");
  // The singer's lyrics folder: a finished lyric, a lyric an older version left cut off, and the
  // singer's own files.
  const fs::path lyrics = testsupport::MakeTempDir("lyrics") / "我的 歌词";
  SetAppSetting(L"LYRICSDIR", win32::FromPath(lyrics));
  const fs::path finished = win32::ToPath(LyricFilePathIn(
      win32::FromPath(lyrics), L"周杰伦 - 晴天 (Live).mp3", L"0123456789abcdef0123456789abcdef"));
  const std::vector<fs::path> kept = {
      finished, win32::ToPath(PartialDownloadPath(win32::FromPath(finished))),
      lyrics / "x.zwl.part", lyrics / "备份 歌词.part", temp_ / "晴天.zwl.bak"};
  for (const auto& path : kept) testsupport::WriteFile(path, "kept");

  ProgramRun run(testsupport::ProgramDir() / "CorvaneTembra", {"startup"}, true);
  HWND main = WaitForMainWindow(run.pid());
  ASSERT_NE(main, nullptr) << run.ErrorOutput();
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    return std::none_of(program.begin(), program.end(),
                        [&](const std::string& name) { return fs::exists(temp_ / name); });
  })) << Names(ProgramTempFiles());
  for (const auto& name : others) EXPECT_TRUE(fs::exists(temp_ / name)) << name;
  for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(run.WaitExit(), 0) << run.ErrorOutput();
}

// A run killed while it copied a downloaded song and a chosen lyric into their folders, and the
// desktop player's lists into the data folder, left the unfinished copies: the next start
// removes them, and keeps the singer's files that merely look alike.
TEST_F(DownloadsOnDisplay, TheNextStartRemovesCopiesAnEndedRunLeft) {
  const fs::path lyrics = testsupport::MakeTempDir("lyrics") / "我的 歌词";
  const fs::path data = win32::ToPath(GetAppDataFolder());
  fs::create_directories(downloads_);
  fs::create_directories(lyrics);
  fs::create_directories(data);
  SetAppSetting(L"LYRICSDIR", win32::FromPath(lyrics));
  const fs::path source = temp_ / "整首 歌.bin";
  testsupport::WriteFile(source, std::string(kSongBytes, 's'));
  const std::vector<fs::path> kept = {
      downloads_ / "周杰伦 - 晴天.mp3",
      downloads_ / "周杰伦 - 晴天.mp3.Ab12Cd",
      downloads_ / ".my mix.mp3.cvtbcopyrights",
      downloads_ / ".周杰伦 - 晴天.mp3.backup",
      downloads_ / ".周杰伦 - 晴天.mp3.cvtb~",
      downloads_ / "周杰伦 - 晴天.mp3.cvtb~Ab12Cd",
      downloads_ / ".周杰伦 - 晴天.mp3.cvtb~Ab-2Cd",
      lyrics / ".晴天.zwl.bak",
      data / ".option.ini.backup",
      data / ".search_history.txt.orig~1",
      data / "playlist.db",
  };
  for (const auto& path : kept) testsupport::WriteFile(path, "the singer's own");
  const fs::path keptFolder = downloads_ / ".备份.cvtb~Ab12Cd";
  fs::create_directories(keptFolder);
  std::vector<fs::path> left;
  // Copies into the song folders, and the import's copy of the desktop player's lists in the
  // data folder, cut short.
  const struct {
    fs::path target;
    bool working;  // the import's copy, read and dropped
  } copies[] = {{downloads_ / "周杰伦 - 晴天 (Live).mp3", false},
                {lyrics / "晴天.zwl", false},
                {data / "playlist.db", true}};
  for (const auto& [target, working] : copies) {
    std::set<fs::path> before, after;
    for (const auto& item : fs::directory_iterator(target.parent_path()))
      before.insert(item.path());
    const std::wstring from = win32::FromPath(source), to = win32::FromPath(target);
    ASSERT_TRUE(testsupport::EndedMidWrite([&] {
      if (working) {
        const win32::TemporaryCopy copy(from, to);
      } else {
        CopyFileW(from.c_str(), to.c_str(), FALSE);
      }
    })) << target;
    for (const auto& item : fs::directory_iterator(target.parent_path())) after.insert(item.path());
    for (const auto& path : after)
      if (before.count(path) == 0) left.push_back(path);
    if (!working) {
      EXPECT_FALSE(fs::exists(target));
    }
  }
  ASSERT_EQ(left.size(), 3u) << "one unfinished copy in each folder";

  ProgramRun run(testsupport::ProgramDir() / "CorvaneTembra", {"startup"}, true);
  HWND main = WaitForMainWindow(run.pid());
  ASSERT_NE(main, nullptr) << run.ErrorOutput();
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    return std::none_of(left.begin(), left.end(), [](const fs::path& p) { return fs::exists(p); });
  }));
  for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::is_directory(keptFolder));
  PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(run.WaitExit(), 0) << run.ErrorOutput();
}

}  // namespace
