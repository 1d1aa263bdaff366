// The process-wide resources of the toolkit: program folder, resource folder and archive.
#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>

#include "RenderInternal.h"
#include "duilib/UIManager.h"
#include "duilib/UIZipEntry.h"
#include "win32/Module.h"
#include "win32/Strings.h"

namespace DuiLib {

namespace {

struct MemoryZip {
  std::string data;
  size_t pos = 0;
};

voidpf MemOpen(voidpf opaque, const void*, int) { return opaque; }
uLong MemRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* m = static_cast<MemoryZip*>(stream);
  const size_t n = std::min<size_t>(size, m->data.size() - std::min(m->pos, m->data.size()));
  std::memcpy(buf, m->data.data() + m->pos, n);
  m->pos += n;
  return static_cast<uLong>(n);
}
uLong MemWrite(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T MemTell(voidpf, voidpf stream) { return static_cast<MemoryZip*>(stream)->pos; }
long MemSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* m = static_cast<MemoryZip*>(stream);
  size_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = m->pos;
  if (origin == ZLIB_FILEFUNC_SEEK_END) base = m->data.size();
  const size_t target = base + static_cast<size_t>(offset);
  if (target > m->data.size()) return -1;
  m->pos = target;
  return 0;
}
int MemClose(voidpf, voidpf) { return 0; }
int MemError(voidpf, voidpf) { return 0; }

// The archive library reads back at most this many bytes of an entry's name, and refuses to
// look for a name that long.
constexpr size_t kMaxEntryName = 256;

// Entry names as the archive library compares them without regard to case: ASCII letters
// folded, and no longer than it reads back.
std::string FoldedEntryName(std::string name) {
  if (name.size() > kMaxEntryName) name.resize(kMaxEntryName);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

// Where each entry of an open archive starts, read once: a search by name would walk the
// central directory for every picture. Of names equal but for case, the first is kept, as a
// search would find it.
class ZipIndex {
 public:
  void Build(unzFile zip) {
    entries_.clear();
    for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
      char name[kMaxEntryName + 1] = {};
      unz64_file_pos pos{};
      if (unzGetCurrentFileInfo64(zip, nullptr, name, sizeof(name) - 1, nullptr, 0, nullptr, 0) !=
              UNZ_OK ||
          unzGetFilePos64(zip, &pos) != UNZ_OK)
        continue;
      entries_.emplace(FoldedEntryName(name), pos);
    }
  }
  // Makes the entry current; false when there is none by that name.
  bool GoTo(unzFile zip, const std::string& name) const {
    if (name.empty() || name.size() >= kMaxEntryName) return false;
    const auto found = entries_.find(FoldedEntryName(name));
    if (found == entries_.end()) return false;
    unz64_file_pos pos = found->second;
    return unzGoToFilePos64(zip, &pos) == UNZ_OK;
  }

 private:
  std::unordered_map<std::string, unz64_file_pos> entries_;
};

struct Resources {
  HINSTANCE instance = nullptr;
  CDuiString resourcePath;
  CDuiString zipPath;
  bool cached = false;
  unzFile openZip = nullptr;  // the cached archive
  ZipIndex index;             // of openZip
  std::unique_ptr<MemoryZip> memory;

