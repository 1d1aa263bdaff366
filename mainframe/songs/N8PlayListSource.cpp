/*
 * Finds the desktop player through its registry entry and its executable's version, picks one of
 * its two playlist database files, and reads every list with its songs from a temporary copy of
 * that file in the data folder. The constructor sets m_strPath and m_nKind once. GetN8PlayLists
 * then reads the older file with CppSQLite3, or hands the V3 file to GetN8PlayListsV3, which reads
 * it through DbQueryHelper. Both readers make the copy first and open only the copy, and Copied
 * keeps each copy's error for GetCopyError.
 */
#include "N8PlayListSource.h"

#include "CppSQLite3.h"
#include "ShellFunctions.h"
#include "tools/Tools.h"
#include "utility/Files.h"
#include "vldbquery/DbQueryHelper.h"
#include "win32/Error.h"
#include "win32/File.h"
#include "win32/Registry.h"
#include "win32/Strings.h"

namespace {

constexpr char kListQuery[] = "SELECT PlayListID,PlaylistType,PlaylistName FROM GeneralListTable";
// Both readers rely on this column order. The older reader reads by position, so index 0 is the
// path and index 6 is the song id, and the table name is appended to the end.
constexpr char kSongColumns[] =
    "SELECT MusicFilePath, MusicFileSize, MusicFileHash, MusicFileDuration, MusicFileBitrate, "
    "SongFileSource, SongID FROM ";
// Counted in wchar_t, not bytes.
constexpr DWORD kAppPathChars = 260;

// Each list keeps its songs in a table named after its id; list 12 reads "GeneralList_12".
std::string SongTable(int id) { return "GeneralList_" + std::to_string(id); }

// A null field gives an empty string instead of a conversion of null.
std::wstring Text(const char* utf8) { return utf8 != nullptr ? win32::FromUtf8(utf8) : L""; }

// The player's install folder from its registry entry; empty when there is none.
std::wstring ReadAppPath() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Velnor", 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS)
    return L"";
  wchar_t path[kAppPathChars] = {};
  // RegQueryValueExW takes the size in bytes, so this is 260 × 2 = 520, not 260.
  DWORD size = sizeof(path);
  DWORD type = 0;
  const LONG rc =
      RegQueryValueExW(key, L"AppPath", nullptr, &type, reinterpret_cast<LPBYTE>(path), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return L"";
  // A registry string need not end in a terminator, so the last slot is forced to 0 and an
  // unterminated value still ends inside the buffer.
  path[kAppPathChars - 1] = 0;
  return path;
}

// Our copy of the player's database serves one reading: a temporary beside this name in the data
// folder, which goes however the reading ends, so it takes no room from the rows the import
// writes next.
std::wstring WorkingCopyName(const wchar_t* name) { return GetAppDataFolder() + L"/" + name; }

}  // namespace

bool N8PlayListSource::Copied(const win32::TemporaryCopy& copy) {
  // GetLastError is read right after the copy attempt, before any other call can overwrite it; an
  // empty path counts as failure.
  m_dwCopyError = copy.Path().empty() ? GetLastError() : 0;
  return m_dwCopyError == 0;
}

N8PlayListSource::N8PlayListSource() {
  const std::wstring appPath = ReadAppPath();
  if (appPath.empty()) return;
  int major = 0, minor = 0, build = 0, revision = 0;
  NSFileHelper::GetFileVersion(appPath + L"/Velnor.exe", major, minor, build, revision);
  // Packs the version into one number, so 7.5.65 gives 7000 + 500 + 65 = 7565, which equals
  // kFirstVersion. If GetFileVersion leaves all four parts at 0, the result is 0 and the player
  // counts as absent.
  const int version = major * 1000 + minor * 100 + build;
  // An older player leaves the path empty and the kind at kNone.
  if (version < kFirstVersion) return;
  const std::wstring folder = GetSpecialDir(26) + L"/Velnor8/";
  const bool v3 = version >= kFirstV3Version;
  m_strPath = folder + (v3 ? L"playlistV3.db" : L"playlist.db");
  // The path is kept even when the file is missing, so GetSourcePath still returns where the file
  // was looked for.
  m_nKind = NSFileHelper::IsFileExist(m_strPath) ? (v3 ? kPlaylistV3Db : kPlaylistDb) : kNone;
}

