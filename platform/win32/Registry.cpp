/*
 * Emulates the Win32 registry calls on top of one text file per hive, kept in a private folder
 * under the application-data directory. Each call loads the whole hive file into a map of keys
 * indexed by case-folded path. Each key holds values indexed by case-folded name, so lookups
 * ignore case while the first-written spelling is kept for saving and enumeration. A handle is
 * either a predefined hive constant or a KernelObject recording a hive name and path, and Resolve
 * turns either one plus a subkey into a normalized path. Readers call Load directly, while writers
 * go through Modify, which loads, changes and saves under an exclusive file lock.
 */
#include "win32/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <cwctype>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

#include "KernelObject.h"
#include "win32/Error.h"
#include "win32/FileReplace.h"
#include "win32/Folders.h"
#include "win32/Strings.h"

namespace {

// Keeps the original spelling of the name for saving. The data holds the caller's bytes, with
// REG_SZ and REG_EXPAND_SZ padded by RegSetValueExW.
struct Value {
  std::wstring name;  // as first written
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// KeyAt sets path only when the entry is first created, so a later spelling with different case
// never replaces it.
struct Key {
  std::wstring path;                     // as first written, "\"-separated
  std::map<std::wstring, Value> values;  // by folded name
};

// A hive: keys by folded path ("" is the root).
using Hive = std::map<std::wstring, Key>;

// Every map index goes through this, so "Software\App" and "SOFTWARE\app" reach the same entry.
// Lowercasing is per character, so the folded string has the same length as the input, which
// RegEnumKeyExW relies on.
std::wstring Fold(std::wstring_view s) {
  std::wstring out(s);
  for (auto& c : out) c = static_cast<wchar_t>(std::towlower(c));
  return out;
}

// "a\\b\\" -> "a\b": no empty parts.
std::wstring Normalize(std::wstring_view path) {
  std::wstring out;
  size_t i = 0;
  // Walks the segments between backslashes and skips empty ones, because then j equals i. For
  // example, "\a\\b\" becomes "a\b".
  while (i < path.size()) {
    size_t j = path.find(L'\\', i);
    if (j == std::wstring_view::npos) j = path.size();
    if (j > i) {
      if (!out.empty()) out += L'\\';
      out.append(path.substr(i, j - i));
    }
    i = j + 1;
  }
  return out;
}

// The root is the empty path, so joining with it never yields a leading or trailing backslash.
std::wstring Join(const std::wstring& a, const std::wstring& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + L"\\" + b;
}

// Records only the hive and path, not any open file. A key deleted after being opened leaves a
// handle whose later calls find no key.
class KeyObject : public win32::detail::KernelObject {
 public:
  KeyObject(std::string hive, std::wstring path) : hive(std::move(hive)), path(std::move(path)) {}
  const std::string hive;
  const std::wstring path;
};

// Any other value is treated by Resolve as an opened handle. RegCloseKey uses a non-null result to
// skip closing predefined handles.
const char* HiveName(HKEY key) {
  switch (reinterpret_cast<ULONG_PTR>(key)) {
    case 0x80000000u:
      return "HKEY_CLASSES_ROOT";
    case 0x80000001u:
      return "HKEY_CURRENT_USER";
    case 0x80000002u:
      return "HKEY_LOCAL_MACHINE";
    case 0x80000003u:
      return "HKEY_USERS";
    default:
      return nullptr;
  }
}

// The hive and path a handle (predefined or opened) stands for.
bool Resolve(HKEY key, LPCWSTR subKey, std::string* hive, std::wstring* path) {
  // The subkey is normalized, joined, then normalized again. For example, a handle for
  // "Software\App" plus "\Settings\\" gives "Software\App\Settings". An unknown handle returns
  // false, which callers report as ERROR_INVALID_HANDLE.
  if (const char* name = HiveName(key)) {
    *hive = name;
    *path = L"";
  } else if (auto object = win32::detail::Lookup<KeyObject>(reinterpret_cast<HANDLE>(key))) {
    *hive = object->hive;
    *path = object->path;
  } else {
    return false;
  }
  *path = Normalize(Join(*path, subKey ? Normalize(subKey) : L""));
  return true;
}

// For example, "HKEY_CURRENT_USER" maps to "<folder>/HKEY_CURRENT_USER.reg".
std::string HivePath(const std::string& hive) {
  return win32::RegistryFolder() + "/" + hive + ".reg";
}

// File lines: "[path]" starts a key; "name"=type:hex is a value. Names escape \ " and line breaks.
std::string Escape(const std::wstring& text) {
  // Escaping happens after conversion to UTF-8, so it works byte by byte. Only the backslash, the
  // quote and the line breaks are escaped, so a name never spans lines and an unescaped quote
  // always ends it. For example, a"b is written as a\"b.
  std::string out;
  for (char c : win32::ToUtf8(text)) {
    if (c == '\\' || c == '"')
      out += '\\', out += c;
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

// Reads an escaped text up to the closing quote at *pos (just after the opening one).
std::wstring Unescape(const std::string& line, size_t* pos) {
  // "\n" and "\r" become line breaks, and any other escaped character stands for itself. A lone
  // backslash at the end of the line is kept literally. Afterwards *pos is one past the closing
  // quote, or past the end when there is none.
  std::string out;
  size_t i = *pos;
  for (; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      const char n = line[++i];
      out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += line[i];
    }
  }
  *pos = i + 1;
  return win32::FromUtf8(out);
}

// Writes two lowercase digits per byte, high nibble first: {0x0A, 0xFF} becomes "0aff".
std::string Hex(const std::vector<BYTE>& data) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (BYTE b : data) out += {digits[b >> 4], digits[b & 15]};
  return out;
}

// Reads digit pairs in either case, and a final unpaired character is dropped.
std::vector<BYTE> Unhex(const std::string& text) {
  std::vector<BYTE> out;
  const auto nibble = [](char c) {
    return c >= 'a' ? c - 'a' + 10 : c >= 'A' ? c - 'A' + 10 : c - '0';
  };
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<BYTE>((nibble(text[i]) << 4) | nibble(text[i + 1])));
  return out;
}

// operator[] creates a missing entry, so callers use this only where creating the key is intended.
Key& KeyAt(Hive& hive, const std::wstring& path) {
  Key& key = hive[Fold(path)];
  if (key.path.empty()) key.path = path;
  return key;
}

// A missing or unreadable file gives an empty hive. Lines that are neither a key header nor a
// value line under a kept key are ignored, and a later value with the same folded name replaces an
// earlier one.
Hive Load(const std::string& hive) {
  Hive keys;
  std::string text;
  if (FILE* f = std::fopen(HivePath(hive).c_str(), "rb")) {
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  std::istringstream in(text);
  std::string line;
  Key* current = nullptr;
  while (std::getline(in, line)) {
    if (line.size() >= 2 && line[0] == '[' && line[1] == '"') {
      size_t pos = 2;
      // Names are C strings: a key whose name holds a NUL was never written through the API,
      // and opening what it lists would open its parent again. It is left out with its values.
      const std::wstring path = Unescape(line, &pos);
      current = path.find(L'\0') == std::wstring::npos ? &KeyAt(keys, path) : nullptr;
    } else if (current && !line.empty() && line[0] == '"') {
      size_t pos = 1;
      Value v;
      v.name = Unescape(line, &pos);
      if (v.name.find(L'\0') != std::wstring::npos) continue;
      // After Unescape, pos sits just past the closing quote. The line must continue with '=', a
      // decimal type, ':' and hex data: `"Count"=4:2a000000` gives type 4 and bytes 2a 00 00 00.
      const size_t colon = line.find(':', pos);
      if (pos >= line.size() || line[pos] != '=' || colon == std::string::npos) continue;
      v.type = static_cast<DWORD>(std::strtoul(line.c_str() + pos + 1, nullptr, 10));
      v.data = Unhex(line.substr(colon + 1));
      current->values[Fold(v.name)] = std::move(v);
    }
  }
  return keys;
}

// Writes every key, including keys without values, so created but empty keys survive reloading.
// The map's order sorts by folded path, so a parent is written before its children.
bool Save(const std::string& hive, const Hive& keys) {
  std::string text;
  for (const auto& [folded, key] : keys) {
    text += "[\"" + Escape(key.path) + "\"]\n";
    for (const auto& [name, v] : key.values)
      text += "\"" + Escape(v.name) + "\"=" + std::to_string(v.type) + ":" + Hex(v.data) + "\n";
  }
  return win32::ReplaceFileAtomically(HivePath(hive), text);
}

// Runs a change on a hive under the registry's lock; saves when `change` says it changed.
template <class Change>
LONG Modify(const std::string& hive, Change change) {
  // Without a folder no hive can be saved, and the change is refused as access denied.
  const std::string folder = win32::RegistryFolder();
  if (folder.empty()) return static_cast<LONG>(ERROR_ACCESS_DENIED);
  // One lock file serves all hives, so only one writer at a time runs across the whole registry.
  // Readers that call Load directly do not take it.
  const int lock = open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return static_cast<LONG>(ERROR_ACCESS_DENIED);
  // Blocks until other holders release the lock, and close(lock) releases it. Loading only after
  // this point makes the change apply to the latest saved content.
  flock(lock, LOCK_EX);
  Hive keys = Load(hive);
  bool changed = false;
  LONG result = change(keys, &changed);
  // Saves only a successful change that reports a modification. A failed save is reported as
  // access denied.
  if (result == static_cast<LONG>(ERROR_SUCCESS) && changed && !Save(hive, keys))
    result = static_cast<LONG>(ERROR_ACCESS_DENIED);
  close(lock);
  return result;
}

// The root counts as existing even when the hive has no entry for it.
bool Exists(const Hive& keys, const std::wstring& path) {
  return path.empty() || keys.count(Fold(path)) != 0;
}

// Folded paths strictly below `path`.
std::vector<std::wstring> Below(const Hive& keys, const std::wstring& path) {
  // The trailing backslash in the prefix keeps a sibling such as "a\bc" out of the result for
  // "a\b". For the root the prefix is empty, so every non-root key matches.
  std::vector<std::wstring> out;
  const std::wstring prefix = path.empty() ? L"" : Fold(path) + L"\\";
  for (const auto& [folded, key] : keys)
    if (!folded.empty() && folded.compare(0, prefix.size(), prefix) == 0 && folded != Fold(path))
      out.push_back(folded);
  return out;
}

// *result is cleared first so that every failure leaves it null. Creating runs under Modify and
// also sets the disposition there, so the check and the creation see the same content. Opening
// only reads the file without the lock. On success a new handle records the hive and the
// normalized path.
LONG Open(HKEY key, LPCWSTR subKey, PHKEY result, bool create, LPDWORD disposition) {
  std::string hive;
  std::wstring path;
  if (result == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  if (!Resolve(key, subKey, &hive, &path)) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  if (create) {
    const LONG rc = Modify(hive, [&](Hive& keys, bool* changed) {
      const bool existed = Exists(keys, path);
      if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
      if (!existed) {
        // Every missing level exists afterwards, as with a real registry.
        for (size_t i = 0; i <= path.size(); ++i)
          if (i == path.size() || path[i] == L'\\') KeyAt(keys, path.substr(0, i));
        *changed = true;
      }
      return static_cast<LONG>(ERROR_SUCCESS);
    });
    if (rc != static_cast<LONG>(ERROR_SUCCESS)) return rc;
  } else if (!Exists(Load(hive), path)) {
    return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  }
  *result =
      reinterpret_cast<HKEY>(win32::detail::AddHandle(std::make_shared<KeyObject>(hive, path)));
  return static_cast<LONG>(ERROR_SUCCESS);
}

}  // namespace

namespace win32 {

// Returns "" when the folder cannot be found or created, and Modify turns that into access denied.
// chmod limits the folder to its owner, and is_directory confirms that creation worked, since
// errors from create_directories are only stored in ec.
std::string RegistryFolder() {
  wchar_t appData[MAX_PATH];
  if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE)) return "";
  const std::string folder = ToUtf8(appData) + "/cvtb-registry";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  chmod(folder.c_str(), 0700);
  return std::filesystem::is_directory(folder, ec) ? folder : "";
}

}  // namespace win32

