/*
 * Builds zipped codec packages in memory, signs them and serves them through an HTTP peer with a
 * chosen fault. MakeCodecPackage writes entries to a temporary zip file and reads the bytes back.
 * Offer signs the untouched bytes before damaging the body, so flipped or truncated bodies no
 * longer match their signature. Requests picks the plugin downloads out of everything the peer has
 * seen.
 */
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

std::string MakeCodecPackage(const std::map<std::string, std::string>& files,
                             const std::string& version) {
  // mkstemp replaces the six X's with a unique name and creates the file; the zip writer then
  // reopens it by that name.
  char name[] = "/tmp/cvtb-codec-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("no temporary file");
  close(fd);
  // The generated version file overwrites any "codec/config.ini" passed in files.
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
  return SignAsMaker(package, wrongKey);
}

void CodecService::Offer(const std::string& package, CodecFault fault) {
  Resource body;
  body.body = package;
  Resource sig;
  // Signed before the switch, so the signature covers the package as given. For a 300-byte
  // package, kFlippedByte toggles the low bit of byte 150, kTruncated serves 200 bytes, and
  // kDropped or kStalled act at offset 150.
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
  // Serving the same paths again replaces the earlier package and signature.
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
