/*
 * Builds a song entry stamped with the current time; its data key joins the group key and the
 * hash.
 */
#include "SongItemInfo.h"

#include <cstdint>
#include <ctime>
#include <utility>

SongItemInfo::SongItemInfo(std::wstring fileName, std::wstring hash)
    : FileName(std::move(fileName)),
      AddTime(static_cast<int>(static_cast<std::uint32_t>(std::time(nullptr)))),
      MusicFileHash(std::move(hash)) {}

std::wstring SongItemInfo::GetDataKey() const {
  return std::to_wstring(GroupKey) + L"_" + MusicFileHash;
}

// A percent above 99 or below 0 is not downloading.
bool SongItemInfo::IsDownloading() const { return DownloadPercent >= 0 && DownloadPercent <= 99; }
