#include "peers/CodecService.h"

#include <minizip/zip.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace peers {

namespace {

// The test maker key pair's private half (the program's default public key is its other
// half). Only tests sign with it.
constexpr const char* kMakerSeed = "NHdwZbPdd+4pEMyWGfezu0Qvg6cpPtTGuD7gcw+3gpk=";
constexpr const char* kOtherSeed = "6TrmFo89ooLjcOMypVYOAZjJzSNymscEkUZ8uk9NbDs=";

std::string Base64(const unsigned char* bytes, std::size_t size) {
  std::string out(4 * ((size + 2) / 3) + 1, '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(size));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string Unbase64(const std::string& text) {
  std::string out(text.size() / 4 * 3, '\0');
  EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                  reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
  std::size_t pad = 0;
  while (pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  out.resize(out.size() - pad);
  return out;
}

}  // namespace

std::string MakeCodecPackage(const std::map<std::string, std::string>& files,
                             const std::string& version) {
  char name[] = "/tmp/cvtb-codec-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("no temporary file");
  close(fd);
  std::map<std::string, std::string> entries = files;
  entries["codec/config.ini"] = "[VIDEOCODEC]\r\nVersion=" + version + "\r\n";
  // Folder entries first (the map's order puts "a/" before "a/b"), as packers write them.
  for (const auto& [entry, bytes] : std::map<std::string, std::string>(entries))
    for (size_t slash = entry.find('/'); slash != std::string::npos;
         slash = entry.find('/', slash + 1))
      entries[entry.substr(0, slash + 1)] = "";
  zipFile zip = zipOpen64(name, APPEND_STATUS_CREATE);
  for (const auto& [entry, bytes] : entries) {
    zip_fileinfo info{};
    zipOpenNewFileInZip64(zip, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                          Z_DEFAULT_COMPRESSION, 0);
    zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
  std::ifstream in(name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  std::filesystem::remove(name);
  return out.str();
}

std::string SignCodecPackage(const std::string& package, bool wrongKey) {
  unsigned char digest[32];
  unsigned int length = 0;
  EVP_Digest(package.data(), package.size(), digest, &length, EVP_sha256(), nullptr);
  const std::string seed = Unbase64(wrongKey ? kOtherSeed : kMakerSeed);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                   reinterpret_cast<const unsigned char*>(seed.data()),
                                   seed.size()),
      &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char signature[64];
  std::size_t size = sizeof signature;
  if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), signature, &size, digest, length) != 1)
    throw std::runtime_error("cannot sign");
  return Base64(signature, size) + "\n";
}

void CodecService::Offer(const std::string& package, CodecFault fault) {
  Resource body;
  body.body = package;
  Resource sig;
  sig.body = SignCodecPackage(package, fault == CodecFault::kWrongKey);
  switch (fault) {
    case CodecFault::kFlippedByte:
      body.body[body.body.size() / 2] ^= 0x01;
      break;
    case CodecFault::kNoSignature:
      sig.status = 404;
      break;
    case CodecFault::kTruncated:
      body.body.resize(body.body.size() * 2 / 3);
      break;
    case CodecFault::kNotFound:
      body.status = 404;
      break;
    case CodecFault::kDropped:
      body.dropAt = static_cast<long long>(body.body.size() / 2);
      break;
    case CodecFault::kStalled:
      body.stallAt = static_cast<long long>(body.body.size() / 2);
      break;
    default:
      break;
  }
  peer_.Serve(kCodecPackagePath, std::move(body));
  peer_.Serve(std::string(kCodecPackagePath) + ".sig", std::move(sig));
}

std::vector<std::string> CodecService::Requests() const {
  std::vector<std::string> out;
  for (const SeenRequest& r : peer_.Requests())
    if (r.path.rfind("/corvane/plugin/", 0) == 0) out.push_back(r.path);
  return out;
}

}  // namespace peers
