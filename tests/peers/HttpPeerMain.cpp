// Serves the files of a folder on 127.0.0.1 (with ranges) until stdin closes; prints the port.
// With "--service PORT" it serves the song services' catalogue on that port instead; with
// "--pages PORT SONGHOST" the service's web pages, whose songs are that catalogue's on SONGHOST.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "peers/HttpPeer.h"
#include "peers/MusicPages.h"
#include "peers/SongService.h"

namespace {

constexpr int kCatalogueSongs = 45;
constexpr int kSongSeconds = 8;

void WaitForStdinToClose() {
  std::string line;
  while (std::getline(std::cin, line)) {
  }
}

std::vector<peers::ServiceSong> Catalogue() {
  auto songs = peers::MakeCatalogue(kCatalogueSongs, "Song", peers::SilentMp3(kSongSeconds));
  for (auto& song : songs) song.timelength = kSongSeconds;  // the length the files really have
  return songs;
}

int ServeSongs(int port, const std::string& salt) {
  peers::HttpPeer peer(port);
  peers::SongService service(peer, salt);
  service.Publish(Catalogue());
  std::cout << peer.Port() << std::endl;
  WaitForStdinToClose();
  return 0;
}

int ServePages(int port, const std::string& songHost) {
  peers::HttpPeer peer(port);
  std::vector<peers::PageSong> songs;
  for (const auto& song : Catalogue())
    songs.push_back(
        {song.fileName, song.hash, song.timelength, static_cast<long long>(song.body.size())});
  // The "play" button names a local file: a short silent song kept while the pages are served.
  char folder[] = "/tmp/cvtb-pages-XXXXXX";
  if (mkdtemp(folder) == nullptr) throw std::runtime_error("no temporary folder");
  const std::filesystem::path local = std::filesystem::path(folder) / "Local song.mp3";
  std::ofstream(local, std::ios::binary) << peers::SilentMp3(kSongSeconds);
  for (const auto& [path, html] : peers::MusicServicePages(songHost, local.string(), songs)) {
    peers::Resource page;
    page.body = html;
    page.contentType = "text/html; charset=utf-8";
    peer.Serve(path, page);
  }
  std::cout << peer.Port() << std::endl;
  WaitForStdinToClose();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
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
  if (argc == 4 && std::string(argv[1]) == "--pages") {
    try {
      return ServePages(std::stoi(argv[2]), argv[3]);
    } catch (const std::exception& e) {
      std::cerr << "cvtb_http_peer: " << e.what() << "\n";
      return 1;
    }
  }
  if (argc != 2) {
    std::cerr << "usage: cvtb_http_peer <folder> | --service PORT [SALT] | --pages PORT SONGHOST\n";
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
