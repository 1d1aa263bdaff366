#pragma once
// Downloaded code comes over plain HTTP: what is installed or run must carry the maker's
// detached signature: Ed25519 over the file's SHA-256, base64 in "<file>.sig". The public keys
// are build settings (base64 of the 32 raw bytes): CVTB_CODEC_SIGNING_KEY for video-codec
// packages, CVTB_SETUP_SIGNING_KEY for the update setups. A build that names no key refuses
// everything that key would have to vouch for, and says so in the log.
#include <string>

// The signature file beside a file.
std::wstring SignaturePathOf(const std::wstring& file);
// True when the signature file holds the signature of the file's bytes by the given key.
bool VerifyFileSignature(const std::wstring& file, const std::string& publicKeyBase64);
// The same with the setups' key; false, with a line in the update log, when the build names
// none.
bool VerifySetupSignature(const std::wstring& setup);
