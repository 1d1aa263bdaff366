/*
 * Lays out a desktop player for song-list import tests: an ELF file whose note carries the
 * version, a registry value pointing at its folder, and a SQLite list database under the user's
 * config folder. MakeFixturePlayer writes all three and replaces any earlier database, and
 * RemoveFixturePlayer deletes the registry key again. kSamplePlayerLists is list SQL that can be
 * passed in.
 */
#include "peers/FixturePlayer.h"

#include <elf.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "win32/Path.h"
#include "win32/Registry.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;

namespace fixture {

// Two lists, 12 and 20, named in a table of lists. List 12 holds Chinese names, Windows and Linux
// paths, several forms of a FLAC-like extension, a row repeating another's size and hash, and two
// empty hashes. List 20's name and its only song contain quotes and percent signs.
const char kSamplePlayerLists[] =
    "create table GeneralListTable(PlayListID integer, PlaylistType integer, PlaylistName text);"
    "insert into GeneralListTable values (12, 1, '默认列表');"
    "insert into GeneralListTable values (20, 1, 'Don''t % ''); drop table GroupList; --');"
    "create table GeneralList_12(MusicFilePath text, MusicFileSize integer, MusicFileHash text,"
    " MusicFileDuration integer, MusicFileBitrate integer, SongFileSource text, SongID integer);"
    "create table GeneralList_20 as select * from GeneralList_12 where 0;"
    "insert into GeneralList_12 values ('D:\\Music\\a.mp3', 100, 'A1', 200000, 320, 's', 1);"
    "insert into GeneralList_12 values ('在线歌曲.mp3', 101, 'B2', 1000, 128, 's', 2);"
    "insert into GeneralList_12 values ('D:\\x\\song.flac', 1, 'F1', 1, 1, 's', 3);"
    "insert into GeneralList_12 values ('D:\\x\\song.ape', 1, 'F2', 1, 1, 's', 4);"
    "insert into GeneralList_12 values ('D:\\x\\song.fla', 1, 'F3', 1, 1, 's', 5);"
    "insert into GeneralList_12 values ('D:\\x\\SONG.FLAC', 1, 'F4', 1, 1, 's', 6);"
    "insert into GeneralList_12 values ('D:\\dup\\a.mp3', 100, 'A1', 1, 1, 's', 7);"
    "insert into GeneralList_12 values ('/home/u/e1.mp3', 1, '', 1, 1, 's', 8);"
    "insert into GeneralList_12 values ('/home/u/e2.mp3', 1, '', 1, 1, 's', 9);"
    "insert into GeneralList_20 values ('It''s 100% ''; drop table GroupList; --.mp3', 5, 'Q1',"
    " 1, 1, 's', 1);";

void WriteVersionedFile(const fs::path& path, unsigned major, unsigned minor, unsigned build) {
  struct Note {
    Elf64_Nhdr header{5, 16, 0x53524556};  // owner "CVTB", type "VERS"
    char name[8] = "CVTB";
    // Major, minor and build, followed by a zero fourth part.
    unsigned parts[4] = {};
  } note;
  const unsigned parts[4] = {major, minor, build, 0};
  std::memcpy(note.parts, parts, sizeof parts);
  Elf64_Ehdr eh{};
  std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
  eh.e_ident[EI_CLASS] = ELFCLASS64;
  eh.e_shentsize = sizeof(Elf64_Shdr);
  eh.e_shnum = 1;
  // File layout: the ELF header, then the note at offset sizeof eh, then the single section header
  // that points back at the note.
  eh.e_shoff = sizeof eh + sizeof note;
  Elf64_Shdr sh{};
  sh.sh_type = SHT_NOTE;
  sh.sh_offset = sizeof eh;
  sh.sh_size = sizeof note;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(&eh), sizeof eh);
  out.write(reinterpret_cast<const char*>(&note), sizeof note);
  out.write(reinterpret_cast<const char*>(&sh), sizeof sh);
}

fs::path MakeFixturePlayer(const fs::path& folder, unsigned major, unsigned minor, unsigned build,
                           const char* listsSql) {
  fs::create_directories(folder);
  WriteVersionedFile(folder / "Velnor", major, minor, build);
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Velnor", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                  nullptr);
  const std::wstring appPath = win32::FromPath(fs::absolute(folder));
  RegSetValueExW(key, L"AppPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(appPath.c_str()),
                 static_cast<DWORD>((appPath.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);

  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // An XDG_CONFIG_HOME that is missing or not absolute is ignored; without HOME the folder falls
  // under /tmp.
  const fs::path data = (config != nullptr && config[0] == '/')
                            ? fs::path(config) / "Velnor8"
                            : fs::path(home != nullptr ? home : "/tmp") / ".config" / "Velnor8";
  fs::create_directories(data);
  // 7.6.80 gives 7000 + 600 + 80 = 7680 and picks playlistV3.db; 7.6.79 gives 7679 and picks
  // playlist.db.
  const bool v3 = major * 1000 + minor * 100 + build >= 7680;
  const fs::path db = data / (v3 ? "playlistV3.db" : "playlist.db");
  // Removed first so a run never inherits lists from an earlier one; with a null listsSql no
  // database is created at all.
  fs::remove(db);
  if (listsSql != nullptr) {
    sqlite3* handle = nullptr;
    sqlite3_open(db.string().c_str(), &handle);
    const int rc = sqlite3_exec(handle, listsSql, nullptr, nullptr, nullptr);
    sqlite3_close(handle);
    // The handle is closed before the result is checked, so the throw leaves nothing open.
    if (rc != SQLITE_OK) throw std::runtime_error("the player's lists could not be written");
  }
  return db;
}

void RemoveFixturePlayer() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velnor"); }

}  // namespace fixture
