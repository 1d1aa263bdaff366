// The play-while-download thread against the local HTTP peer, with the song read through the
// stream the way the player engine reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HttpPlayDownloader.h"
#include "HttpStream.h"
#include "PlayLog.h"
#include "RecordingEvents.h"
#include "peers/HttpPeer.h"
#include "testsupport/DiskFull.h"
#include "testsupport/LogLines.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Wait.h"
#include "utility/HttpDownload.h"
#include "win32/Folders.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string Song(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 197 + i / 509) & 0xFF);
  return s;
}

std::wstring Wide(const std::string& s) { return win32::FromUtf8(s); }

template <class Done>
bool WaitFor(Done done, std::chrono::milliseconds limit = testsupport::kEventLimit) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

int64_t Last(RecordingEvents& events, const std::string& name) {
  const std::vector<int64_t> values = events.Values(name);
  return values.empty() ? -1 : values.back();
}

// A stream as the engine holds it: one reference, dropped at the end.
struct StreamRef {
  CHttpStream* s = nullptr;
  explicit StreamRef(CHttpStream* stream) : s(stream) { s->AddRef(); }
  ~StreamRef() { Reset(); }
  void Reset() {
    if (s) s->Release();
    s = nullptr;
  }
  CHttpStream* operator->() const { return s; }
};

class PlayDownload : public testing::Test {
 protected:
  static constexpr size_t kSongSize = 300000;

  ~PlayDownload() override { StopManager(); }

  // The program's clock stands still but for the stall periods the test lets pass, so a busy
  // machine that holds up a transfer for a moment makes no stall the test did not ask for.
  HttpPlayDownloadOptions TestClock() {
    HttpPlayDownloadOptions options;
    options.tick = [this] { return ticks.load(); };
    return options;
  }
  void PassStallPeriod() { ticks += CHttpStreamBuffer::kStallMs + 1; }
  // Lets a stall period pass `stalls` times, each once `waiting` counts the pass before it as
  // waiting on the server, with a read after each; what the last read gave (-1: the song
  // failed).
  template <class Count>
  int StallPasses(CHttpStream* stream, size_t stalls, Count waiting) {
    int got = 0;
    for (size_t pass = 1; pass <= stalls; ++pass) {
      if (!WaitFor([&] { return waiting() >= pass; })) return -2;
      PassStallPeriod();
      char next = 0;
      got = stream->Read(&next, 1);
    }
    return got;
  }
  // Lets a stall period pass `periods` times, each once the server was asked again after the
  // one before (so each counts as a pass of its own).
  void RefusedStallPeriods(size_t periods) {
    for (size_t i = 0; i < periods; ++i) {
      const size_t seen = peer.Requests().size();
      ASSERT_TRUE(WaitFor([&] { return peer.Requests().size() >= seen + 2; }));
      PassStallPeriod();
    }
    const size_t seen = peer.Requests().size();
    ASSERT_TRUE(
        WaitFor([&] { return peer.Requests().size() >= seen + 2 || mgr->Buffer().IsFailed(); }));
  }
  void StartManager(HttpPlayDownloadOptions options = {}) {
    options.seekAllowed = &seekAllowed;
    mgr = std::make_unique<CHttpPlayDownloadThreadMgr>(&events, options);
    ASSERT_EQ(mgr->StartThread(), 0);
    g_pHttpPlayDownloadThreadMgr = mgr.get();
  }
  void StopManager() {
    if (!mgr) return;
    mgr->StopThread();
    g_pHttpPlayDownloadThreadMgr = nullptr;
    mgr.reset();
  }
  std::unique_ptr<StreamRef> Open(const std::string& path, const std::string& backupPath = "") {
    auto stream = std::make_unique<StreamRef>(new CHttpStream(nullptr));
    (*stream)->Open(Wide(peer.Url(path)), backupPath.empty() ? L"" : Wide(peer.Url(backupPath)),
                    Wide(cacheFile.string()));
    return stream;
  }
  // Reads as the engine does: 0 means not yet, -1 a failed stream, the end ends the song.
  struct Played {
    std::string bytes;
    bool failed = false;
    bool ended = false;
  };
  static Played ReadSong(CHttpStream* stream, size_t stopAfter = SIZE_MAX) {
    Played p;
    char piece[4096];
    const auto end = Clock::now() + testsupport::kEventLimit;
    while (Clock::now() < end && p.bytes.size() < stopAfter) {
      const int n = stream->Read(piece, sizeof piece);
      if (n > 0) {
        p.bytes.append(piece, static_cast<size_t>(n));
      } else if (n < 0) {
        p.failed = true;
        break;
      } else if (stream->IsEnd()) {
        p.ended = true;
        break;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    return p;
  }
  static std::string FileText(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec) ? testsupport::ReadFile(path) : std::string();
  }
  bool WaitForCache(const std::string& content) {
    return WaitFor([&] { return FileText(cacheFile) == content; });
  }
  std::vector<std::string> Ranges() {
    std::vector<std::string> r;
    for (const auto& s : peer.Requests()) r.push_back(s.path + " " + s.range);
    return r;
  }
  static fs::path PlayLogFolder() {
    wchar_t appData[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE);
    return win32::ToPath(appData) / "CVtembra" / "playlog";
  }
  static std::string PlayLogText() {
    std::string all;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(PlayLogFolder(), ec))
      all += testsupport::ReadFile(e.path());
    return all;
  }

