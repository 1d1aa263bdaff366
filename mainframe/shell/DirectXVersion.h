#pragma once
// Which DirectX release is installed, from the file versions of the system's graphics
// libraries. This system has none of them, so the answer here is 0.0 with a space.
#include <functional>
#include <string>

#include "win32/Types.h"

// Reads a file's version as (MS << 32) | LS; false when it has no readable version.
using FileVersionReader = std::function<bool(const std::wstring& path, ULONGLONG& version)>;

// The version resource reader over the system's version functions.
bool ReadFileVersion(const std::wstring& path, ULONGLONG& version);

// Runs the probe over the libraries of systemFolder (empty: unreadable).
HRESULT ProbeDirectXVersion(const std::wstring& systemFolder, const FileVersionReader& reader,
                            int* major, int* minor, wchar_t* letter);

// Lower-cases the letter; S_OK.
HRESULT GetDirectXVersion(int* major, int* minor, wchar_t* letter);
