/*
 * Stands in for the song service on an HttpPeer: MakeCatalogue and SilentMp3 make the songs, and
 * Publish registers every answer the service gives for them. Those are paged search results,
 * search tips, lyric files and lyric candidates, a tracker answer per hash and the song files.
 * Answers are registered by path and query parameters, and the catch-all answers for a path are
 * registered after the specific ones they would cover. The tracker answer for a hash is registered
 * under a key equal to the MD5 of hash plus salt. RequestsTo reads the peer's request log back by
 * path.
 */
#include "peers/SongService.h"

#include <glib.h>
#include <json/json.h>

#include "LyricParser.h"
#include "win32/Strings.h"

#include <cstdio>
#include <utility>

namespace peers {

namespace {

// Results per search page; 45 songs take two pages.
constexpr int kPageSize = 30;

std::string Json(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  // An empty indentation keeps each answer on one line.
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

Resource JsonAnswer(const Json::Value& value) {
  Resource r;
  r.body = Json(value);
  r.contentType = "application/json";
  return r;
}

}  // namespace

std::vector<ServiceSong> MakeCatalogue(int count, const std::string& prefix,
                                       const std::string& body) {
  std::vector<ServiceSong> songs;
  for (int i = 0; i < count; ++i) {
    ServiceSong song;
    // Song 5 is named "Singer1 - Song 5"; singers cycle through four names.
    song.fileName = "Singer" + std::to_string(i % 4) + " - " + prefix + " " + std::to_string(i);
    char hash[40];
    // Eight hex digits of 0xc0de0000 + i, then i padded to 24 digits: 32 characters, which fit the
    // 40-byte buffer with the NUL. Song 5 gives c0de0005 followed by 23 zeros and a 5.
    std::snprintf(hash, sizeof hash, "%08x%024d", 0xc0de0000u + static_cast<unsigned>(i), i);
    song.hash = hash;
    // Only every third song (indexes 2, 5, 8, ...) gets a 320 hash, with its own prefix so it
    // never equals a plain hash.
    if (i % 3 == 2) {
      std::snprintf(hash, sizeof hash, "%08x%024d", 0x32000000u + static_cast<unsigned>(i), i);
      song.hash320 = hash;
    }
    // Owners descend by ten from 1000; the 45th song has 560.
    song.owner = 1000 - i * 10;
    song.body = body;
    songs.push_back(std::move(song));
  }
  return songs;
}

std::string SilentMp3(int seconds) {
  // A frame of 1152 samples is 144 * 128000 / 44100 bytes (417, padding off); all-zero side
  // information decodes as silence.
  constexpr int kFrameBytes = 417;
  // The frame header is the four bytes set below; every other byte stays zero.
  std::string frame(kFrameBytes, '\0');
  frame[0] = static_cast<char>(0xFF);
  frame[1] = static_cast<char>(0xFB);
  frame[2] = static_cast<char>(0x90);
  frame[3] = static_cast<char>(0x64);
  std::string file;
  // Frames are truncated to whole ones: 8 seconds give 352800 / 1152 = 306 frames, 306 * 417 =
  // 127602 bytes.
  const int frames = seconds * 44100 / 1152;
  for (int i = 0; i < frames; ++i) file += frame;
  return file;
}

// Only a reference to the peer is kept, so the peer must outlive the service.
SongService::SongService(HttpPeer& peer, std::string salt) : peer_(peer), salt_(std::move(salt)) {}

std::string SongService::CdnHost() const {
  return "http://127.0.0.1:" + std::to_string(peer_.Port());
}

// The same port under a second host name, so the two backup addresses of a hash differ only in the
// host.
std::string SongService::PlainHost() const {
  return "http://localhost:" + std::to_string(peer_.Port());
}

std::string SongService::TrackerKey(const std::string& hash, const std::string& salt) {
  const std::string text = hash + salt;
  // MD5 as lowercase hex, 32 characters.
  gchar* digest =
      g_compute_checksum_for_string(G_CHECKSUM_MD5, text.data(), static_cast<gssize>(text.size()));
  std::string key = digest;
  g_free(digest);
  return key;
}

void SongService::Publish(std::vector<ServiceSong> songs) {
  // Pages are the song count rounded up over 30, at least one; the loop serves one page beyond
  // them, so with 45 songs page 3 answers with empty data.
  const int pages = std::max(1, (static_cast<int>(songs.size()) + kPageSize - 1) / kPageSize);
  for (int page = 1; page <= pages + 1; ++page) {
    Json::Value data(Json::arrayValue);
    // Page 2 of 45 songs holds indexes 30 to 44.
    for (int i = (page - 1) * kPageSize;
         i < std::min(static_cast<int>(songs.size()), page * kPageSize); ++i) {
      const ServiceSong& song = songs[i];
      Json::Value row(Json::objectValue);
      row["filename"] = song.fileName;
      row["size"] = static_cast<Json::Int>(song.body.size());
      row["hash"] = song.hash;
      row["320hash"] = song.hash320;
      // A 320 hash serves the same body, so its size matches the plain one; without it the size is
      // 0.
      row["320size"] = song.hash320.empty() ? 0 : static_cast<Json::Int>(song.body.size());
      row["bitrate"] = song.bitrate;
      row["extname"] = "mp3";
      row["timelength"] = song.timelength;
      row["owner"] = static_cast<Json::Int64>(song.owner);
      data.append(row);
    }
    Json::Value answer(Json::objectValue);
    answer["status"] = 1;
    // The total song count, the same on every page.
    answer["recordcount"] = static_cast<Json::Int>(songs.size());
    answer["data"] = data;
    peer_.Serve("/new/app/i/search.php", {{"cmd", "300"}, {"page", std::to_string(page)}},
                JsonAnswer(answer));
  }
  Json::Value tips(Json::arrayValue);
  // Tips name only the first eight songs.
  for (size_t i = 0; i < songs.size() && i < 8; ++i) {
    Json::Value tip(Json::objectValue);
    tip["keyword"] = songs[i].fileName;
    tip["searchcount"] = 1;
    tip["songcount"] = 1;
    tips.append(tip);
  }
  Json::Value tipAnswer(Json::objectValue);
  tipAnswer["status"] = 1;
  tipAnswer["data"] = tips;
  peer_.Serve("/new/app/i/search.php", {{"cmd", "302"}}, JsonAnswer(tipAnswer));

  PublishLyrics(songs);
  Json::Value none(Json::objectValue);
  // An answer with an empty url, registered on the path alone.
  none["url"] = "";
  peer_.Serve("/i/", JsonAnswer(none));
  for (const ServiceSong& song : songs) {
    // Both hashes of a song get an answer and files; a song without a 320 hash skips it.
    for (const std::string& hash : {song.hash, song.hash320}) {
      if (hash.empty()) continue;
      Json::Value answer(Json::objectValue);
      answer["url"] = CdnHost() + SongPath(hash);
      Json::Value backups(Json::arrayValue);
      backups.append(CdnHost() + BackupPath(hash));
      backups.append(PlainHost() + BackupPath(hash));
      answer["backupUrl"] = backups;
      answer["fileSize"] = static_cast<Json::Int>(song.body.size());
      answer["bitRate"] = song.bitrate;
      answer["timeLength"] = song.timelength;
      answer["fileName"] = song.fileName;
      answer["extName"] = "mp3";
      // The answer is registered only with cmd=4, this hash and the key derived from the hash and
      // the service's salt.
      peer_.Serve("/i/", {{"cmd", "4"}, {"hash", hash}, {"key", TrackerKey(hash, salt_)}},
                  JsonAnswer(answer));
      Resource file;
      file.body = song.body;
      file.contentType = "audio/mpeg";
      // The body is served under both paths, so the main and the backup addresses give the same
      // bytes.
      peer_.Serve(SongPath(hash), file);
      peer_.Serve(BackupPath(hash), file);
    }
  }
}

std::string SongService::LyricFile(const ServiceSong& song) {
  // One timed line a second, each sung as a single word, so the lyric sweeps while it plays.
  // Written through the lyric library the process has loaded: a copy of its code linked into
  // the peer would be a second one beside it.
  LyricParser lyric;
  const std::wstring name = win32::FromUtf8(song.fileName);
  lyric.SetSong(name);
  // An 8-second song gets 8 lines; line k starts at k * 1000 ms and lasts 1000 ms.
  for (int second = 0; second < song.timelength; ++second) {
    const std::wstring words = name + L" line " + std::to_wstring(second + 1);
    lyric.AddLine(words);
    lyric.SetLineInfo(second, second * 1000, 1000);
    // The unit covers the whole line from character 0, which is what makes the line sung as one
    // word.
    lyric.CreateUnit(second, 0, static_cast<int>(words.size()), 0, 1000, 0);
  }
  const std::vector<char> zwl = lyric.GetEncodedStream();
  return std::string(zwl.begin(), zwl.end());
}

void SongService::PublishLyrics(const std::vector<ServiceSong>& songs) {
  Json::Value candidates(Json::arrayValue);
  for (size_t i = 0; i < songs.size(); ++i) {
    const ServiceSong& song = songs[i];
    Resource file;
    file.body = LyricFile(song);
    // Only even-indexed songs get a lyric file under their hash; odd ones fall through to the
    // plain answer below.
    if (i % 2 == 0) peer_.Serve("/new/app/i/zwl.php", {{"cmd", "200"}, {"hash", song.hash}}, file);
    // Only the first six songs get a kid, an answer under it and a candidate entry.
    if (i >= 6) continue;
    const std::string kid = "kid" + std::to_string(i);
    peer_.Serve("/new/app/i/zwl.php", {{"cmd", "201"}, {"kid", kid}}, file);
    const size_t dash = song.fileName.find(" - ");
    Json::Value candidate(Json::objectValue);
    candidate["kid"] = kid;
    candidate["ui"] = 0;
    candidate["singer"] = song.fileName.substr(0, dash);
    // Singer is the text before " - " and song the text after it; with no " - " both are the whole
    // file name.
    candidate["song"] = dash == std::string::npos ? song.fileName : song.fileName.substr(dash + 3);
    candidate["timelength"] = song.timelength * 1000;
    // Indexes 0 to 5 give grades 5, 4, 3, 2, 1, 0.
    candidate["grade"] = static_cast<int>(5 - i % 6);  // every level from 5 down to 0
    candidates.append(candidate);
  }
  // Odd songs have no lyric: the service answers with a few bytes only. The plainer answers
  // come last, after the ones they would cover.
  Resource none;
  none.body = "no lyric";
  peer_.Serve("/new/app/i/zwl.php", {{"cmd", "200"}}, none);
  Json::Value answer(Json::objectValue);
  answer["status"] = 1;
  answer["recordcount"] = static_cast<Json::Int>(candidates.size());
  answer["data"] = candidates;
  // Without a kid, cmd=201 answers with the candidate list of the first six songs.
  peer_.Serve("/new/app/i/zwl.php", {{"cmd", "201"}}, JsonAnswer(answer));
}

// Matches the path exactly, whatever the query was.
std::vector<SeenRequest> SongService::RequestsTo(const std::string& path) const {
  std::vector<SeenRequest> seen;
  for (const SeenRequest& request : peer_.Requests())
    if (request.path == path) seen.push_back(request);
  return seen;
}

}  // namespace peers