  peers::HttpPeer peer;
  RecordingEvents events;
  std::atomic<int> seekAllowed{1};
  std::atomic<DWORD> ticks{1000};
  std::unique_ptr<CHttpPlayDownloadThreadMgr> mgr;
  const std::string song = Song(kSongSize);
  const fs::path dir = testsupport::MakeTempDir("pwd");
  const fs::path cacheFile = dir / "歌曲.mp3";
  const fs::path partialFile = dir / "歌曲.mp3.tmp";
  const fs::path partialInfo = dir / "歌曲.mp3.tmp.inf";
};

peers::Resource Paced(std::string body) {
  peers::Resource r;
  r.body = std::move(body);
  r.pieceSize = 16384;
  r.pieceDelayMs = 5;
  return r;
}

TEST_F(PlayDownload, ASongPlaysWhileItDownloadsAndStaysWholeInTheCache) {
  peer.Serve("/song.mp3", Paced(song));
  StartManager();
  auto stream = std::make_unique<StreamRef>(new CHttpStream(nullptr));
  (*stream)->Open(Wide(peer.Url("/song.mp3?key=secret-token")), L"", Wide(cacheFile.string()));
  const Played played = ReadSong(stream->s);
  EXPECT_TRUE(played.ended);
  EXPECT_TRUE(played.bytes == song);
  EXPECT_EQ((*stream)->GetSize(), static_cast<int64_t>(kSongSize));
  ASSERT_TRUE(WaitForCache(song));
  EXPECT_FALSE(fs::exists(partialFile));
  EXPECT_EQ(events.Values("total"), std::vector<int64_t>{kSongSize});
  EXPECT_EQ(Last(events, "progress"), static_cast<int64_t>(kSongSize));
  EXPECT_EQ(Ranges(), std::vector<std::string>{"/song.mp3 bytes=0-"});
  EXPECT_EQ(seekAllowed, 1);
  // The play log names the song without the tokens of its query.
  const std::string log = PlayLogText();
  EXPECT_NE(log.find("CmdStart strUrl = " + peer.Url("/song.mp3") + ", strBuffFile = "),
            std::string::npos);
  EXPECT_EQ(log.find("secret-token"), std::string::npos);
}

TEST_F(PlayDownload, ADroppedConnectionResumesWithARange) {
  peers::Resource r = Paced(song);
  r.dropAt = 100000;
  r.dropOnce = true;
  peer.Serve("/song.mp3", r);
  StartManager();
  auto stream = Open("/song.mp3");
  const Played played = ReadSong(stream->s);
  EXPECT_TRUE(played.ended);
  EXPECT_TRUE(played.bytes == song);
  EXPECT_EQ(Ranges(), (std::vector<std::string>{"/song.mp3 bytes=0-", "/song.mp3 bytes=100000-"}));
  EXPECT_TRUE(WaitForCache(song));
}

