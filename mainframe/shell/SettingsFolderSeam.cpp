#include "SettingsFolderSeam.h"

#include <filesystem>
#include <system_error>

#include "win32/Folders.h"
#include "win32/Strings.h"

namespace settings_seam {
namespace {

std::wstring Special(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE)) return L"";
  return path;
}

std::filesystem::path Fs(const std::wstring& path) { return win32::ToUtf8(path); }

}  // namespace

std::wstring DataFolder() { return Special(CSIDL_APPDATA) + L"/CVtembra"; }
std::wstring MediaFolder() { return Special(CSIDL_PERSONAL) + L"/CVtembra"; }

bool FolderExists(const std::wstring& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(Fs(path), ec);
}

void CreateFolderTree(const std::wstring& path) {
  std::error_code ec;
  if (!path.empty()) std::filesystem::create_directories(Fs(path), ec);
}

}  // namespace settings_seam
