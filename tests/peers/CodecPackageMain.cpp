// Writes a signed video-codec package for a local download server:
//   cvtb_codec_package <site folder> [codec files...]
// puts <site>/corvane/plugin/CvtbVideoCodec1.0.0.0.cvz and its ".sig", the given files in
// the package's "codec/" folder. Serve the folder with cvtb_http_peer.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "peers/CodecService.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: cvtb_codec_package <site folder> [codec files...]\n";
    return 2;
  }
  std::map<std::string, std::string> files;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::cerr << "cannot read " << argv[i] << "\n";
      return 1;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files["codec/" + std::filesystem::path(argv[i]).filename().string()] = bytes.str();
  }
  const std::string package = peers::MakeCodecPackage(files);
  const std::filesystem::path out =
      std::filesystem::path(argv[1]) / std::string(peers::kCodecPackagePath).substr(1);
  std::filesystem::create_directories(out.parent_path());
  std::ofstream(out, std::ios::binary) << package;
  std::ofstream(out.string() + ".sig", std::ios::binary) << peers::SignCodecPackage(package);
  std::cout << out.string() << "\n";
  return 0;
}