TEST_F(PlayDownload, AFailingMainUrlFallsBackToTheBackup) {
  peer.Serve("/backup.mp3", Paced(song));
  StartManager();
  auto stream = Open("/main.mp3", "/backup.mp3");
  const Played played = ReadSong(stream->s);
  EXPECT_TRUE(played.bytes == song);
  EXPECT_EQ(Ranges(), (std::vector<std::string>{"/main.mp3 bytes=0-", "/backup.mp3 bytes=0-"}));
}

// Neither URL answering must end in a failure the player reports, not in retries for ever; but
// a server away for a few seconds as the song starts is no reason to give the song up.
TEST_F(PlayDownload, ASongNoServerGivesFailsAfterAFewStallPeriodsOfTriesOfBothUrls) {
  StartManager(TestClock());
  auto stream = Open("/main.mp3", "/backup.mp3");
  RefusedStallPeriods(3);
  char first = 0;
  EXPECT_EQ((*stream)->Read(&first, 1), 0) << "still waiting for the server";
  EXPECT_FALSE(mgr->Buffer().IsFailed());
  RefusedStallPeriods(1);
  const Played played = ReadSong(stream->s);
  EXPECT_TRUE(played.failed);
  const std::vector<std::string> ranges = Ranges();
  EXPECT_GE(ranges.size(), 8u);
  for (size_t i = 0; i < ranges.size(); ++i)
    EXPECT_EQ(ranges[i], i % 2 == 0 ? "/main.mp3 bytes=0-" : "/backup.mp3 bytes=0-") << i;
}

// The server refuses the song for a while as it starts, then gives it: it plays whole.
TEST_F(PlayDownload, AServerAwayForAMomentAsTheSongStartsLosesNoSound) {
  peers::Resource refused;
  refused.status = 503;
  peer.Serve("/song.mp3", refused);
  StartManager(TestClock());
  auto stream = Open("/song.mp3", "/backup.mp3");
  RefusedStallPeriods(2);
  peer.Serve("/song.mp3", Paced(song));
  peer.Serve("/backup.mp3", Paced(song));
  const Played played = ReadSong(stream->s);
  EXPECT_TRUE(played.ended);
  EXPECT_TRUE(played.bytes == song);
  EXPECT_TRUE(WaitForCache(song));
}

// A server away for a moment in the middle of the song: the passes go on, and the song plays
// whole once it answers again.
TEST_F(PlayDownload, AServerAwayForAMomentLosesNoSound) {
  peers::Resource r = Paced(song);
  r.dropAt = 200000;  // every answer ends there, so every pass from there brings nothing
  peer.Serve("/song.mp3", r);
  StartManager();
  auto stream = Open("/song.mp3");
  Played played = ReadSong(stream->s, 53248);
  ASSERT_TRUE(WaitFor([&] { return peer.Requests().size() >= 8; }));
  peer.Serve("/song.mp3", Paced(song));
  const Played rest = ReadSong(stream->s);
  EXPECT_FALSE(rest.failed);
  EXPECT_TRUE(rest.ended);
  EXPECT_TRUE(played.bytes + rest.bytes == song);
  EXPECT_TRUE(WaitForCache(song));
}

// When the download is given up the reader, still behind what came, plays all of it first.
TEST_F(PlayDownload, AReaderBehindTheDownloadedBytesWhenItIsGivenUpPlaysThemAll) {
  peers::Resource r = Paced(song);
  r.dropAt = 200000;
  peer.Serve("/song.mp3", r);
  StartManager(TestClock());
  auto stream = Open("/song.mp3");
  Played played = ReadSong(stream->s, 53248);
  // Each empty pass counts once a stall period has passed since the last counted one.
  ASSERT_TRUE(WaitFor([&] {
    PassStallPeriod();
    return mgr->Buffer().IsFailed();
  }));
  const Played rest = ReadSong(stream->s);
  EXPECT_TRUE(rest.failed);
  EXPECT_EQ(played.bytes.size() + rest.bytes.size(), 200000u);
  EXPECT_TRUE(played.bytes + rest.bytes == song.substr(0, 200000));
}

