#include "SkinZipManager.h"

#include <minizip/unzip.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "ShellFunctions.h"
#include "tools/Tools.h"
#include "utility/Files.h"
#include "win32/Error.h"
#include "win32/File.h"
#include "win32/Memory.h"
#include "win32/Strings.h"
#include "win32/Time.h"

namespace {

// Entry names compare without regard to the case of A to Z, as the archive library does on
// the target platform (its default differs here).
constexpr int kIgnoreCase = 2;
constexpr DWORD kBlock = 4096;
// Entry names as the program folder's paths hold them: at most 259 bytes.
constexpr uLong kMaxEntryName = 259;
// The largest entry read into memory; an entry's header may claim anything.
constexpr std::size_t kMaxEntryBytes = 32u << 20;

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
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
      unzOpenCurrentFile(zip) != UNZ_OK) {
    Log(LOG_WARNING, "unzOpenCurrentFile failed.zip:%s file:%s", zipPath.c_str(), entry.c_str());
    return false;
  }
  // The declared size only decides what counts as whole: the bytes are read as they come, up to
  // the cap, so a header claiming gigabytes costs nothing.
  bytes.clear();
  std::vector<char> block(kBlock);
  int got = 0;
  while (bytes.size() <= kMaxEntryBytes &&
         (got = unzReadCurrentFile(zip, block.data(), kBlock)) > 0)
    bytes.append(block.data(), static_cast<size_t>(got));
  const int closed = unzCloseCurrentFile(zip);
  if (bytes.size() > kMaxEntryBytes) {
    Log(LOG_WARNING, "ReadEntry refused an entry beyond %u bytes.zip:%s file:%s",
        static_cast<unsigned>(kMaxEntryBytes), zipPath.c_str(), entry.c_str());
    bytes.clear();
    return false;
  }
  if (got < 0 || closed != UNZ_OK || bytes.size() != info.uncompressed_size) {
    Log(LOG_WARNING, "unzReadCurrentFile failed.zip:%s file:%s", zipPath.c_str(), entry.c_str());
    bytes.clear();
    return false;
  }
  return true;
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
  for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
    std::string name;
    unz_file_info64 info{};
    if (!CurrentEntryName(zip, name, &info)) {
      unzClose(zip);
      return 1;
    }
    std::wstring out = target + win32::FromCodePage(CP_ACP, name);
    for (auto& c : out)
      if (c == L'\\') c = L'/';
    if (out.back() == L'/') {
      // Folders come only from folder entries.
      CreateDirectoryW(out.c_str(), nullptr);
      continue;
    }
    // An entry that cannot be opened is a damaged package (4, "wrong cvz file"), not a codec
    // file in use (2): the user would be told the wrong thing.
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
      unzClose(zip);
      return 4;
    }
    HANDLE file = CreateFileW(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      unzCloseCurrentFile(zip);
      unzClose(zip);
      return 2;
    }
    int n;
    while ((n = unzReadCurrentFile(zip, buffer.data(), kBlock)) > 0) {
      DWORD written = 0;
      // A short write (a full disk) leaves a cut codec file: never report that as installed.
      if (!WriteFile(file, buffer.data(), static_cast<DWORD>(n), &written, nullptr) ||
          written != static_cast<DWORD>(n)) {
        CloseHandle(file);
        unzCloseCurrentFile(zip);
        unzClose(zip);
        return 2;
      }
    }
    // A damaged entry shows only at the end (its checksum): it counts as unreadable too.
    if (n < 0 || unzCloseCurrentFile(zip) != UNZ_OK) {
      CloseHandle(file);
      unzClose(zip);
      return 4;
    }
    FILETIME local{}, utc{};
    DosDateTimeToFileTime(static_cast<WORD>(info.dosDate >> 16),
                          static_cast<WORD>(info.dosDate & 0xFFFF), &local);
    LocalFileTimeToFileTime(&local, &utc);
    SetFileTime(file, &utc, &utc, &utc);
    CloseHandle(file);
  }
  unzClose(zip);
  return 0;
}

CSkinZipManager* GetSkinZipManager() {
  static std::unique_ptr<CSkinZipManager> manager = std::make_unique<CSkinZipManager>();
  return manager.get();
}
