#include "SongItemInfo.h"

#include <locale.h>
#include <unistd.h>
#include <wctype.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "utility/Text.h"
#include "win32/Folders.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace {

constexpr DWORD kMaxTempPath = 2000;

// The longest the program makes a name longer when it puts a file beside one named after a
// song: a download's ".part", a play cache's ".tmp.inf", a copy's hidden ".<name>.cvtb~XXXXXX".
constexpr size_t kBesideNameRoom = 16;

// What a name takes in the file system: its UTF-8 bytes.
size_t NameBytes(std::wstring_view text) { return win32::ToUtf8(text).size(); }

// The longest start of the text within maxBytes, cut between two characters.
std::wstring_view StartWithin(std::wstring_view text, size_t maxBytes) {
  size_t bytes = 0;
  size_t count = 0;
  for (; count < text.size(); ++count) {
    const size_t next = NameBytes(text.substr(count, 1));
    if (bytes + next > maxBytes) break;
    bytes += next;
  }
  return text.substr(0, count);
}

// What sets a cut name apart: "~" and the start of a digest of the song's hash and its whole
// name, so that songs whose names start alike never share a file.
std::wstring CutMark(const std::wstring& name, const std::wstring& hash) {
  constexpr size_t kDigits = 8;
  const std::string digest = md5(win32::ToUtf8(hash) + '\0' + win32::ToUtf8(name));
  return L"~" + win32::FromUtf8(digest.substr(0, kDigits));
}

// A name longer than maxBytes within them: it loses its last characters before the extension
// and gets the mark there; the extension stays. An "extension" that would take half the room
// with the mark is no extension.
std::wstring CutToFit(const std::wstring& name, const std::wstring& mark, size_t maxBytes) {
  if (maxBytes <= mark.size()) return mark.substr(mark.size() - maxBytes);
  const size_t dot = name.rfind(L'.');
  std::wstring_view extension;
  if (dot != std::wstring::npos && dot > 0) extension = std::wstring_view(name).substr(dot);
  if (NameBytes(extension) + mark.size() > maxBytes / 2) extension = {};
  const std::wstring_view stem = std::wstring_view(name).substr(0, name.size() - extension.size());
  const size_t room = maxBytes - NameBytes(extension) - mark.size();
  return std::wstring(StartWithin(stem, room)) + mark + std::wstring(extension);
}

// The name with the mark before its extension, cut when both do not fit in maxBytes.
std::wstring WithMark(const std::wstring& name, const std::wstring& mark, size_t maxBytes) {
  if (NameBytes(name) + mark.size() > maxBytes) return CutToFit(name, mark, maxBytes);
  const size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos || dot == 0) return name + mark;
  return name.substr(0, dot) + mark + name.substr(dot);
}

wchar_t FoldCase(wchar_t c) {
  // Every letter, whatever locale the process runs in: the C locale folds ASCII only.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  if (utf8 != nullptr) return static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), utf8));
  return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

}  // namespace

SongItemInfo::SongItemInfo(std::wstring fileName, std::wstring hash)
    : FileName(std::move(fileName)),
      AddTime(static_cast<int>(static_cast<std::uint32_t>(std::time(nullptr)))),
      MusicFileHash(std::move(hash)) {}

std::wstring SongItemInfo::GetDataKey() const {
  return std::to_wstring(GroupKey) + L"_" + MusicFileHash;
}

std::wstring SongItemInfo::GetFileNameWithoutExtension() const {
  const auto dot = FileName.rfind(L'.');
  return dot == std::wstring::npos ? FileName : FileName.substr(0, dot);
}

bool SongItemInfo::IsDownloading() const { return DownloadPercent >= 0 && DownloadPercent <= 99; }

namespace {

// The names of what a song downloads into the temporary folder: prefix, hash, extension.
struct TempFileForm {
  const wchar_t* prefix;
  const wchar_t* extension;
};
constexpr TempFileForm kSongTempFile{L"cvtb_down_", L".mp3"};
constexpr TempFileForm kLyricTempFile{L"cvtb_lyric_", L".zwl"};
constexpr TempFileForm kChosenLyricTempFile{L"cvtb_chosen_", L".zwl"};
constexpr TempFileForm kTempFileForms[] = {kSongTempFile, kLyricTempFile, kChosenLyricTempFile};

std::wstring TempPathOf(const TempFileForm& form, const std::wstring& hash) {
  if (!IsHexText(hash)) return {};
  const std::wstring folder = DownloadTempFolder();
  return folder.empty() ? folder : folder + form.prefix + hash + form.extension;
}

}  // namespace

