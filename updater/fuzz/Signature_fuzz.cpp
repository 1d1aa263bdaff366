// Arbitrary bytes through the signature check of setups and codec packages. The first byte
// chooses what they are: the signature file beside a signed setup, the setup beside a good
// signature of other bytes, or a setup signed by the maker (and by another key). Only the
// maker's signature of exactly these bytes is accepted. Crashes, sanitizer reports and broken
// invariants all stop the run.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "FileSignature.h"
#include "peers/MakerSignature.h"
#include "win32/Strings.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

const std::string& Setup() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/signature_fuzz_" + std::to_string(getpid()) +
           " 安装.exe";
  }();
  return path;
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool Verify(const std::string& setup, const std::string& signature) {
  Write(Setup(), setup);
  Write(Setup() + ".sig", signature);
  return VerifySetupSignature(win32::FromUtf8(Setup()));
}

std::string WithoutSpaces(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') out += c;
  return out;
}

const std::string kSetup = "MZ setup 安装程序";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  static const std::string kSigned = WithoutSpaces(peers::SignAsMaker(kSetup));
  switch (data[0] % 3) {
    case 0:
      // Base64 leaves the last character's unused bits free; every other one must match.
      if (Verify(kSetup, bytes)) {
        const std::string text = WithoutSpaces(bytes);
        Check(text.size() == kSigned.size() &&
              text.compare(0, kSigned.size() - 3, kSigned, 0, kSigned.size() - 3) == 0);
      }
      break;
    case 1:
      Check(Verify(bytes, kSigned) == (bytes == kSetup));
      break;
    default:
      Check(Verify(bytes, peers::SignAsMaker(bytes)));
      Check(!Verify(bytes, peers::SignAsMaker(bytes, true)));
      break;
  }
  return 0;
}
