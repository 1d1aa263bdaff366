#pragma once
// The desktop player's song lists: found through its registry entry and its version, read from
// a temporary copy of its playlist database in the program's data folder, removed once read.
#include <string>
#include <vector>

#include "win32/Types.h"

namespace win32 {
class TemporaryCopy;
}  // namespace win32

struct N8PlayListSong {
  int songId = 0;
  std::wstring fileName;  // the last component of the path
  std::wstring path;
  int size = 0;
  int duration = 0;
  int bitrate = 0;
  std::wstring hash;
};

struct N8PlayList {
  int id = 0;
  std::wstring name;
  int type = 0;
  std::vector<N8PlayListSong> songs;
};

class N8PlayListSource {
 public:
  enum Kind { kNone = 0, kPlaylistDb = 1, kPlaylistV3Db = 2 };
  static constexpr int kFirstVersion = 7565;
  static constexpr int kFirstV3Version = 7680;

  // Locates the player: registry, version, database file.
  N8PlayListSource();
  bool IsAvailable() const { return m_nKind != kNone; }
  int GetKind() const { return m_nKind; }
  const std::wstring& GetSourcePath() const { return m_strPath; }
  // Every list with its songs; empty when the copy cannot be made or read.
  std::vector<N8PlayList> GetN8PlayLists();
  std::vector<N8PlayList> GetN8PlayListsV3();
  // Why the last copy of the player's database failed (ERROR_DISK_FULL when there was no room
  // for it); 0 when it was made.
  DWORD GetCopyError() const { return m_dwCopyError; }

 private:
  // Whether the working copy of the player's database was made; the error is kept.
  bool Copied(const win32::TemporaryCopy& copy);

  std::wstring m_strPath;
  int m_nKind = kNone;
  DWORD m_dwCopyError = 0;
};