std::wstring DownloadTempFolder() {
  // The user's own folder: a name made from a hash must not be one another user can plant.
  wchar_t buffer[kMaxTempPath];
  const DWORD length = GetTempPathW(kMaxTempPath, buffer);
  if (length == 0 || length >= kMaxTempPath) return {};
  std::wstring folder(buffer, length);
  if (folder.back() != L'/') folder += L'/';
  return folder;
}

std::wstring SongItemInfo::GetDownloadTempPath() const {
  return TempPathOf(kSongTempFile, MusicFileHash);
}

std::wstring SongItemInfo::GetLyricTempPath() const {
  return TempPathOf(kLyricTempFile, MusicFileHash);
}

std::wstring SongItemInfo::GetChosenLyricTempPath() const {
  return TempPathOf(kChosenLyricTempFile, MusicFileHash);
}

bool IsSongTempFileName(const std::wstring& name) {
  for (const TempFileForm& form : kTempFileForms) {
    const std::wstring prefix = form.prefix, extension = form.extension;
    if (name.size() > prefix.size() + extension.size() && name.starts_with(prefix) &&
        name.ends_with(extension) &&
        IsHexText(name.substr(prefix.size(), name.size() - prefix.size() - extension.size())))
      return true;
  }
  return false;
}

void SongItemInfo::SetDerivedNames(const std::wstring& bufferDir) {
  SourceFileName = FileName;
  NameInList = GetFileNameWithoutExtension();
  if (FileName.empty()) {
    CachedFilePath.clear();
    return;
  }
  std::wstring folder = bufferDir;
  if (!folder.empty() && folder.back() != L'/') folder += L'/';
  CachedFilePath = folder + SafePathComponent(FileName, folder, MusicFileHash);
}

size_t FileNameBytesIn(const std::wstring& folder) {
  std::filesystem::path dir = win32::ToPath(folder.empty() ? L"." : folder);
  size_t limit = NAME_MAX;
  for (;;) {
    errno = 0;
    const long max = pathconf(dir.c_str(), _PC_NAME_MAX);
    if (max > 0) {
      limit = static_cast<size_t>(max);
      break;
    }
    // A folder not made yet: the nearest one there is holds it.
    if ((errno != ENOENT && errno != ENOTDIR) || !dir.has_parent_path() || dir.parent_path() == dir)
      break;
    dir = dir.parent_path();
  }
  // A file system that takes no more than the room is one no song's file goes to anyway.
  return limit > 2 * kBesideNameRoom ? limit - kBesideNameRoom : limit / 2;
}

std::wstring SafePathComponent(const std::wstring& name, const std::wstring& folder,
                               const std::wstring& hash, bool marked) {
  std::wstring safe = name;
  for (wchar_t& c : safe) {
    if (c == L'/' || c == L'\\' || c < 0x20 || c == 0x7F) c = L'_';
  }
  const size_t maxBytes = FileNameBytesIn(folder);
  if (marked || NameBytes(safe) > maxBytes) safe = WithMark(safe, CutMark(name, hash), maxBytes);
  if (safe.empty() || safe == L"." || safe == L"..") return L"_";
  return safe;
}

void SongItemInfo::MarkCachedFilePath() {
  if (CachedFilePath.empty()) return;
  const std::wstring folder = CachedFilePath.substr(0, CachedFilePath.rfind(L'/') + 1);
  CachedFilePath = folder + SafePathComponent(FileName, folder, MusicFileHash, true);
}

bool IsSameFileIgnoringCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

SongFileClaims::SongFileClaims(std::wstring path, std::wstring hash)
    : m_path(std::move(path)), m_hash(std::move(hash)) {}

void SongFileClaims::Note(const std::wstring& songHash, const std::wstring& file) {
  if (file.empty() || !IsSameFileIgnoringCase(file, m_path)) return;
  (songHash == m_hash ? m_bySong : m_byOther) = true;
}

void SongFileClaims::NoteSong(const SongItemInfo& song) {
  for (const std::wstring* file : {&song.LocalFilePath, &song.CachedFilePath, &song.LyricLocalPath})
    Note(song.MusicFileHash, *file);
}

bool SongFileClaims::IsOthers(std::initializer_list<std::wstring> beside) const {
  if (m_byOther) return true;
  if (m_bySong || m_path.empty()) return false;
  // A link counts as what is there, even one that leads nowhere: writing through it would
  // reach a file no song of ours named.
  const auto onDisk = [](const std::wstring& path) {
    std::error_code error;
    return std::filesystem::symlink_status(win32::ToPath(path), error).type() !=
           std::filesystem::file_type::not_found;
  };
  if (onDisk(m_path)) return true;
  for (const std::wstring& path : beside)
    if (onDisk(path)) return true;
  return false;
}

bool IsHexText(const std::wstring& text) {
  if (text.empty()) return false;
  for (wchar_t c : text) {
    const bool hex =
        (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
    if (!hex) return false;
  }
  return true;
}
