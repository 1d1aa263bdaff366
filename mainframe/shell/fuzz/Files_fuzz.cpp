// Arbitrary bytes as one of the files the program keeps for itself: a plain list file, the
// option file with its search history, or the registry's file. The first byte chooses the
// file; the rest is its text. Each is read the way the program reads it, written back and read
// again: what was read survives a write. Crashes, sanitizer reports and broken invariants all
// stop the run.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <vector>

#include "OptionIni.h"
#include "ShellFunctions.h"
#include "win32/Error.h"
#include "win32/Registry.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void WriteBytes(const fs::path& path, const std::uint8_t* data, size_t size) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void ListFile(const std::uint8_t* data, size_t size) {
  const fs::path path = win32::ToUtf8(GetAppDataFolder()) + "/搜索 历史.lst";
  WriteBytes(path, data, size);
  std::list<std::wstring> read, again, third;
  Check(ReadTextLines(win32::FromUtf8(path.string()), read));
  Check(WriteTextLines(win32::FromUtf8(path.string()), read));
  Check(ReadTextLines(win32::FromUtf8(path.string()), again));
  // A line the code page cannot hold may change once; after that, lines are kept as written.
  Check(again.size() == read.size());
  Check(WriteTextLines(win32::FromUtf8(path.string()), again));
  Check(ReadTextLines(win32::FromUtf8(path.string()), third));
  Check(third == again);
}

void OptionFile(const std::uint8_t* data, size_t size) {
  WriteBytes(win32::ToUtf8(GetAppDataFolder()) + "/option.ini", data, size);
  GetPlayModeOption(0);
  GetDesktopLyricColorOption(0);
  const std::vector<std::wstring> history = LoadSearchHistoryOption();
  SaveSearchHistoryOption(history);
  const std::vector<std::wstring> again = LoadSearchHistoryOption();
  Check(again.size() == history.size());
  SaveSearchHistoryOption(again);
  Check(LoadSearchHistoryOption() == again);
  // The other values stay readable beside the history.
  SetPlayModeOption(3);
  Check(GetPlayModeOption(0) == 3);
  Check(LoadSearchHistoryOption() == again);
}

// Every key below the key, depth first, with each of its values read.
void WalkKey(HKEY key, int depth, std::vector<std::wstring>& paths, const std::wstring& path) {
  if (depth > 64) return;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD length = 256;
    const LONG rc = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) continue;
    Check(length < 256 && name[length] == 0);
    HKEY child = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
    const std::wstring childPath = path.empty() ? name : path + L"\\" + name;
    paths.push_back(childPath);
    DWORD type = 0, needed = 0;
    if (RegQueryValueExW(child, L"", nullptr, &type, nullptr, &needed) == ERROR_SUCCESS) {
      std::vector<BYTE> value(needed + 1);
      DWORD got = needed;
      Check(RegQueryValueExW(child, L"", nullptr, &type, value.data(), &got) == ERROR_SUCCESS);
      Check(got == needed);
    }
    WalkKey(child, depth + 1, paths, childPath);
    RegCloseKey(child);
  }
}

void RegistryFile(const std::uint8_t* data, size_t size) {
  WriteBytes(win32::RegistryFolder() + "/HKEY_CURRENT_USER.reg", data, size);
  std::vector<std::wstring> before;
  WalkKey(HKEY_CURRENT_USER, 0, before, L"");
  HKEY key = nullptr;
  Check(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Fuzz 模糊", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) == ERROR_SUCCESS);
  const wchar_t value[] = L"值 \"v\"\\\n";
  Check(RegSetValueExW(key, L"名字", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       sizeof value) == ERROR_SUCCESS);
  wchar_t back[32] = {};
  DWORD got = sizeof back, type = 0;
  Check(RegQueryValueExW(key, L"名字", nullptr, &type, reinterpret_cast<BYTE*>(back), &got) ==
        ERROR_SUCCESS);
  Check(type == REG_SZ && got == sizeof value && std::wstring(back) == value);
  RegCloseKey(key);
  // A write keeps every key that was there.
  for (const std::wstring& path : before) {
    HKEY open = nullptr;
    Check(RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &open) == ERROR_SUCCESS);
    RegCloseKey(open);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every file lands in a folder of this run, never in the user's own.
  const char* dir = std::getenv("TMPDIR");
  const std::string home =
      std::string(dir ? dir : "/tmp") + "/files_fuzz_" + std::to_string(getpid());
  fs::create_directories(home + "/config");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 3) {
    case 0:
      ListFile(data + 1, size - 1);
      break;
    case 1:
      OptionFile(data + 1, size - 1);
      break;
    default:
      RegistryFile(data + 1, size - 1);
      break;
  }
  return 0;
}
