#pragma once
// The video-codec package comes over plain HTTP and its libraries are loaded later, so a
// package is installed only with a valid detached signature from the maker: Ed25519 over the
// package's SHA-256, base64 in "<package>.sig". The maker's public key is a build setting
// (CVTB_CODEC_SIGNING_KEY, base64 of the 32 raw bytes).
#include <string>

// The signature file beside a package.
std::wstring CodecSignaturePath(const std::wstring& package);
// True when the signature file holds the maker's signature of the package's bytes; false, with
// a line in the log, when the build names no maker key.
bool VerifyCodecPackage(const std::wstring& package);
// The same against a given public key (base64 of 32 raw bytes).
bool VerifyCodecPackage(const std::wstring& package, const std::string& publicKeyBase64);