std::vector<N8PlayList> N8PlayListSource::GetN8PlayLists() {
  if (m_nKind == kPlaylistV3Db) return GetN8PlayListsV3();
  std::vector<N8PlayList> lists;
  // The copy lives only until this function returns. Every return path, the exception path
  // included, ends its use.
  const win32::TemporaryCopy working(m_strPath, WorkingCopyName(L"playlist.db"));
  if (!Copied(working)) return lists;
  const std::wstring& copy = working.Path();
  try {
    CppSQLite3DB db;
    db.Open(win32::ToUtf8(copy).c_str());
    // Without the list table the result is empty and no error is logged.
    if (!db.TableExists("GeneralListTable")) return lists;
    for (CppSQLite3Query q = db.ExecQuery(kListQuery); !q.Eof(); q.NextRow()) {
      N8PlayList list;
      list.id = q.GetIntField(0, 0);
      list.type = q.GetIntField(1, 0);
      list.name = Text(q.GetStringField(2, ""));
      lists.push_back(std::move(list));
    }
    // Songs are read only after all lists are collected. A list with no song table keeps an empty
    // songs vector.
    for (N8PlayList& list : lists) {
      const std::string table = SongTable(list.id);
      if (!db.TableExists(table)) continue;
      for (CppSQLite3Query q = db.ExecQuery((kSongColumns + table).c_str()); !q.Eof();
           q.NextRow()) {
        N8PlayListSong song;
        song.path = Text(q.GetStringField(0, ""));
        song.fileName = NSFileHelper::GetLastName(song.path);
        song.size = q.GetIntField(1, 0);
        song.hash = Text(q.GetStringField(2, ""));
        song.duration = q.GetIntField(3, 0);
        song.bitrate = q.GetIntField(4, 0);
        song.songId = q.GetIntField(6, 0);
        list.songs.push_back(std::move(song));
      }
    }
    db.Close();
  } catch (const CppSQLite3Exception& e) {
    Log(LOG_ERROR, "GetN8PlayLists sqlite error.errorcode:%d errorMessage:%s", e.ErrorCode(),
        e.ErrorMessage());
  }
  return lists;
}

std::vector<N8PlayList> N8PlayListSource::GetN8PlayListsV3() {
  std::vector<N8PlayList> lists;
  const std::wstring name = WorkingCopyName(L"playlistV3.db");
  const win32::TemporaryCopy working(m_strPath, name);
  if (!Copied(working)) {
    Log(LOG_WARNING, L"GetN8PlayListsV3.copy %s to %s failed", m_strPath.c_str(), name.c_str());
    return lists;
  }
  const std::wstring& copy = working.Path();
  DbQueryHelper helper;
  // Failing to open the copy gives an empty result and logs nothing, unlike a failed copy or
  // query.
  if (!helper.OpenDatabase(copy)) return lists;
  std::shared_ptr<DbQueryHelper::QueryResult> rows = helper.Query(kListQuery);
  // The helper holds the error of its last query, so it is checked right after each Query.
  if (helper.GetErrCode() != 0) {
    Log(LOG_WARNING, "VlDbHelp.Query songs error:%s", helper.GetErrMsg());
    return lists;
  }
  while (rows != nullptr && rows->NextRow()) {
    N8PlayList list;
    list.id = rows->GetIntValue("PlayListID");
    list.type = rows->GetIntValue("PlaylistType");
    rows->GetStringValue("PlaylistName", [&](const std::wstring& text) { list.name = text; });
    lists.push_back(std::move(list));
  }
  for (N8PlayList& list : lists) {
    std::shared_ptr<DbQueryHelper::QueryResult> songs =
        helper.Query((kSongColumns + SongTable(list.id)).c_str());
    // A failing song table is logged and the list is kept with no songs. The older reader instead
    // skips such a table through TableExists.
    if (helper.GetErrCode() != 0) {
      Log(LOG_WARNING, "VlDbHelp.Query songs error:%s", helper.GetErrMsg());
      continue;
    }
    while (songs != nullptr && songs->NextRow()) {
      N8PlayListSong song;
      songs->GetStringValue("MusicFilePath", [&](const std::wstring& text) { song.path = text; });
      song.fileName = NSFileHelper::GetLastName(song.path);
      song.size = songs->GetIntValue("MusicFileSize");
      songs->GetStringValue("MusicFileHash", [&](const std::wstring& text) { song.hash = text; });
      song.duration = songs->GetIntValue("MusicFileDuration");
      song.bitrate = songs->GetIntValue("MusicFileBitrate");
      songs->GetStringValue("SongFileSource", [](const std::wstring&) {});
      song.songId = songs->GetIntValue("SongID");
      list.songs.push_back(std::move(song));
    }
  }
  return lists;
}
