#pragma once
// The one record that describes a song everywhere in the main program: song lists and their
// database, search results, downloads, DJ requests, web-page calls, playback and lyrics.
// A plain value type: built on the stack, filled field by field by whoever makes the song,
// copied into the list entry that keeps it.
#include <cstddef>
#include <initializer_list>
#include <string>

// The longest name a real song has: a file name's 255 characters. A longer one from a service
// is refused, and no label shows more of a name than this.
inline constexpr size_t kMaxSongNameChars = 255;

struct SongItemInfo {
  // Every other text empty, numbers 0, not local, no download, added now.
  SongItemInfo(std::wstring fileName = {}, std::wstring hash = {});

  // "%d_%s" of GroupKey and MusicFileHash: how lists, requests and results find a song.
  std::wstring GetDataKey() const;
  // FileName before its last "." (all of it without one).
  std::wstring GetFileNameWithoutExtension() const;
  // True while a download runs (DownloadPercent 0 to 99).
  bool IsDownloading() const;
  // <temporary folder>/cvtb_down_<hash>.mp3; empty when the hash is not hexadecimal text.
  std::wstring GetDownloadTempPath() const;
  // Where the song's lyric by its hash, and the lyric chosen for it in the lyric search, arrive
  // before they are put in place: <temporary folder>/cvtb_lyric_<hash>.zwl and
  // cvtb_chosen_<hash>.zwl; empty as above.
  std::wstring GetLyricTempPath() const;
  std::wstring GetChosenLyricTempPath() const;
  // What every builder derives from FileName: SourceFileName, NameInList and CachedFilePath
  // (bufferDir, "/" and FileName as one safe path component; empty without a file name).
  void SetDerivedNames(const std::wstring& bufferDir);
  // CachedFilePath in its folder with the song's mark (SafePathComponent): the plain name is
  // another song's file.
  void MarkCachedFilePath();

  int GroupKey = 0;             // the list that holds the song (table SongList_<key>)
  std::wstring SourceFileName;  // FileName; after a load, FileName through code page 936
  std::wstring NameInList;      // shown in the list row and the title
  std::wstring FileName;        // with its extension
  int AddTime = 0;              // seconds since 1970-01-01 UTC
  std::wstring MusicFileHash;   // the song service's hash, or the MD5 of a local file
  int Duration = 0;             // ms; 0 = unknown
  int FileSize = 0;             // bytes
  std::wstring LocalFilePath;
  std::wstring CachedFilePath;  // play-while-download cache file
  int DownloadedLen = 0;        // bytes already in the cache file
  std::wstring Url;
  std::wstring BackupUrl;
  std::wstring LyricLocalPath;
  std::wstring LyricUrl;  // the last lyric request made for this song
  int Bitrate = 0;        // up to 31999 kbit/s, above that bit/s; 0 = unknown
  bool IsLocalMusic = false;
  int DownloadPercent = -1;  // -1 none, 0 to 99 downloading, 100 finished
};

// The most bytes a file name the program makes from a song's name may take in the folder: what
// its file system takes in one path component (NAME_MAX when the folder cannot say; the nearest
// existing folder above one not made yet), less room for the files it puts beside such a file.
size_t FileNameBytesIn(const std::wstring& folder);
// A song's name as one path component of a file in the folder: separators and control
// characters become "_", "." or ".." (or nothing) become "_". A name longer than FileNameBytesIn
// loses characters before its extension, which stays, and gets there the song's mark: "~" and
// eight hexadecimal digits made from the song's hash and the whole name, so songs whose names
// start alike keep files of their own, and a song gets the same name each time. A name that
// fits is kept as it is, unless `marked` asks for the mark (the plain name is the file of
// another song: equal names, names equal once cleaned, or equal but for case). Every file named
// after a song (download, play cache, lyric) is named by this one rule.
std::wstring SafePathComponent(const std::wstring& name, const std::wstring& folder,
                               const std::wstring& hash, bool marked = false);
// Whether the two paths may name one file: equal, or equal but for case, as a file system that
// ignores case (a download folder's may) takes them.
bool IsSameFileIgnoringCase(const std::wstring& a, const std::wstring& b);

// Who names a path as one of a song's files (its download, play cache or lyric), as the song with
// the hash sees it: rows of the lists, songs on their way to them, requests on their way.
class SongFileClaims {
 public:
  SongFileClaims(std::wstring path, std::wstring hash);
  // The song with songHash names `file` as one of its own.
  void Note(const std::wstring& songHash, const std::wstring& file);
  // The song names its download, play cache and lyric.
  void NoteSong(const SongItemInfo& song);
  bool ByOtherSong() const { return m_byOther; }
  // The rule every file named after a song is chosen by: the path is another's when another
  // song names it, or when something is on disk there (or at one of `beside`, the files kept
  // next to it) that no row or request of this song names: a removed row's file, an older play
  // cache, the user's own. The song then takes its marked name, which carries its own hash.
  bool IsOthers(std::initializer_list<std::wstring> beside = {}) const;

 private:
  std::wstring m_path;
  std::wstring m_hash;
  bool m_byOther = false;
  bool m_bySong = false;
};

// The user's own temporary folder, ending with "/", where songs download before they are copied
// to the download folder, and lyrics before they go to the lyrics folder; empty when there is
// none.
std::wstring DownloadTempFolder();
// Whether a file name (without folder) is one a song's download or lyric takes there: a prefix
// of the program's own, a hash of hexadecimal digits, the extension.
bool IsSongTempFileName(const std::wstring& name);
// True for non-empty text of hexadecimal digits only.
bool IsHexText(const std::wstring& text);