// Options and the access mask are ignored.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, PHKEY result) {
  return Open(key, subKey, result, false, nullptr);
}

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                     PHKEY result, LPDWORD disposition) {
  return Open(key, subKey, result, true, disposition);
}

// With data null, only the size is reported. With a buffer that is too small, the call returns
// ERROR_MORE_DATA and the needed size: a 10-byte value with *size 8 sets *size to 10. A null
// valueName means the unnamed value "". A handle whose key has been deleted gives ERROR_BADKEY.
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data,
                      LPDWORD size) {
  std::string hive;
  std::wstring path;
  if (!Resolve(key, nullptr, &hive, &path)) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  if (data != nullptr && size == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  const Hive keys = Load(hive);
  auto k = keys.find(Fold(path));
  if (k == keys.end()) return static_cast<LONG>(ERROR_BADKEY);
  auto v = k->second.values.find(Fold(valueName ? valueName : L""));
  if (v == k->second.values.end()) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  if (type) *type = v->second.type;
  const auto needed = static_cast<DWORD>(v->second.data.size());
  if (data == nullptr) {
    if (size) *size = needed;
    return static_cast<LONG>(ERROR_SUCCESS);
  }
  if (*size < needed) {
    *size = needed;
    return static_cast<LONG>(ERROR_MORE_DATA);
  }
  std::memcpy(data, v->second.data.data(), needed);
  *size = needed;
  return static_cast<LONG>(ERROR_SUCCESS);
}

// The value is built outside the lock. Inside it the key must still exist, or the call returns
// ERROR_BADKEY. Every successful call saves.
LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
  std::string hive;
  std::wstring path;
  if (!Resolve(key, nullptr, &hive, &path)) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  if (data == nullptr && size != 0) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  Value value;
  value.name = valueName ? valueName : L"";
  value.type = type;
  value.data.assign(data, data + size);
  // Strings always keep a terminating zero, whatever size the caller gave.
  if ((type == REG_SZ || type == REG_EXPAND_SZ) &&
      (value.data.size() < sizeof(wchar_t) ||
       std::memcmp(value.data.data() + value.data.size() - sizeof(wchar_t), L"\0",
                   sizeof(wchar_t)) != 0)) {
    // Rounds up to whole characters, then appends a zero character. With a 4-byte wchar_t, 6 bytes
    // become 8 and then 12.
    value.data.resize((value.data.size() + sizeof(wchar_t) - 1) / sizeof(wchar_t) *
                      sizeof(wchar_t));
    value.data.insert(value.data.end(), sizeof(wchar_t), 0);
  }
  return Modify(hive, [&](Hive& keys, bool* changed) {
    if (!Exists(keys, path)) return static_cast<LONG>(ERROR_BADKEY);
    auto& values = KeyAt(keys, path).values;
    auto it = values.find(Fold(value.name));
    // Overwriting with a differently cased name keeps the first spelling.
    if (it != values.end()) value.name = it->second.name;
    values[Fold(value.name)] = value;
    *changed = true;
    return static_cast<LONG>(ERROR_SUCCESS);
  });
}