// A reader waiting at the end of the downloaded bytes of a stalled transfer asks for the rest
// again; the blocked read of the old transfer ends.
TEST_F(PlayDownload, AStalledTransferIsAskedForAgainFromWhereItStopped) {
  peers::Resource r = Paced(song);
  r.stallAt = 100000;
  peer.Serve("/song.mp3", r);
  StartManager(TestClock());
  auto stream = Open("/song.mp3");
  EXPECT_TRUE(ReadSong(stream->s, 100000).bytes == song.substr(0, 100000));
  PassStallPeriod();
  ASSERT_TRUE(WaitFor([&] {
    char next = 0;
    EXPECT_EQ((*stream)->Read(&next, 1), 0);  // the reader keeps asking, as the engine does
    return peer.Requests().size() == 2;
  }));
  peer.ReleaseStalls();
  EXPECT_TRUE(ReadSong(stream->s).bytes == song.substr(100000));
  EXPECT_EQ(Ranges(), (std::vector<std::string>{"/song.mp3 bytes=0-", "/song.mp3 bytes=100000-"}));
}

TEST_F(PlayDownload, ATransferThatStaysStalledFailsTheSongAfterAFewPasses) {
  peers::Resource r = Paced(song);
  r.stallAt = 100000;
  peer.Serve("/song.mp3", r);
  StartManager(TestClock());
  auto stream = Open("/song.mp3");
  EXPECT_TRUE(ReadSong(stream->s, 100000).bytes == song.substr(0, 100000));
  // A pass from where it stopped waits once its answer is in.
  EXPECT_EQ(StallPasses(stream->s, 4, [&] { return events.Values("total").size(); }), -1);
  EXPECT_TRUE(ReadSong(stream->s).failed);
  EXPECT_EQ(peer.Requests().size(), 4u);
}

// A pass ended by a newer command is no failure of the server: it must not move to the backup.
TEST_F(PlayDownload, ASeekWhileTheFirstAnswerIsAwaitedStaysOnTheSameUrl) {
  peers::Resource r = Paced(song);
  r.stallHeaders = true;
  peer.Serve("/song.mp3", r);
  StartManager();
  auto stream = Open("/song.mp3");
  ASSERT_TRUE(WaitFor([&] { return peer.StalledNow() == 1; }));
  (*stream)->SetPosition(250000);
  char first = 0;
  EXPECT_EQ((*stream)->Read(&first, 1), 0);
  ASSERT_TRUE(WaitFor([&] { return peer.Requests().size() == 2; }));
  peer.ReleaseStalls();
  EXPECT_TRUE(ReadSong(stream->s).bytes == song.substr(250000));
  EXPECT_EQ(Ranges(), (std::vector<std::string>{"/song.mp3 bytes=0-", "/song.mp3 bytes=250000-"}));
}

TEST_F(PlayDownload, AServerThatNeverAnswersFailsTheSongAndHoldsUpNoExit) {
  peers::Resource r = Paced(song);
  r.stallHeaders = true;
  peer.Serve("/song.mp3", r);
  peer.Serve("/backup.mp3", r);
  HttpPlayDownloadOptions options = TestClock();
  options.receiveTimeoutMs = 200;
  StartManager(options);
  auto stream = Open("/song.mp3", "/backup.mp3");
  RefusedStallPeriods(4);
  EXPECT_TRUE(ReadSong(stream->s).failed);
  EXPECT_GE(peer.Requests().size(), 8u);

  // Leaving while an answer is awaited with the library's own long wait.
  StopManager();
  StartManager();
  stream = Open("/song.mp3");
  ASSERT_TRUE(WaitFor([&] { return peer.StalledNow() > 0; }));
  // Closing the request ends that wait: the thread leaves rather than being let go at the
  // stop's bound.
  EXPECT_TRUE(mgr->StopThread());
  StopManager();
  stream.reset();
}

