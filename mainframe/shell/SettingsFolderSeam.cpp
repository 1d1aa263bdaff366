/*
 * Hands the settings code's folder questions to the shared folder functions; an empty path counts
 * as absent and is never created.
 */
#include "SettingsFolderSeam.h"

#include "ShellFunctions.h"
#include "utility/Files.h"

namespace settings_seam {

std::wstring DataFolder() { return GetAppDataFolder(); }
std::wstring MediaFolder() { return GetDocumentsFolder(); }

bool FolderExists(const std::wstring& path) {
  return !path.empty() && NSFileHelper::IsDirExist(path);
}

void CreateFolderTree(const std::wstring& path) {
  if (!path.empty()) NSFileHelper::CreateAllDirectory(path);
}

}  // namespace settings_seam
