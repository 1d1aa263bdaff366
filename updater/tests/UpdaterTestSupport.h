#pragma once
// What the updater's tests share: the stand-ins for the main program and the setups (built
// with their versions beside the tests), which record each start in a file, and the folders.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "peers/VersionService.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Wait.h"

namespace updatertest {

// The per-user data folder of the test's sandbox.
inline std::filesystem::path DataFolder() {
  return std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "CVtembra";
}

// The bytes of a stand-in: "main" (1.0.0.1), "setup" (2.1.3.4) or "addon" (1.2.3.300).
inline std::string Fake(const std::string& role) {
  return testsupport::ReadFile(testsupport::TestsDir() / ("updater_fake_" + role));
}

// An update offer of the full setup stand-in's version (2.1.3.4) served as `full`, claiming
// `offeredSize` bytes, with the add-on stand-in beside it when asked for.
inline peers::VersionOffer OfferSetups(peers::VersionService& service, peers::Resource full,
                                       size_t offeredSize, int type, bool addOn) {
  peers::VersionOffer offer;
  offer.isnew = 1;
  offer.type = type;
  offer.ver = peers::PackVersion(2, 1, 3, 4);
  offer.auurl = service.ServeSetup("full.exe", std::move(full));
  offer.aufilesize = std::to_string(offeredSize);
  if (addOn) {
    peers::Resource add;
    add.body = Fake("addon");
    offer.tpurl = service.ServeSetup("addon.exe", add);
    offer.tpver = std::to_string(peers::PackVersion(1, 2, 3, 300));
    offer.tpfilesize = std::to_string(add.body.size());
  }
  return offer;
}

// Where the stand-ins started by this test record themselves (the environment passes it on).
class StartRecord {
 public:
  StartRecord() : path_(testsupport::MakeTempDir("rec") / "record.txt") {
    setenv("CVTB_TEST_RECORD", path_.c_str(), 1);
  }
  void Clear() const { std::filesystem::remove(path_); }

  // One line per start (name, arguments, " | ", working folder), once `expected` starts are
  // recorded or a bound passed: the programs run on their own. With none expected, it still
  // gives a wrong start a moment to show.
  std::vector<std::string> Started(size_t expected = 0) const {
    if (expected == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    testsupport::WaitUntil([&] { return Lines().size() >= expected; });
    return Lines();
  }

 private:
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(testsupport::ReadFile(path_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::filesystem::path path_;
};

}  // namespace updatertest
