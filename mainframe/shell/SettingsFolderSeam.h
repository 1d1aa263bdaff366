#pragma once
// Folders the settings files need, through the program's shared folder functions: the
// per-user data folder and the media folder, and a folder made with its parents.
#include <string>

namespace settings_seam {

std::wstring DataFolder();   // roaming application data + "/CVtembra"
std::wstring MediaFolder();  // documents + "/CVtembra"
bool FolderExists(const std::wstring& path);
void CreateFolderTree(const std::wstring& path);

}  // namespace settings_seam
