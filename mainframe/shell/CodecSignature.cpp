#include "CodecSignature.h"

#include "FileSignature.h"

#ifndef CVTB_CODEC_SIGNING_KEY
#error "CVTB_CODEC_SIGNING_KEY must name the public key that signs codec packages"
#endif

std::wstring CodecSignaturePath(const std::wstring& package) { return SignaturePathOf(package); }

bool VerifyCodecPackage(const std::wstring& package) {
  return VerifyCodecPackage(package, CVTB_CODEC_SIGNING_KEY);
}

bool VerifyCodecPackage(const std::wstring& package, const std::string& publicKeyBase64) {
  return VerifyFileSignature(package, publicKeyBase64);
}
