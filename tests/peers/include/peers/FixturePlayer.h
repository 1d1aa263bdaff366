#pragma once
// A stand-in for the maker's desktop player, as the song-list import finds it: its registry
// entry ("AppPath" under HKCU "Software\Velnor"), its program file "Velnor" carrying a version
// note, and its list database in $XDG_CONFIG_HOME/Velnor8 ("playlist.db" below version 7680,
// "playlistV3.db" from it on).
#include <filesystem>

namespace fixture {

// Two lists: "默认列表" with local, online, lossless and duplicate songs, and one whose name and
// song hold quotes, "%" and SQL words.
extern const char kSamplePlayerLists[];

// A file that carries only a version note (major.minor.build.0).
void WriteVersionedFile(const std::filesystem::path& path, unsigned major, unsigned minor,
                        unsigned build);
// Makes the player in `folder` at the version; the database is written from `listsSql` (none
// when null). Returns the database's path.
std::filesystem::path MakeFixturePlayer(const std::filesystem::path& folder, unsigned major,
                                        unsigned minor, unsigned build,
                                        const char* listsSql = kSamplePlayerLists);
// Removes the registry entry.
void RemoveFixturePlayer();

}  // namespace fixture
