#pragma once
// File names and free-space checks of the recordings and the media folders.
#include <ctime>
#include <string>
#include <vector>

#include "win32/Types.h"

// folder + prefix + "%Y%m%d%H%M%S" of `local` + extension; a "/" joins the folder when it has
// none at its end.
std::wstring BuildRecordingPath(std::wstring folder, const std::wstring& prefix,
                                const std::wstring& extension, const std::tm& local);
// Whether the folder's disk has more than `above` bytes free.
bool HasFreeSpaceAbove(const std::wstring& folder, ULONGLONG above);
// The first file system (in ascending device order) holding one of the paths, tested with the
// last path on it, that has less than `minimum` bytes free; empty when none is short.
std::wstring FirstShortFileSystem(const std::vector<std::wstring>& paths, ULONGLONG minimum);
