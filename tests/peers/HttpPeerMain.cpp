// Serves the files of a folder on 127.0.0.1 (with ranges) until stdin closes; prints the port.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "peers/HttpPeer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: cvtb_http_peer <folder>\n";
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
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