  ~Resources() { CloseZip(); }
  void CloseZip() {
    if (openZip != nullptr) unzClose(openZip);
    openZip = nullptr;
  }
  void Keep(unzFile zip) {
    openZip = zip;
    if (openZip != nullptr) index.Build(openZip);
  }
  unzFile OpenMemory() {
    memory->pos = 0;
    zlib_filefunc64_def funcs{};
    funcs.zopen64_file = &MemOpen;
    funcs.zread_file = &MemRead;
    funcs.zwrite_file = &MemWrite;
    funcs.ztell64_file = &MemTell;
    funcs.zseek64_file = &MemSeek;
    funcs.zclose_file = &MemClose;
    funcs.zerror_file = &MemError;
    funcs.opaque = memory.get();
    return unzOpen2_64("memory", &funcs);
  }
  unzFile OpenFile() {
    if (zipPath.IsEmpty()) return nullptr;
    std::wstring path = zipPath;
    if (path.find(L'/') == std::wstring::npos || path[0] != L'/')
      path = std::wstring(CPaintManagerUI::GetInstancePath()) + path;
    return unzOpen64(win32::ToUtf8(path).c_str());
  }
};

Resources& Res() {
  static Resources r;
  return r;
}

std::wstring Normalize(const wchar_t* name) {
  std::wstring n = name != nullptr ? name : L"";
  std::replace(n.begin(), n.end(), L'\\', L'/');
  return n;
}

// Entry names are 8-bit: try UTF-8 and the ANSI code page; letter case is ignored.
bool ReadFromZip(unzFile zip, const std::wstring& name, std::string& bytes,
                 const ZipIndex* index = nullptr) {
  for (const std::string& n : {win32::ToUtf8(name), win32::ToCodePage(CP_ACP, name)}) {
    const bool found =
        index != nullptr ? index->GoTo(zip, n) : unzLocateFile(zip, n.c_str(), 2) == UNZ_OK;
    if (found) return ReadCurrentZipEntry(zip, bytes) == ZipEntryRead::kWhole;
  }
  return false;
}

bool ReadFile(const std::wstring& path, std::string& bytes) {
  std::ifstream in(win32::ToUtf8(path), std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  bytes = out.str();
  return true;
}

}  // namespace

void CPaintManagerUI::SetInstance(HINSTANCE instance) { Res().instance = instance; }

HINSTANCE CPaintManagerUI::GetInstance() { return Res().instance; }

CDuiString CPaintManagerUI::GetInstancePath() { return win32::ProgramFolder() + L"/"; }

void CPaintManagerUI::SetResourcePath(const wchar_t* path) {
  CDuiString p = Normalize(path);
  if (!p.empty() && p.back() != L'/') p += L'/';
  Res().resourcePath = p;
}

const CDuiString& CPaintManagerUI::GetResourcePath() { return Res().resourcePath; }

void CPaintManagerUI::SetResourceZip(const wchar_t* path, bool cachedResourceZip) {
  Resources& r = Res();
  r.CloseZip();
  r.memory.reset();
  r.zipPath = Normalize(path);
  r.cached = cachedResourceZip;
  if (r.cached) r.Keep(r.OpenFile());
}

void CPaintManagerUI::SetResourceZip(const void* data, unsigned int size) {
  Resources& r = Res();
  r.CloseZip();
  r.zipPath = L"[memory]";
  r.memory = std::make_unique<MemoryZip>();
  r.memory->data.assign(static_cast<const char*>(data), size);
  r.cached = true;
  r.Keep(r.OpenMemory());
}

const CDuiString& CPaintManagerUI::GetResourceZip() { return Res().zipPath; }

bool CPaintManagerUI::LoadResource(const wchar_t* name, std::string& bytes) {
  const std::wstring n = Normalize(name);
  if (n.empty()) return false;
  Resources& r = Res();
  if (!r.zipPath.IsEmpty()) {
    if (r.openZip != nullptr) {
      if (ReadFromZip(r.openZip, n, bytes, &r.index)) return true;
    } else {
      unzFile zip = r.OpenFile();
      if (zip != nullptr) {
        const bool ok = ReadFromZip(zip, n, bytes);
        unzClose(zip);
        if (ok) return true;
      }
    }
  }
  if (n[0] != L'/') {
    const std::wstring base =
        r.resourcePath.IsEmpty() ? std::wstring(GetInstancePath()) : std::wstring(r.resourcePath);
    if (ReadFile(base + n, bytes)) return true;
  }
  return ReadFile(n, bytes);
}

}  // namespace DuiLib
