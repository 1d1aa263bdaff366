#include "SkinZipManager.h"

#include <minizip/unzip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "ShellFunctions.h"
#include "duilib/UIZipEntry.h"
#include "tools/Tools.h"
#include "utility/Files.h"
#include "win32/Error.h"
#include "win32/File.h"
#include "win32/Format.h"
#include "win32/Memory.h"
#include "win32/Strings.h"
#include "win32/Time.h"

namespace fs = std::filesystem;

namespace {

// Entry names compare without regard to the case of A to Z, as the archive library does on
// the target platform (its default differs here).
constexpr int kIgnoreCase = 2;
constexpr DWORD kBlock = 4096;
// Entry names as the program folder's paths hold them: at most 259 bytes.
constexpr uLong kMaxEntryName = 259;

std::string Narrow(const std::wstring& s) { return win32::ToUtf8(s); }

// An entry name that would leave the target folder: absolute, with a drive, or with "..".
bool EscapesTarget(const std::string& name) {
  std::string n = name;
  for (auto& c : n)
    if (c == '\\') c = '/';
  if (n.empty() || n[0] == '/' || (n.size() > 1 && n[1] == ':')) return true;
  size_t start = 0;
  while (start <= n.size()) {
    const size_t end = n.find('/', start);
    const std::string part =
        n.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// The current entry's name, sized from its header; false when it cannot be read or is longer
// than kMaxEntryName.
bool CurrentEntryName(unzFile zip, std::string& name, unz_file_info64* info = nullptr) {
  unz_file_info64 header{};
  if (unzGetCurrentFileInfo64(zip, &header, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
      header.size_filename > kMaxEntryName)
    return false;
  std::vector<char> buffer(header.size_filename + 1, '\0');
  if (unzGetCurrentFileInfo64(zip, nullptr, buffer.data(), header.size_filename, nullptr, 0,
                              nullptr, 0) != UNZ_OK)
    return false;
  name.assign(buffer.data(), header.size_filename);
  if (info != nullptr) *info = header;
  return true;
}

}  // namespace

CSkinZipManager::CSkinZipManager() : m_strZipPath(GetSkinFolder() + L"/skin.zip") {}

CSkinZipManager::CSkinZipManager(std::wstring archivePath) : m_strZipPath(std::move(archivePath)) {}

CSkinZipManager::~CSkinZipManager() {
  for (auto& [name, stream] : m_mapStreams) stream->Release();
}

unzFile CSkinZipManager::OpenZip(const std::wstring& path) {
  const std::wstring p = path.empty() ? m_strZipPath : path;
  const std::string acp = win32::ToCodePage(CP_ACP, p);
  if (unzFile z = unzOpen64(acp.c_str())) return z;
  Log(LOG_WARNING, L"OpenSkinZip failed.pathw:%s,skinzip:%s", p.c_str(), m_strZipPath.c_str());
  Log(LOG_WARNING, "OpenSkinZip:acp failed.path:%s,errno:%d,lasterror:%d,cp:%d", acp.c_str(), errno,
      static_cast<int>(GetLastError()), static_cast<int>(GetACP()));
  const std::string utf8 = win32::ToUtf8(p);
  if (unzFile z = unzOpen64(utf8.c_str())) return z;
  Log(LOG_WARNING, "OpenSkinZip:utf8 failed.path:%s,errno:%d,lasterror:%d", utf8.c_str(), errno,
      static_cast<int>(GetLastError()));
  const std::string thread = win32::ToCodePage(CP_THREAD_ACP, p);
  if (unzFile z = unzOpen64(thread.c_str())) return z;
  CPINFOEXW info{};
  GetCPInfoExW(CP_THREAD_ACP, 0, &info);
  Log(LOG_WARNING, "OpenSkinZip:thread_acp failed.path:%s,errno:%d,lasterror:%d,cp:%d",
      thread.c_str(), errno, static_cast<int>(GetLastError()), static_cast<int>(info.CodePage));
  return nullptr;
}

bool CSkinZipManager::ReadEntry(unzFile zip, const std::wstring& name, std::string& bytes) {
  const std::string zipPath = Narrow(m_strZipPath), entry = Narrow(name);
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
    Log(LOG_WARNING, "unzGetGlobalInfo failed.zip:%s file:%s", zipPath.c_str(), entry.c_str());
    return false;
  }
  if (unzLocateFile(zip, win32::ToCodePage(CP_ACP, name).c_str(), kIgnoreCase) != UNZ_OK) {
    Log(LOG_WARNING, "unzLocateFile failed.zip:%s file:%s", zipPath.c_str(), entry.c_str());
    return false;
  }
  switch (DuiLib::ReadCurrentZipEntry(zip, bytes)) {
    case DuiLib::ZipEntryRead::kWhole:
      return true;
    case DuiLib::ZipEntryRead::kNotOpened:
      Log(LOG_WARNING, "unzOpenCurrentFile failed.zip:%s file:%s", zipPath.c_str(), entry.c_str());
      return false;
    case DuiLib::ZipEntryRead::kTooLarge:
      Log(LOG_WARNING, "ReadEntry refused an entry beyond %u bytes.zip:%s file:%s",
          static_cast<unsigned>(DuiLib::kMaxSkinEntryBytes), zipPath.c_str(), entry.c_str());
      return false;
    case DuiLib::ZipEntryRead::kDamaged:
      break;
  }
  Log(LOG_WARNING, "unzReadCurrentFile failed.zip:%s file:%s", zipPath.c_str(), entry.c_str());
  return false;
}

std::wstring CSkinZipManager::ReadEntryText(const std::wstring& name) {
  unzFile zip = OpenZip(L"");
  if (zip == nullptr) return L"";
  std::string bytes;
  const bool ok = ReadEntry(zip, name, bytes);
  unzClose(zip);
  if (!ok) return L"";
  if (bytes.size() > 2 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  return win32::FromUtf8(bytes);
}

IStream* CSkinZipManager::GetInnerSkinStream(const std::wstring& name) {
  auto it = m_mapStreams.find(name);
  if (it != m_mapStreams.end()) return it->second;
  unzFile zip = OpenZip(L"");
  if (zip == nullptr) return nullptr;
  std::string bytes;
  const bool ok = ReadEntry(zip, L"innerskin/" + name, bytes);
  unzClose(zip);
  if (!ok) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (block == nullptr) return nullptr;
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
    GlobalFree(block);
    return nullptr;
  }
  m_mapStreams[name] = stream;
  return stream;
}

namespace {

// Files of one extraction: each entry written under a temporary name beside its target, put in
// place only when every entry is whole and no installed file is in use.
class StagedInstall {
 public:
  ~StagedInstall() { Abandon(); }

  // A new, exclusive temporary file beside the target; null when none can be created.
  HANDLE CreateStaged(const std::wstring& target) {
    for (int attempt = 0; attempt < 16; ++attempt) {
      const std::wstring temp = Beside(target, L".cvtmp");
      HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        m_files.push_back({target, temp, L""});
        return file;
      }
      if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return INVALID_HANDLE_VALUE;
  }

  void FolderCreated(const std::wstring& folder) { m_folders.push_back(folder); }

  // Holds every installed file that will be replaced, so nothing opens it meanwhile; false when
  // one is in use.
  bool HoldTargets() {
    for (const auto& f : m_files) {
      if (GetFileAttributesW(f.target.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
      HANDLE held = CreateFileW(f.target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      if (held == INVALID_HANDLE_VALUE) return false;
      m_held.push_back(held);
    }
    return true;
  }

  // Renames every file in; a failure puts the replaced ones back. Old files are kept aside
  // until the last new one is in (a loaded library is never written in place).
  bool MoveIn() {
    size_t moved = 0;
    bool ok = true;
    for (; moved < m_files.size(); ++moved) {
      Staged& f = m_files[moved];
      std::error_code ec;
      if (fs::exists(Path(f.target), ec)) {
        f.aside = Beside(f.target, L".cvold");
        fs::rename(Path(f.target), Path(f.aside), ec);
        if (ec) {
          f.aside.clear();
          ok = false;
          break;
        }
      }
      fs::rename(Path(f.temp), Path(f.target), ec);
      if (ec) {
        if (!f.aside.empty()) fs::rename(Path(f.aside), Path(f.target), ec);
        f.aside.clear();
        ok = false;
        break;
      }
      f.temp.clear();
    }
    if (!ok) {
      for (size_t i = moved; i-- > 0;) {
        Staged& f = m_files[i];
        std::error_code ec;
        if (!f.aside.empty()) {
          fs::rename(Path(f.aside), Path(f.target), ec);
        } else {
          fs::remove(Path(f.target), ec);
        }
        f.aside.clear();
      }
      return false;
    }
    for (Staged& f : m_files) {
      std::error_code ec;
      if (!f.aside.empty()) fs::remove(Path(f.aside), ec);
    }
    m_files.clear();
    m_folders.clear();
    Release();
    return true;
  }

  // Removes what this run wrote: temporary files, then the folders it made (when empty).
  void Abandon() {
    Release();
    for (const Staged& f : m_files) {
      std::error_code ec;
      if (!f.temp.empty()) fs::remove(Path(f.temp), ec);
    }
    m_files.clear();
    for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it) {
      std::error_code ec;
      fs::remove(Path(*it), ec);  // only an empty folder goes
    }
    m_folders.clear();
  }

 private:
  struct Staged {
    std::wstring target, temp, aside;
  };
  static fs::path Path(const std::wstring& w) { return win32::ToUtf8(w); }
  // A short name in the target's folder: the target's own name may already be as long as a
  // name can be.
  std::wstring Beside(const std::wstring& target, const wchar_t* prefix) {
    const size_t slash = target.rfind(L'/');
    return target.substr(0, slash + 1) + prefix + win32::FormatWide(L"%08x", NextRandom());
  }
  unsigned NextRandom() { return static_cast<unsigned>(m_random()); }
  void Release() {
    for (HANDLE h : m_held) CloseHandle(h);
    m_held.clear();
  }

  std::vector<Staged> m_files;
  std::vector<std::wstring> m_folders;
  std::vector<HANDLE> m_held;
  std::random_device m_random;
};

}  // namespace

int CSkinZipManager::ExtractAll(const std::wstring& archivePath, const std::wstring& targetFolder) {
  unzFile zip = OpenZip(archivePath);
  if (zip == nullptr) return 1;
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
    unzClose(zip);
    return 1;
  }
  // The package is outside input: refuse it whole when any entry would land outside the target.
  // Names too long for a path are refused the same way.
  for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
    std::string name;
    if (!CurrentEntryName(zip, name)) {
      Log(LOG_WARNING, "ExtractAll refused an unreadable or too long entry name.zip:%s",
          Narrow(archivePath).c_str());
      unzClose(zip);
      return 1;
    }
    if (EscapesTarget(name)) {
      Log(LOG_WARNING, "ExtractAll refused entry outside the target.zip:%s entry:%s",
          Narrow(archivePath).c_str(), name.c_str());
      unzClose(zip);
      return 1;
    }
  }
  CreateAllDirectory(targetFolder);
  std::wstring target = targetFolder;
  if (target.empty() || target.back() != L'/') target += L'/';
  std::vector<char> buffer(kBlock);
  StagedInstall staged;
  const auto fail = [&](int code) {
    unzClose(zip);
    staged.Abandon();
    return code;
  };
  for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
    std::string name;
    unz_file_info64 info{};
    if (!CurrentEntryName(zip, name, &info)) return fail(1);
    std::wstring out = target + win32::FromCodePage(CP_ACP, name);
    for (auto& c : out)
      if (c == L'\\') c = L'/';
    if (out.back() == L'/') {
      // Folders come only from folder entries.
      if (CreateDirectoryW(out.c_str(), nullptr)) staged.FolderCreated(out);
      continue;
    }
    // An entry that cannot be opened is a damaged package (4, "wrong cvz file"), not a codec
    // file in use (2): the user would be told the wrong thing.
    if (unzOpenCurrentFile(zip) != UNZ_OK) return fail(4);
    HANDLE file = staged.CreateStaged(out);
    if (file == INVALID_HANDLE_VALUE) {
      unzCloseCurrentFile(zip);
      return fail(2);
    }
    int n;
    bool written = true;
    while ((n = unzReadCurrentFile(zip, buffer.data(), kBlock)) > 0) {
      DWORD count = 0;
      // A short write (a full disk) would leave a cut codec file: never report that as
      // installed.
      if (!WriteFile(file, buffer.data(), static_cast<DWORD>(n), &count, nullptr) ||
          count != static_cast<DWORD>(n)) {
        written = false;
        break;
      }
    }
    if (!written) {
      CloseHandle(file);
      unzCloseCurrentFile(zip);
      Log(LOG_WARNING, "ExtractAll could not write.zip:%s entry:%s", Narrow(archivePath).c_str(),
          name.c_str());
      return fail(3);
    }
    // A damaged entry shows only at the end (its checksum): it counts as unreadable too.
    if (n < 0 || unzCloseCurrentFile(zip) != UNZ_OK) {
      CloseHandle(file);
      return fail(4);
    }
    FILETIME local{}, utc{};
    DosDateTimeToFileTime(static_cast<WORD>(info.dosDate >> 16),
                          static_cast<WORD>(info.dosDate & 0xFFFF), &local);
    LocalFileTimeToFileTime(&local, &utc);
    SetFileTime(file, &utc, &utc, &utc);
    if (!CloseHandle(file)) return fail(3);
  }
  unzClose(zip);
  if (!staged.HoldTargets()) {
    Log(LOG_WARNING, "ExtractAll found an installed file in use.zip:%s",
        Narrow(archivePath).c_str());
    staged.Abandon();
    return 2;
  }
  if (!staged.MoveIn()) {
    Log(LOG_WARNING, "ExtractAll could not put the files in place.zip:%s",
        Narrow(archivePath).c_str());
    staged.Abandon();
    return 2;
  }
  return 0;
}

CSkinZipManager* GetSkinZipManager() {
  static std::unique_ptr<CSkinZipManager> manager = std::make_unique<CSkinZipManager>();
  return manager.get();
}
