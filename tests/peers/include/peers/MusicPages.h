#pragma once
// The song service's web pages as the local service serves them: the accompaniment's first
// page, the music library's home page, a singer index and a singer home page, each carrying
// what the program patches or clicks, and buttons calling window.external.SuperCall.
#include <string>
#include <utility>
#include <vector>

namespace peers {

// (path, HTML) pairs. songHost is the address songs are downloaded from; localSongPath is
// what the "songPath" element offers to play.
std::vector<std::pair<std::string, std::string>> MusicServicePages(
    const std::string& songHost, const std::string& localSongPath);

}  // namespace peers