TEST_F(PlayDownload, AnHttp10ServerPlaysButForbidsSeeking) {
  peers::RawAnswer raw("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(kSongSize) +
                       "\r\n\r\n" + song);
  StartManager();
  StreamRef stream(new CHttpStream(nullptr));
  stream->Open(Wide(raw.Url("/song.mp3")), L"", Wide(cacheFile.string()));
  EXPECT_TRUE(ReadSong(stream.s).bytes == song);
  EXPECT_EQ(seekAllowed, 0);
}

TEST_F(PlayDownload, ALengthBeyondTheMaximumFailsTheSongWithoutTakingTheMemory) {
  peers::RawAnswer raw("HTTP/1.1 200 OK\r\nContent-Length: 4000000000\r\n\r\n" + song);
  StartManager();
  StreamRef stream(new CHttpStream(nullptr));
  stream->Open(Wide(raw.Url("/song.mp3")), L"", Wide(cacheFile.string()));
  EXPECT_TRUE(ReadSong(stream.s).failed);
  // The downloader tells the length after it has failed the song the reader waits on.
  EXPECT_TRUE(WaitFor([&] { return !events.Values("total").empty(); }));
  EXPECT_EQ(events.Values("total").size(), 1u);
}

// An answer without a length ends its pass without retries; the waiting reader asks again
// by the stall rule, and the song fails after a few such passes.
TEST_F(PlayDownload, AnAnswerWithoutALengthEndsItsPassAndTheStallRuleFailsTheSong) {
  peers::Resource noLength = Paced(song);
  noLength.chunked = true;
  peer.Serve("/chunked.mp3", noLength);
  StartManager(TestClock());
  auto stream = Open("/chunked.mp3");
  EXPECT_EQ(StallPasses(stream->s, 4, [&] { return peer.Requests().size(); }), -1);
  const Played played = ReadSong(stream->s);
  EXPECT_TRUE(played.failed);
  EXPECT_TRUE(played.bytes.empty());
  EXPECT_EQ(peer.Requests().size(), 4u);
}

// Each pass the reader asks for reaches the server as that pass: none ends as if the server
// had failed, which would move the song to its backup.
TEST_F(PlayDownload, ManyRestartsInARowNeverMoveTheSongToItsBackup) {
  peers::Resource noLength = Paced(song);
  noLength.chunked = true;
  peer.Serve("/chunked.mp3", noLength);
  peer.Serve("/backup.mp3", Paced(song));
  HttpPlayDownloadOptions options = TestClock();
  options.maxFruitlessPasses = 1000;
  StartManager(options);
  auto stream = Open("/chunked.mp3", "/backup.mp3");
  constexpr size_t kRestarts = 200;
  EXPECT_EQ(StallPasses(stream->s, kRestarts, [&] { return peer.Requests().size(); }), 0);
  ASSERT_TRUE(WaitFor([&] { return peer.Requests().size() >= kRestarts + 1; }));
  EXPECT_EQ(Ranges(), std::vector<std::string>(kRestarts + 1, "/chunked.mp3 bytes=0-"));
}

// An answer that cannot be placed in the song ends it as failed, never as wrong bytes.
TEST_F(PlayDownload, AWholeFileForALaterRangeFailsTheSong) {
  peers::Resource wholeAgain = Paced(song);
  wholeAgain.ignoreRange = true;
  wholeAgain.stallHeaders = true;
  peer.Serve("/norange.mp3", wholeAgain);
  StartManager();

  // A seek before the first answer: the server sends the whole file for the later range.
  auto stream = Open("/norange.mp3");
  ASSERT_TRUE(WaitFor([&] { return peer.StalledNow() == 1; }));
  (*stream)->SetPosition(250000);
  char first = 0;
  EXPECT_EQ((*stream)->Read(&first, 1), 0);
  ASSERT_TRUE(WaitFor([&] { return peer.StalledNow() == 2; }));
  peer.ReleaseStalls();
  const Played played = ReadSong(stream->s);
  EXPECT_TRUE(played.failed);
  EXPECT_TRUE(played.bytes.empty());
}

