// Runs beside a copy of the player engine library: a song given by URL plays in real time on
// the silent output while it downloads from the local HTTP peer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "AudioPlayer.h"
#include "HttpStreamBuffer.h"
#include "RealEngineTest.h"
#include "peers/HttpPeer.h"
#include "testsupport/MediaFixtures.h"
#include "testsupport/Sandbox.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr int64_t kSecond = 10000000;

class PlayUrlTest : public RealEngineTest {
 protected:
  peers::HttpPeer peer_;
  const std::filesystem::path dir_ = testsupport::MakeTempDir("url");
};

TEST_F(PlayUrlTest, ASongPlaysFromItsUrlWhileItDownloadsAndIsKeptInTheCache) {
  const std::string song = testsupport::WavBytes(1.5);
  peers::Resource r;
  r.body = song;
  r.pieceSize = 32768;
  r.pieceDelayMs = 20;  // slower than a burst, faster than the song plays
  peer_.Serve("/song.wav", r);
  const std::filesystem::path cache = dir_ / "song.wav";

  int playId = -1;
  const Clock::time_point t0 = Clock::now();
  ASSERT_EQ(kAudioOk, CAudioManager::PlayUrlMusicStart(win32::FromUtf8(peer_.Url("/song.wav")), L"",
                                                       win32::FromPath(cache), playId));
  ASSERT_TRUE(events_.WaitFor("end", testsupport::kEventLimit));
  EXPECT_GE(Clock::now() - t0, 1400ms);

  EXPECT_EQ(std::vector<int64_t>{int64_t(song.size())}, events_.Values("total"));
  ASSERT_FALSE(events_.Values("progress").empty());
  EXPECT_EQ(int64_t(song.size()), events_.Values("progress").back());
  int64_t last = -1;
  for (int64_t p : events_.Values("position")) last = p;
  EXPECT_NEAR(1.5, last / double(kSecond), 0.05);
  for (const auto& c : events_.Calls()) EXPECT_NE(std::this_thread::get_id(), c.thread) << c.name;
  EXPECT_EQ(1, g_bSeekAllowed.load());

  testsupport::WaitUntil([&] { return std::filesystem::exists(cache); });
  EXPECT_TRUE(testsupport::ReadFile(cache) == song);
  EXPECT_EQ(1u, peer_.Requests().size());
}

// A server that refuses the song for a while as it starts: the main and the backup URL are
// asked in turn until one answers, and the song plays.
TEST_F(PlayUrlTest, ASongWhoseServerIsAwayForAMomentAsItStartsStillPlays) {
  peers::Resource refused;
  refused.status = 503;
  peer_.Serve("/song.wav", refused);  // the backup is not there at all: 404
  const std::filesystem::path cache = dir_ / "歌 曲.wav";
  int playId = -1;
  ASSERT_EQ(kAudioOk, CAudioManager::PlayUrlMusicStart(win32::FromUtf8(peer_.Url("/song.wav")),
                                                       win32::FromUtf8(peer_.Url("/backup.wav")),
                                                       win32::FromPath(cache), playId));
  // Far more refusals than the song used to survive, about two seconds of them.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return peer_.Requests().size() >= 40; }));
  const std::string song = testsupport::WavBytes(0.5);
  peers::Resource r;
  r.body = song;
  peer_.Serve("/song.wav", r);
  peer_.Serve("/backup.wav", r);

  ASSERT_TRUE(events_.WaitFor("end", testsupport::kEventLimit));
  EXPECT_TRUE(events_.Values("unrecognized").empty());
  EXPECT_EQ(std::vector<int64_t>{int64_t(song.size())}, events_.Values("total"));
  const std::vector<peers::SeenRequest> seen = peer_.Requests();
  for (size_t i = 0; i < seen.size(); ++i)
    EXPECT_EQ(seen[i].path, i % 2 == 0 ? "/song.wav" : "/backup.wav") << i;
  testsupport::WaitUntil([&] { return std::filesystem::exists(cache); });
  EXPECT_TRUE(testsupport::ReadFile(cache) == song);
}

// A server that never answers still ends the song, once the passes of a few stall periods in a
// row brought nothing.
TEST_F(PlayUrlTest, ASongNoServerGivesEndsAsAFailureThePlayerReports) {
  int playId = -1;
  const Clock::time_point t0 = Clock::now();
  ASSERT_EQ(kAudioOk,
            CAudioManager::PlayUrlMusicStart(win32::FromUtf8(peer_.Url("/missing.wav")),
                                             win32::FromUtf8(peer_.Url("/also-missing.wav")),
                                             win32::FromPath(dir_ / "missing.wav"), playId));
  const auto fruitless = std::chrono::milliseconds(4 * CHttpStreamBuffer::kStallMs);
  ASSERT_TRUE(events_.WaitFor("unrecognized", fruitless + testsupport::kEventLimit));
  EXPECT_GE(Clock::now() - t0, fruitless - std::chrono::milliseconds(CHttpStreamBuffer::kStallMs))
      << "a few seconds without an answer are no reason to give up";
  EXPECT_TRUE(events_.Values("end").empty());
  EXPECT_TRUE(events_.Values("playing").empty());
  const std::vector<peers::SeenRequest> seen = peer_.Requests();
  EXPECT_GT(seen.size(), 4u);
  for (size_t i = 0; i < seen.size(); ++i)
    EXPECT_EQ(seen[i].path, i % 2 == 0 ? "/missing.wav" : "/also-missing.wav") << i;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.wav"));
}

}  // namespace
