#pragma once
// Folders and files. Folder texts have no trailing separator unless said otherwise.
#include <functional>
#include <list>
#include <string>

#include "win32/Types.h"

// CSIDL 26: the roaming application-data folder; 5: My Documents. Empty when unknown.
std::wstring GetSpecialDir(int csidl);
// The program folder.
std::wstring GetExeDir();
// The user's own temporary folder (GetTempPathW), ending with a separator; empty when none can
// be had.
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

// Bytes of the file; 0 when it cannot be read or is no regular file.
ULONGLONG GetFileSize(const std::wstring& path);
// The last component of the path; "\" and "/" both separate, since paths of Windows programs
// reach us as they are.
std::wstring GetLastName(const std::wstring& path);
// Appends the paths below the folder, each folder's entries in name order: files only, or
// folders too when includeFolders is set; maxDepth 0 walks every level, 1 only the folder
// itself. Links are not followed. False when the folder cannot be read.
bool GetSubPaths(const std::wstring& folder, std::list<std::wstring>& paths, int maxDepth = 0,
                 int includeFolders = 0);
// The shell's folder chooser (BIF_* flags); empty when cancelled (always, without a display).
std::wstring BrowseForFolder(const std::wstring& title, UINT flags, HWND owner);
// The file's version (major.minor.build.revision); false when it has none.
bool GetFileVersion(const std::wstring& path, int& major, int& minor, int& build, int& revision);

}  // namespace NSFileHelper
