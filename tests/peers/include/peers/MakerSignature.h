#pragma once
// Detached signatures as the maker makes them for what the program installs or runs (codec
// packages, update setups): Ed25519 over the bytes' SHA-256, base64 text for "<file>.sig".
#include <string>

namespace peers {

// By the test maker key (whose public half test builds trust), or by another key.
std::string SignAsMaker(const std::string& bytes, bool wrongKey = false);
// The test maker key's public half, base64 of its 32 raw bytes.
std::string MakerPublicKey();

}  // namespace peers