// A missing key and a missing value both return ERROR_FILE_NOT_FOUND, and nothing is saved.
LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  std::string hive;
  std::wstring path;
  if (!Resolve(key, nullptr, &hive, &path)) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  return Modify(hive, [&](Hive& keys, bool* changed) {
    auto k = keys.find(Fold(path));
    if (k == keys.end() || k->second.values.erase(Fold(valueName ? valueName : L"")) == 0)
      return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    *changed = true;
    return static_cast<LONG>(ERROR_SUCCESS);
  });
}

namespace {

// A plain delete refuses a key that has subkeys. A tree delete erases all descendants first. If
// that tree delete has no subkey, it only clears the handle's own key's values and keeps the key.
// Otherwise the key itself is erased.
LONG DeleteKey(HKEY key, LPCWSTR subKey, bool tree) {
  std::string hive;
  std::wstring path;
  if (!Resolve(key, subKey, &hive, &path)) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  return Modify(hive, [&](Hive& keys, bool* changed) {
    if (!Exists(keys, path)) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    const auto below = Below(keys, path);
    if (!tree && !below.empty()) return static_cast<LONG>(ERROR_ACCESS_DENIED);
    for (const auto& folded : below) keys.erase(folded);
    const bool contentsOnly = tree && (subKey == nullptr || *subKey == 0);
    if (contentsOnly) {
      auto k = keys.find(Fold(path));
      if (k != keys.end()) k->second.values.clear();
    } else {
      keys.erase(Fold(path));
    }
    *changed = true;
    return static_cast<LONG>(ERROR_SUCCESS);
  });
}

}  // namespace

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  // Requiring a subkey means a handle cannot delete its own key through this call.
  if (subKey == nullptr || *subKey == 0) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  return DeleteKey(key, subKey, false);
}

