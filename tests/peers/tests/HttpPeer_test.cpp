/*
 * Exercises HttpPeer against a real httplib client: one body served at two paths, one honouring
 * Range and one ignoring it, an unknown path, a connection cut off mid-body, and a stall released
 * before its request is made. Each test then reads back what the peer recorded.
 */
#include "peers/HttpPeer.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include "testsupport/Wait.h"

namespace {

// Answers wait for the peer, not for the client's 5 s default that a slow machine outruns.
void Patient(httplib::Client& cli) { cli.set_read_timeout(testsupport::kEventLimit); }

// Digits repeat "0123456789", so a wrong offset in a range or a cut shows up as a shifted
// substring.
std::string Digits(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}

TEST(HttpPeer, ServesRangesUnlessToldToIgnoreThem) {
  peers::HttpPeer peer;
  peers::Resource r;
  r.body = Digits(100);
  r.lastModified = peers::HttpDate(1000000000);
  peer.Serve("/a", r);
  // Serve takes the resource by value, so changing r after serving "/a" leaves "/a" still
  // honouring ranges.
  r.ignoreRange = true;
  peer.Serve("/b", r);

  httplib::Client cli("127.0.0.1", peer.Port());
  Patient(cli);
  auto a = cli.Get("/a", {{"Range", "bytes=90-"}});
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 206);
  EXPECT_EQ(a->body, r.body.substr(90));
  EXPECT_EQ(a->get_header_value("Last-Modified"), "Sun, 09 Sep 2001 01:46:40 GMT");
  auto b = cli.Get("/b", {{"Range", "bytes=90-"}});
  ASSERT_TRUE(b);
  EXPECT_EQ(b->status, 200);
  EXPECT_EQ(b->body, r.body);
  auto missing = cli.Get("/none");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);

  // All three requests are recorded, including the one answered 404.
  const auto seen = peer.Requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].range, "bytes=90-");
  EXPECT_EQ(seen[2].path, "/none");
}

TEST(HttpPeer, DropsMidBodyAndReleasesStalls) {
  peers::HttpPeer peer;
  peers::Resource r;
  r.body = Digits(50000);
  r.dropAt = 20000;
  peer.Serve("/drop", r);
  httplib::Client cli("127.0.0.1", peer.Port());
  Patient(cli);
  std::string got;
  // The receiver keeps the 20000 bytes that arrived before the drop, even though the request as a
  // whole fails.
  auto res = cli.Get("/drop", [&](const char* d, size_t n) {
    got.append(d, n);
    return true;
  });
  EXPECT_FALSE(res);  // the body ended before its length
  EXPECT_EQ(got, r.body.substr(0, 20000));

  r.dropAt = -1;
  r.stallAt = 100;
  peer.Serve("/stall", r);
  // The release comes before the request; the test expects the stalled answer to deliver all 50000
  // bytes, so a release also lets later stalls through.
  peer.ReleaseStalls();
  auto whole = cli.Get("/stall");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->body, r.body);
}

}  // namespace
