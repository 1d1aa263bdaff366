#pragma once
// Folders and files. Folder texts have no trailing separator unless said otherwise.
#include <functional>
#include <string>

#include "win32/Types.h"

// CSIDL 26: the roaming application-data folder; 5: My Documents. Empty when unknown.
std::wstring GetSpecialDir(int csidl);
// The program folder.
std::wstring GetExeDir();
// The temporary folder, ending with a separator.
std::wstring GetTempDir();
// Creates the folder with every missing parent; true when it exists afterwards.
bool CreateAllDirectory(const std::wstring& path);

namespace NSFileHelper {

bool CreateAllDirectory(const std::wstring& path);
BOOL IsFileExist(const std::wstring& path);
BOOL IsDirExist(const std::wstring& path);
// Bytes free for the user on the disk that holds the path (0 when unknown).
ULONGLONG GetDiskFreeSpaceInByte(const std::wstring& path);
// Tests decide how full a disk looks; an empty function restores the file system's answer.
using DiskFreeSpaceReader = std::function<ULONGLONG(const std::wstring& path)>;
void SetDiskFreeSpaceReader(DiskFreeSpaceReader reader);
// The whole file in a new buffer (free it with delete[]); a zero byte follows the data.
bool File2Buffer(const std::wstring& path, BYTE** buffer, DWORD* size);

}  // namespace NSFileHelper
