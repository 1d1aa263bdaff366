/*
 * Checks that VersionService answers only the offvocalService Version request, records each one's
 * decoded args even when they are malformed, and leaves unset offer members out of its JSON. It
 * also checks that setups are served and logged under "/setups/". A second test pins PackVersion's
 * bit layout with two worked values.
 */
#include "peers/VersionService.h"

#include <httplib.h>

#include <gtest/gtest.h>

namespace {

TEST(VersionService, AnswersOnlyTheVersionRequestAndRecordsItsArguments) {
  peers::HttpPeer peer;
  peers::VersionService service(peer);
  peers::VersionOffer offer;
  offer.isnew = 1;
  offer.type = 0;
  // The CR LF and the quotes check that describe is escaped as a JSON string.
  offer.describe = "line\r\nnext \"quoted\"";
  service.Answer(peers::VersionAnswerJson(offer));
  EXPECT_EQ(peers::VersionAnswerJson(offer).find("\"url\""), std::string::npos);

  httplib::Client cli("127.0.0.1", peer.Port());
  auto version =
      cli.Get("/service.php?act=offvocalService&mtd=Version&args=%5B65536%2C%22A1B2C3D4E5F6%22%5D");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->status, 200);
  EXPECT_EQ(version->body, peers::VersionAnswerJson(offer));
  auto other = cli.Get("/service.php?act=effectService&mtd=all&args=%5B%5D");
  ASSERT_TRUE(other);
  // Another act on the same script is neither answered nor recorded, as the count of two below
  // shows.
  EXPECT_EQ(other->status, 404);
  // Truncated JSON still gets an answer and is kept as a request that is not well formed.
  ASSERT_TRUE(cli.Get("/service.php?act=offvocalService&mtd=Version&args=[1,"));

  const auto seen = service.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].wellFormed);
  EXPECT_EQ(seen[0].version, 65536);
  EXPECT_EQ(seen[0].machineId, "A1B2C3D4E5F6");
  EXPECT_FALSE(seen[1].wellFormed);

  peers::Resource setup;
  setup.body = "setup bytes";
  const std::string url = service.ServeSetup("a.exe", setup);
  EXPECT_EQ(url, peer.Url("/setups/a.exe"));
  auto got = cli.Get("/setups/a.exe");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->body, "setup bytes");
  EXPECT_EQ(service.SetupRequests(), (std::vector<std::string>{"/setups/a.exe"}));
}

TEST(VersionService, PacksVersionsAsTheProgramsCompareThem) {
  // Version 2.1 packs (2*256+1)<<16 into the high word; build 3 times 4096 plus revision 4 fills
  // the low word.
  EXPECT_EQ(peers::PackVersion(2, 1, 3, 4), ((2u * 256 + 1) << 16) + 3 * 4096 + 4);
  // Revision 300 does not fit in 8 bits: 3*4096 + 300 = 12588, whose low byte is 44.
  EXPECT_EQ(peers::PackVersion(1, 2, 3, 300) & 0xFF, 44u);
}

}  // namespace
