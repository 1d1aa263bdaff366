#pragma once
// The maker's download server for the video-codec package on a local peer: packages made on
// the spot (codec/config.ini [VIDEOCODEC] Version plus a few files), signed as the maker signs
// them (Ed25519 over the package's SHA-256, base64 in "<package>.sig"), and served with the
// faults a test asks for.
#include <map>
#include <string>
#include <vector>

#include "peers/HttpPeer.h"
#include "peers/MakerSignature.h"

namespace peers {

inline constexpr const char* kCodecPackagePath = "/corvane/plugin/CvtbVideoCodec1.0.0.0.cvz";

// A package holding codec/config.ini with the version and the given files (name -> bytes).
std::string MakeCodecPackage(const std::map<std::string, std::string>& files,
                             const std::string& version = "1.0.0.0");
// The package's signature text by the test maker key, or by another key when wrongKey.
std::string SignCodecPackage(const std::string& package, bool wrongKey = false);

enum class CodecFault {
  kNone,
  kWrongKey,     // signed by a key that is not the maker's
  kFlippedByte,  // one byte of the served package differs from the signed one
  kNoSignature,  // the ".sig" answers 404
  kTruncated,    // the package is served cut short (its length says so)
  kNotFound,     // the package answers 404
  kDropped,      // the connection drops in the package's body
  kStalled,      // the package's body stops until the stalls are released
};

class CodecService {
 public:
  explicit CodecService(HttpPeer& peer) : peer_(peer) {}

  // The download host the program is given (no trailing "/").
  std::string Host() const { return peer_.Url(""); }
  void Offer(const std::string& package, CodecFault fault = CodecFault::kNone);
  // Paths asked for, in order.
  std::vector<std::string> Requests() const;

 private:
  HttpPeer& peer_;
};

}  // namespace peers
