#include "SongItemInfo.h"

#include <cstdint>
#include <ctime>
#include <utility>

#include "win32/Folders.h"

namespace {

constexpr DWORD kMaxTempPath = 2000;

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
  if (!IsHexText(MusicFileHash)) return {};
  const std::wstring folder = DownloadTempFolder();
  return folder.empty() ? folder : folder + kDownloadTempPrefix + MusicFileHash + L".mp3";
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
  CachedFilePath = folder + SafePathComponent(FileName);
}

std::wstring SafePathComponent(const std::wstring& name) {
  if (name == L"." || name == L"..") return L"_";
  std::wstring safe = name;
  for (wchar_t& c : safe) {
    if (c == L'/' || c == L'\\' || c < 0x20 || c == 0x7F) c = L'_';
  }
  return safe;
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
