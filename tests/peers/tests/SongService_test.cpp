/*
 * Starts a SongService on an HttpPeer, publishes a 45-song catalogue before each test and checks
 * its answers with plain httplib requests: search paging, the salted tracker key and the lyric
 * endpoints. A lyric fetched by hash is also parsed by the program's own LyricParser, so the ZWL
 * text the service writes is checked against the reader that consumes it.
 */
#include "peers/SongService.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>

#include "LyricParser.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace {

// Members are built in declaration order, so peer_ exists before service_ binds to it, and songs_
// is ready when SetUp publishes it.
class SongServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { service_.Publish(songs_); }

  // Gives an empty body when no answer came, so callers compare strings either way.
  std::string Get(const std::string& target) {
    httplib::Client cli("127.0.0.1", peer_.Port());
    auto res = cli.Get(target);
    return res ? res->body : std::string();
  }
  Json::Value GetJson(const std::string& target) {
    Json::Value value;
    std::istringstream(Get(target)) >> value;
    return value;
  }

  peers::HttpPeer peer_;
  peers::SongService service_{peer_, "salt"};
  std::vector<peers::ServiceSong> songs_ = peers::MakeCatalogue(45, "Song", "bytes");
};

// 45 songs at 30 a page: page 1 holds 30, page 2 the remaining 15, and page 3 none.
TEST_F(SongServiceTest, SearchPagesHoldThirtyThenTheRest) {
  const std::string base = "/new/app/i/search.php?cmd=300&pagesize=30&keyword=x&page=";
  EXPECT_EQ(GetJson(base + "1")["data"].size(), 30u);
  EXPECT_EQ(GetJson(base + "2")["data"].size(), 15u);
  EXPECT_EQ(GetJson(base + "3")["data"].size(), 0u);
  // Index 2 is the third song, the first one MakeCatalogue gives a high-quality hash.
  EXPECT_EQ(GetJson(base + "1")["data"][2]["320hash"].asString(), songs_[2].hash320);
}

TEST_F(SongServiceTest, TrackerAnswersOnlyTheRightKey) {
  const std::string& hash = songs_[4].hash;
  // The key is computed with the same salt the fixture's service was given, and cdnBackup=1 asks
  // for the backup addresses.
  const Json::Value good =
      GetJson("/i/?cmd=4&hash=" + hash + "&key=" + peers::SongService::TrackerKey(hash, "salt") +
              "&pid=13&cdnBackup=1");
  EXPECT_EQ(good["url"].asString(), service_.CdnHost() + peers::SongService::SongPath(hash));
  EXPECT_EQ(good["backupUrl"].size(), 2u);
  EXPECT_EQ(Get(peers::SongService::SongPath(hash)), "bytes");
  // A key made with another salt and an empty key both get an empty "url".
  for (const std::string& key : {peers::SongService::TrackerKey(hash, "other"), std::string()})
    EXPECT_EQ(GetJson("/i/?cmd=4&hash=" + hash + "&key=" + key)["url"].asString(), "");
  // A correctly salted key for a hash that is not in the catalogue is refused as well.
  EXPECT_EQ(
      GetJson("/i/?cmd=4&hash=ffff&key=" + peers::SongService::TrackerKey("ffff", "salt"))["url"]
          .asString(),
      "");
}

TEST_F(SongServiceTest, LyricsByHashByKeywordAndByKid) {
  const std::string byHash = "/new/app/i/zwl.php?cmd=200&keyword=x&timelength=5000&type=1&hash=";
  // Song 0 gets a real ZWL file; song 1, the next one, gets the short answer checked below.
  const std::string lyric = Get(byHash + songs_[0].hash);
  // The program's own loader reads it as timed lines, one a second.
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "service-lyric.zwl";
  std::ofstream(file, std::ios::binary) << lyric;
  LyricParser parsed;
  ASSERT_TRUE(parsed.LoadZWLFile(win32::FromPath(file)));
  std::filesystem::remove(file);
  EXPECT_EQ(parsed.GetHeader().ti, win32::FromUtf8(songs_[0].fileName));
  ASSERT_EQ(parsed.GetLineCount(), songs_[0].timelength);
  EXPECT_EQ(parsed.GetLine(2).GetStartTime(), 2000);
  EXPECT_EQ(parsed.GetLine(2).GetDuration(), 1000);
  EXPECT_EQ(parsed.GetLine(2).GetText(), win32::FromUtf8(songs_[0].fileName + " line 3"));
  EXPECT_LT(Get(byHash + songs_[1].hash).size(), 51u);
  // The six candidates are graded from 5 in the first down to 0 in the sixth.
  const Json::Value candidates = GetJson("/new/app/i/zwl.php?cmd=201&keyword=x&timelength=5000");
  ASSERT_EQ(candidates["data"].size(), 6u);
  EXPECT_EQ(candidates["data"][0]["grade"].asInt(), 5);
  EXPECT_EQ(candidates["data"][5]["grade"].asInt(), 0);
  // The kid "kid3" leads to the lyric file of songs_[3].
  EXPECT_EQ(Get("/new/app/i/zwl.php?cmd=201&kid=kid3"), peers::SongService::LyricFile(songs_[3]));
}

}  // namespace
