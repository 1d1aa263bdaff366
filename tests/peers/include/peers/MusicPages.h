#pragma once
// The song service's web pages as the local service serves them: the accompaniment's first
// page, the music library's home page, a singer index and a singer home page, each carrying
// what the program patches or clicks, and buttons calling window.external.SuperCall.
#include <string>
#include <utility>
#include <vector>

namespace peers {

struct PageSong {
  std::string name;  // "singer - title", without the extension
  std::string hash;
  int seconds = 0;
  long long size = 0;
};

// (path, HTML) pairs. songHost is the address songs are downloaded from; localSongPath is
// what the "songPath" element offers to play. The first three songs are the home page's
// blocks "song1" to "song3"; the command buttons send the songs from the fourth on, in turn
// (at least one song).
std::vector<std::pair<std::string, std::string>> MusicServicePages(
    const std::string& songHost, const std::string& localSongPath,
    const std::vector<PageSong>& songs);

}  // namespace peers
