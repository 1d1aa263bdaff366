#pragma once
// The maker's song services on a local peer: the search ("search.php", cmd 300 in pages of 30
// and cmd 302 suggestions), the song-URL tracker ("/i/" cmd 4, the key checked against the
// salt) and the song files with their backup copies. The same peer is reached as 127.0.0.1
// (the CDN tracker host) and as localhost (the plain one).
#include <string>
#include <vector>

#include "peers/HttpPeer.h"

namespace peers {

struct ServiceSong {
  std::string fileName;  // "singer - title", UTF-8
  std::string hash;      // 32 hexadecimal digits
  std::string hash320;   // empty: no high-quality file
  int bitrate = 128;
  int timelength = 5;  // seconds
  long long owner = 0;
  std::string body;  // the file's bytes
};

// count songs named "<prefix> <n>" whose files are body; every third has a high-quality hash.
std::vector<ServiceSong> MakeCatalogue(int count, const std::string& prefix,
                                       const std::string& body);

// seconds of silent MPEG-1 layer III at 128 kbit/s, 44100 Hz.
std::string SilentMp3(int seconds);

class SongService {
 public:
  SongService(HttpPeer& peer, std::string salt);

  // "http://127.0.0.1:<port>" and "http://localhost:<port>".
  std::string CdnHost() const;
  std::string PlainHost() const;

  // Serves the catalogue: search pages, suggestions, tracker answers, files and lyrics (a ZWL
  // file by hash for every other song, fewer than 51 bytes for the rest; six graded candidates
  // by keyword, each a file by its kid).
  void Publish(std::vector<ServiceSong> songs);
  // The ZWL lyric the service gives for a song.
  static std::string LyricFile(const ServiceSong& song);
  // The tracker's answer for the key of hash + salt; a wrong key or unknown hash gives "url" "".
  static std::string TrackerKey(const std::string& hash, const std::string& salt);
  // Where a song's file and its backup copy are served.
  static std::string SongPath(const std::string& hash) { return "/songs/" + hash + ".mp3"; }
  static std::string BackupPath(const std::string& hash) { return "/backup/" + hash + ".mp3"; }
  // Replaces how a path answers (the peer's knobs), e.g. a file that drops mid-body.
  void Override(const std::string& path, Resource resource) { peer_.Serve(path, resource); }

  // Requests seen on a path, in order.
  std::vector<SeenRequest> RequestsTo(const std::string& path) const;

 private:
  void PublishLyrics(const std::vector<ServiceSong>& songs);

  HttpPeer& peer_;
  std::string salt_;
};

}  // namespace peers