TEST_F(PlayDownload, AWholeCacheFilePlaysWithoutTheNetwork) {
  testsupport::WriteFile(cacheFile, song);
  StartManager();
  auto stream = Open("/song.mp3");
  EXPECT_TRUE(ReadSong(stream->s).bytes == song);
  EXPECT_TRUE(peer.Requests().empty());
  EXPECT_EQ(events.Values("total"), std::vector<int64_t>{kSongSize});
  EXPECT_EQ(Last(events, "progress"), static_cast<int64_t>(kSongSize));
}

// A seek past the downloaded bytes leaves the end as a partial pair; the next play from the
// start joins it and keeps the whole song.
TEST_F(PlayDownload, AnEndFetchedAfterASeekIsKeptAndJoinedByTheNextPlay) {
  peers::Resource slow = Paced(song);
  slow.pieceDelayMs = 30;
  peer.Serve("/song.mp3", slow);
  StartManager();
  auto stream = Open("/song.mp3");
  EXPECT_EQ(ReadSong(stream->s, 1000).bytes.substr(0, 1000), song.substr(0, 1000));
  (*stream)->SetPosition(200000);
  const Played end = ReadSong(stream->s);
  EXPECT_TRUE(end.ended);
  EXPECT_TRUE(end.bytes == song.substr(200000));
  ASSERT_TRUE(WaitFor([&] { return FileText(partialInfo).size() == 8; }));
  EXPECT_EQ(FileText(partialInfo), std::string("\x40\x0d\x03\0\0\0\0\0", 8));  // 200000
  EXPECT_EQ(FileText(partialFile).substr(200000), song.substr(200000));
  EXPECT_FALSE(fs::exists(cacheFile));
  stream.reset();

  peer.Serve("/song.mp3", Paced(song));
  stream = Open("/song.mp3");
  EXPECT_TRUE(ReadSong(stream->s).bytes == song);
  EXPECT_TRUE(WaitFor([&] {
    return FileText(cacheFile) == song && !fs::exists(partialFile) && !fs::exists(partialInfo);
  }));
}

// Cache files that are not whole must never be played as the song.
TEST_F(PlayDownload, CacheFilesCutShortAreNotPlayedAsTheSong) {
  struct Case {
    const char* what;
    std::string complete, partial, info;
  };
  const std::string at150k("\xf0\x49\x02\0\0\0\0\0", 8);
  const std::string junk(kSongSize, 'x');
  const std::vector<Case> cases = {
      {"an empty song file", "", "", ""},
      {"a partial file cut short", "-", junk.substr(0, 200000), at150k},
      {"a start of seven bytes", "-", junk, at150k.substr(0, 7)},
      {"a start beyond the partial file", "-", junk.substr(0, 100000), at150k},
  };
  peer.Serve("/song.mp3", Paced(song));
  StartManager();
  for (const Case& c : cases) {
    for (const fs::path& p : {cacheFile, partialFile, partialInfo}) fs::remove(p);
    if (c.complete != "-") testsupport::WriteFile(cacheFile, c.complete);
    if (!c.partial.empty()) testsupport::WriteFile(partialFile, c.partial);
    if (!c.info.empty()) testsupport::WriteFile(partialInfo, c.info);
    auto stream = Open("/song.mp3");
    EXPECT_TRUE(ReadSong(stream->s).bytes == song) << c.what;
    EXPECT_TRUE(WaitForCache(song)) << c.what;
  }
}

// A full disk while the song is saved leaves no song file at all, never a short one that a
// later play would take for the whole song.
TEST_F(PlayDownload, ACacheWriteCutShortLeavesNoSongFile) {
  peer.Serve("/song.mp3", Paced(song));
  StartManager();
  {
    testsupport::DiskFull full(kSongSize / 2);
    auto stream = Open("/song.mp3");
    EXPECT_TRUE(ReadSong(stream->s).bytes == song);
    ASSERT_TRUE(
        WaitFor([] { return PlayLogText().find("SaveCache failed") != std::string::npos; }));
  }
  EXPECT_FALSE(fs::exists(cacheFile));
  auto stream = Open("/song.mp3");
  EXPECT_TRUE(ReadSong(stream->s).bytes == song);
  EXPECT_TRUE(WaitForCache(song));
}

