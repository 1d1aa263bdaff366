/*
 * Checks a downloaded file against a detached Ed25519 signature kept beside it as base64 text in a
 * ".sig" file. The file is hashed with SHA-256 in 64 KiB blocks, and the signature is verified
 * over that 32-byte digest rather than over the file's bytes. VerifySetupSignature logs and
 * refuses when the build carries no key, otherwise it hands the built-in key to
 * VerifyFileSignature. Any failure to read, decode or match sizes gives false.
 */
#include "FileSignature.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "UpdateLog.h"
#include "win32/Strings.h"

namespace {

// The maker's public key for setups, as the build names it; a build that names none runs no
// setup at all.
#ifdef CVTB_SETUP_SIGNING_KEY
constexpr char kSetupSigningKey[] = CVTB_SETUP_SIGNING_KEY;
#else
constexpr char kSetupSigningKey[] = "";
#endif

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;
constexpr std::size_t kDigestBytes = 32;
// A signature file is one short line; anything much longer is not one.
constexpr std::size_t kMaxSignatureText = 1024;

// Whitespace is dropped and the length must be a multiple of 4; EVP_DecodeBlock counts padding as
// zero bytes, so each trailing '=' trims one: 88 characters ending "==" give 66 bytes, trimmed to
// 64.
std::vector<unsigned char> DecodeBase64(std::string text) {
  std::string clean;
  for (char c : text)
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') clean += c;
  if (clean.empty() || clean.size() % 4 != 0) return {};
  std::vector<unsigned char> out(clean.size() / 4 * 3);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                                static_cast<int>(clean.size()));
  if (n < 0) return {};
  std::size_t size = static_cast<std::size_t>(n);
  if (clean.size() >= 1 && clean[clean.size() - 1] == '=') --size;
  if (clean.size() >= 2 && clean[clean.size() - 2] == '=') --size;
  out.resize(size);
  return out;
}

bool Sha256OfFile(const std::wstring& path, unsigned char digest[kDigestBytes]) {
  std::ifstream in(win32::ToUtf8(path), std::ios::binary);
  if (!in) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return false;
  std::vector<char> block(1 << 16);
  // A short final read still hashes its gcount() bytes; reaching end of file ends the loop, and
  // only bad() counts as a read failure.
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    if (in.gcount() > 0 &&
        EVP_DigestUpdate(ctx.get(), block.data(), static_cast<std::size_t>(in.gcount())) != 1)
      return false;
  }
  if (in.bad()) return false;
  unsigned int length = 0;
  return EVP_DigestFinal_ex(ctx.get(), digest, &length) == 1 && length == kDigestBytes;
}

std::string ReadSignatureText(const std::wstring& path) {
  std::ifstream in(win32::ToUtf8(path), std::ios::binary);
  if (!in) return {};
  // Reading one byte past the limit shows an over-long file, which is turned into empty text that
  // then decodes to nothing.
  std::string text(kMaxSignatureText + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text.size() > kMaxSignatureText ? std::string() : text;
}

}  // namespace

std::wstring SignaturePathOf(const std::wstring& file) { return file + L".sig"; }

bool VerifyFileSignature(const std::wstring& file, const std::string& publicKeyBase64) {
  // What the check leaves in this thread's OpenSSL state goes with it, not with the thread's
  // end: a download worker checks, and the process may end before that worker's last lines.
  struct ThreadStateRelease {
    ~ThreadStateRelease() { OPENSSL_thread_stop(); }
  } release;
  const std::vector<unsigned char> key = DecodeBase64(publicKeyBase64);
  const std::vector<unsigned char> signature =
      DecodeBase64(ReadSignatureText(SignaturePathOf(file)));
  // Sizes are checked before hashing, so a missing or malformed signature fails without reading
  // the file.
  if (key.size() != kKeyBytes || signature.size() != kSignatureBytes) return false;
  unsigned char digest[kDigestBytes];
  if (!Sha256OfFile(file, digest)) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()),
      &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
    return false;
  // The message verified is the 32-byte digest, so a signer must sign the SHA-256 of the file, not
  // the file itself.
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), digest, kDigestBytes) == 1;
}

bool VerifySetupSignature(const std::wstring& setup) {
  if (kSetupSigningKey[0] == '\0') {
    UpdateLogW(kUpdateLogError,
               L"setup file %s refused: this build names no maker key (CVTB_SETUP_SIGNING_KEY)",
               setup.c_str());
    return false;
  }
  return VerifyFileSignature(setup, kSetupSigningKey);
}
