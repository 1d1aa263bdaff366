#pragma once
// The maker's version service on a local peer: "service.php" with "act=offvocalService" and
// "mtd=Version" answers the version request (its "args" a JSON array of the program's packed
// version and the machine id), and the setup programs it offers are served under "/setups/".
#include <optional>
#include <string>
#include <vector>

#include "peers/HttpPeer.h"

namespace peers {

// The members of the answer's "data" object; absent ones are left out of the answer.
struct VersionOffer {
  std::optional<long long> isnew, ver, type;
  std::optional<std::string> url, describe, auurl, aufilesize, tpver, tpurl, tpfilesize;
};

// {"data": {...}} with the members of the offer, as the service writes it.
std::string VersionAnswerJson(const VersionOffer& offer);

// Packs a version as the service and the programs compare it: major and minor in the high
// word, build and revision sharing the low word.
unsigned PackVersion(unsigned major, unsigned minor, unsigned build, unsigned revision);

class VersionService {
 public:
  explicit VersionService(HttpPeer& peer) : peer_(peer) {}

  // The address the programs are given as the service's host, ending with "/".
  std::string BaseUrl() const { return peer_.Url("/"); }
  // What the version request is answered with: any text, or a resource that stalls or fails.
  void Answer(const std::string& text);
  void Answer(Resource resource);
  // How a setup's "<name>.sig" is served.
  enum class Signature { kSigned, kNone, kWrongKey, kOtherBytes };
  // Serves a file under "/setups/<name>", with its signature beside it, and returns its address.
  std::string ServeSetup(const std::string& name, Resource resource,
                         Signature signature = Signature::kSigned);

  struct Request {
    bool wellFormed = false;  // "args" was a JSON array of a number and a text
    long long version = 0;
    std::string machineId;
  };
  // Every version request the service saw, in order.
  std::vector<Request> Requests() const;
  // Paths of every setup download asked for, in order.
  std::vector<std::string> SetupRequests() const;

 private:
  HttpPeer& peer_;
};

}  // namespace peers