TEST_F(PlayDownload, OnlyTheLastStartedStreamStopsTheDownload) {
  peers::Resource slow = Paced(song);
  slow.pieceDelayMs = 20;
  peer.Serve("/first.mp3", slow);
  peer.Serve("/second.mp3", slow);
  StartManager();
  auto first = Open("/first.mp3");
  auto second = Open("/second.mp3");
  first.reset();  // the engine lets go of the song it replaced
  EXPECT_TRUE(ReadSong(second->s).bytes == song);
  second.reset();
}

// Posting threads close the network handles while the download thread uses them: many seeks
// and song changes in a row must still leave a whole, correct song.
TEST_F(PlayDownload, RepeatedSeeksAndSongChangesLeaveTheSongIntact) {
  peer.Serve("/song.mp3", Paced(song));
  StartManager();
  for (int i = 0; i < 5; ++i) {
    auto stream = Open("/song.mp3");
    for (int64_t pos : {250000, 20000, 150000, 0}) {
      (*stream)->SetPosition(pos);
      ReadSong(stream->s, 1);
    }
  }
  auto stream = Open("/song.mp3");
  EXPECT_TRUE(ReadSong(stream->s).bytes == song);
}

// Only the log's own old files go: a thread's number and ".log", never a file the singer named.
TEST(PlayLog, CleaningDeletesOldLogFilesOnlyInsideTheFolder) {
  const fs::path root = testsupport::MakeTempDir("playlog");
  const fs::path logs = root / "playlog", outside = root / "outside";
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(25);
  const std::vector<fs::path> singers = {logs / "notes.txt", logs / "1.log.bak",
                                         logs / "我的 1.log", logs / "sub" / "readme.txt"};
  for (const fs::path& p :
       {logs / "1.log", logs / "sub" / "2.log", logs / "3.log", outside / "keep.txt"})
    testsupport::WriteFile(p, "x");
  for (const fs::path& p : singers) testsupport::WriteFile(p, "the singer's own");
  for (const fs::path& p : {logs / "1.log", logs / "sub" / "2.log", outside / "keep.txt"})
    fs::last_write_time(p, old);
  for (const fs::path& p : singers) fs::last_write_time(p, old);
  fs::create_directory_symlink(outside, logs / "link");
  fs::create_symlink(outside / "keep.txt", logs / "file-link");

  CleanPlayLogFolder(logs.string());
  EXPECT_FALSE(fs::exists(logs / "1.log"));
  EXPECT_FALSE(fs::exists(logs / "sub" / "2.log"));
  EXPECT_TRUE(fs::exists(logs / "3.log"));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  EXPECT_TRUE(fs::is_symlink(logs / "file-link"));
  for (const fs::path& p : singers) EXPECT_TRUE(fs::exists(p)) << p;
}

// The play log and the HTTP downloader each shorten a URL for their lines their own way; in one
// process the downloader still keeps a password out of its log, and its query in.
TEST(PlayLog, TheDownloaderBesideItKeepsItsOwnWayOfLoggingAUrl) {
  peers::HttpPeer peer;
  peers::Resource reply;
  reply.body = "lyric";
  peer.Serve("/private", reply);
  const std::string port = std::to_string(peer.Port());
  testsupport::LogLines::Clear();
  SetHttpDownloadLogSink(testsupport::LogLines::Keep);
  {
    CHttpDownload download;
    std::string body;
    ASSERT_TRUE(download.StartDownload(
        Wide("http://singer:s3cr3t@127.0.0.1:" + port + "/private?song=1"), L"", &body, 0));
    EXPECT_TRUE(
        WaitFor([] { return testsupport::LogLines::All().find(L" exit") != std::wstring::npos; }));
  }
  SetHttpDownloadLogSink(nullptr);
  const std::string log = win32::ToUtf8(testsupport::LogLines::All());
  EXPECT_EQ(log.find("s3cr3t"), std::string::npos) << log;
  EXPECT_NE(log.find("DownloadThreadProc http://127.0.0.1:" + port + "/private?song=1 start"),
            std::string::npos)
      << log;
}

}  // namespace