LONG RegDeleteTreeW(HKEY key, LPCWSTR subKey) { return DeleteKey(key, subKey, true); }

// Rebuilds the child list from a fresh load on each call, so indexes follow case-insensitive
// sorted order. depth is where a child's own part starts, and the tail of the stored spelling
// gives its display name. For example, "software\myapp" under "Software" has depth 9 and yields
// "MyApp". *nameLength counts characters including the terminator, so "MyApp" needs at least 6. On
// success it is set to 5.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPWSTR, LPDWORD,
                   FILETIME*) {
  std::string hive;
  std::wstring path;
  if (!Resolve(key, nullptr, &hive, &path)) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  if (name == nullptr || nameLength == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  const Hive keys = Load(hive);
  const size_t depth = path.empty() ? 0 : Fold(path).size() + 1;
  std::vector<std::wstring> children;
  for (const auto& folded : Below(keys, path)) {
    if (folded.find(L'\\', depth) != std::wstring::npos) continue;  // not a direct child
    const std::wstring& shown = keys.at(folded).path;
    children.push_back(shown.substr(shown.size() - (folded.size() - depth)));
  }
  if (index >= children.size()) return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
  const std::wstring& child = children[index];
  if (child.size() >= *nameLength) return static_cast<LONG>(ERROR_MORE_DATA);
  std::wmemcpy(name, child.c_str(), child.size() + 1);
  *nameLength = static_cast<DWORD>(child.size());
  return static_cast<LONG>(ERROR_SUCCESS);
}

// Predefined hive handles are not objects, so closing them always succeeds.
LONG RegCloseKey(HKEY key) {
  if (HiveName(key)) return static_cast<LONG>(ERROR_SUCCESS);
  return CloseHandle(reinterpret_cast<HANDLE>(key)) ? static_cast<LONG>(ERROR_SUCCESS)
                                                    : static_cast<LONG>(ERROR_INVALID_HANDLE);
}
