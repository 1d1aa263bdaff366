/*
 * Signs bytes with a fixed Ed25519 key pair through OpenSSL and gives that pair's public half,
 * both as base64 text. A base64 seed is decoded into a raw private key, and from that key either
 * the public half is exported or a SHA-256 digest of the input is signed. Passing wrongKey swaps
 * in a second seed, so the signature is well formed but made by a key other than the trusted one.
 */
#include "peers/MakerSignature.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace peers {

namespace {

// The test maker key pair's private half (its public half is what test builds trust, the CMake
// CVTB_TESTS_SIGNING_KEY). Only tests sign with it.
constexpr const char* kMakerSeed = "NHdwZbPdd+4pEMyWGfezu0Qvg6cpPtTGuD7gcw+3gpk=";
constexpr const char* kOtherSeed = "6TrmFo89ooLjcOMypVYOAZjJzSNymscEkUZ8uk9NbDs=";

std::string Base64(const unsigned char* bytes, std::size_t size) {
  // EVP_EncodeBlock writes 4 characters per started group of 3 bytes plus a NUL, so 32 bytes need
  // 4 * 11 + 1 = 45; the returned count leaves out the NUL, which the resize drops.
  std::string out(4 * ((size + 2) / 3) + 1, '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(size));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string Unbase64(const std::string& text) {
  // EVP_DecodeBlock yields 3 bytes per 4 characters, including bytes for '=' padding, so each
  // trailing '=' trims one; 44 characters ending in one '=' give 33 - 1 = 32 bytes.
  std::string out(text.size() / 4 * 3, '\0');
  EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                  reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
  std::size_t pad = 0;
  while (pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  out.resize(out.size() - pad);
  return out;
}

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

KeyPtr PrivateKey(bool wrongKey) {
  const std::string seed = Unbase64(wrongKey ? kOtherSeed : kMakerSeed);
  // Returns an empty pointer if the seed is rejected; both callers check for that before use.
  return KeyPtr(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                             reinterpret_cast<const unsigned char*>(seed.data()),
                                             seed.size()),
                &EVP_PKEY_free);
}

}  // namespace

std::string MakerPublicKey() {
  const KeyPtr key = PrivateKey(false);
  unsigned char raw[32];
  std::size_t size = sizeof raw;
  if (!key || EVP_PKEY_get_raw_public_key(key.get(), raw, &size) != 1)
    throw std::runtime_error("no public key");
  return Base64(raw, size);
}

std::string SignAsMaker(const std::string& bytes, bool wrongKey) {
  unsigned char digest[32];
  unsigned int length = 0;
  // What gets signed is this 32-byte digest, not the bytes themselves.
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  const KeyPtr key = PrivateKey(wrongKey);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char signature[64];
  std::size_t size = sizeof signature;
  // Ed25519 takes no separate digest in the init call and signs in one EVP_DigestSign call; its
  // signatures are 64 bytes.
  if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), signature, &size, digest, length) != 1)
    throw std::runtime_error("cannot sign");
  return Base64(signature, size) + "\n";
}

}  // namespace peers
