#include "CodecSignature.h"

#include "FileSignature.h"
#include "tools/Tools.h"

namespace {

// The maker's public key for codec packages, as the build names it; a build that names none
// installs no package at all.
#ifdef CVTB_CODEC_SIGNING_KEY
constexpr char kCodecSigningKey[] = CVTB_CODEC_SIGNING_KEY;
#else
constexpr char kCodecSigningKey[] = "";
#endif

}  // namespace

std::wstring CodecSignaturePath(const std::wstring& package) { return SignaturePathOf(package); }

bool VerifyCodecPackage(const std::wstring& package) {
  if (kCodecSigningKey[0] == '\0') {
    Log(LOG_ERROR,
        L"codec package %s refused: this build names no maker key (CVTB_CODEC_SIGNING_KEY)",
        package.c_str());
    return false;
  }
  return VerifyCodecPackage(package, kCodecSigningKey);
}

bool VerifyCodecPackage(const std::wstring& package, const std::string& publicKeyBase64) {
  return VerifyFileSignature(package, publicKeyBase64);
}
