// Serves the files of a folder on 127.0.0.1 (with ranges) until stdin closes; prints the port.
// With "--service PORT" it serves the song services' catalogue on that port instead.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "peers/HttpPeer.h"
#include "peers/SongService.h"

namespace {

constexpr int kCatalogueSongs = 45;
constexpr int kSongSeconds = 8;

void WaitForStdinToClose() {
  std::string line;
  while (std::getline(std::cin, line)) {
  }
}

int ServeSongs(int port, const std::string& salt) {
  peers::HttpPeer peer(port);
  peers::SongService service(peer, salt);
  service.Publish(peers::MakeCatalogue(kCatalogueSongs, "Song", peers::SilentMp3(kSongSeconds)));
  std::cout << peer.Port() << std::endl;
  WaitForStdinToClose();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--service") {
    try {
      return ServeSongs(std::stoi(argv[2]), argc >= 4 ? argv[3] : "tembrak");
    } catch (const std::exception& e) {
      std::cerr << "cvtb_http_peer: " << e.what() << "\n";
      return 1;
    }
  }
  if (argc != 2) {
    std::cerr << "usage: cvtb_http_peer <folder> | --service PORT [SALT]\n";
    return 2;
  }
  peers::HttpPeer peer;
  const std::filesystem::path root = argv[1];
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    peers::Resource r;
    r.body = bytes.str();
    peer.Serve("/" + entry.path().lexically_relative(root).generic_string(), std::move(r));
  }
  std::cout << peer.Port() << std::endl;
  WaitForStdinToClose();
  return 0;
}
