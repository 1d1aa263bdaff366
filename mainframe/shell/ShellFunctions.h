#pragma once
// Free functions every room of the program uses: its folders, text conversions, byte-limited
// display text, the plain list files, file-name extensions, the packed program and OS versions,
// a file's MD5 and the folder chooser. No state; they run on the calling thread.
#include <list>
#include <string>

#include "win32/Types.h"

// <roaming application data>/CVtembra: settings, logs, dumps, song database, lists.
std::wstring GetAppDataFolder();
// Makes the per-user data folder, closed to other users (it holds the log and the settings).
bool MakeAppDataFolder();
// <My Documents>/CVtembra: parent of the default media folders.
std::wstring GetDocumentsFolder();
// <program folder>/skin.
std::wstring GetSkinFolder();

// Text with an embedded zero is cut there, as the conversions work on zero-ended text.
void WideToUtf8(const std::wstring& text, std::string& out);
std::string ToUtf8String(const std::wstring& text);
void Utf8ToWide(const std::string& text, std::wstring& out);
// Code page 936; empty for a null pointer.
std::string WideToAnsi(const wchar_t* text);

// Display text whose room is counted in code-page-936 bytes: longer text keeps its first
// (limit - 2) bytes, minus an unfinished last character, followed by "...".
void TruncateAnsiText(std::wstring& text, int limit);
// Removes the last byte when it is the lead byte of an unfinished two-byte character.
void DropDanglingLeadByte(std::string& text);

// The plain list files (TextLineListFile format): one entry a line, code page 936 (characters
// it lacks in their GB18030 four-byte form), CR LF.
// False when the file cannot be opened (the list is then left as it was).
bool ReadTextLines(const std::wstring& path, std::list<std::wstring>& lines);
// Replaces the file; false (and logged) when it could not, the old file then kept whole and
// the last error saying why (ERROR_DISK_FULL for a full disk).
bool WriteTextLines(const std::wstring& path, const std::list<std::wstring>& lines);
// Tells the user, in the owner's window, that a list they changed could not be saved; `error`
// is the last error WriteTextLines left.
void ShowListNotSaved(HWND owner, DWORD error);

// The text before the last "." of the path (all of it when there is none).
std::wstring RemoveFileExtension(const std::wstring& path);
std::wstring ReplaceFileExtension(const std::wstring& path, const std::wstring& extension);

// The program's version packed as major(8) minor(8) ((build << 12) + revision)(16); 0 when
// unknown.
DWORD GetPackedVersion();
// (major << 8) | minor of the operating system.
WORD GetOsVersion();
// MD5 text of the file's bytes; empty when it cannot be read or is empty.
std::string GetFileMd5(const std::wstring& path);

// The shell's folder chooser; empty when cancelled (always, without a display).
std::wstring BrowseForFolder(HWND owner, const std::wstring& title);
