/*
 * Reads a four-part version number from a note in a 64-bit ELF file and hands it out through the
 * Windows file-version calls. GetFileVersionInfoSizeW and GetFileVersionInfoW each turn the
 * caller's name into a path with FilePath and scan that file with ReadVersionNote. The info call
 * packs the parts into a VS_FIXEDFILEINFO placed behind a tag in a Block. VerQueryValueW accepts
 * only a block that starts with that tag, and only the root query.
 */
#include "win32/Version.h"

#include <elf.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "win32/Error.h"
#include "win32/Module.h"
#include "win32/Strings.h"

namespace {

// The note cvtb_version_note() writes: owner "CVTB", type 'VERS', four 32-bit parts.
constexpr char kOwner[] = "CVTB";
constexpr std::uint32_t kType = 0x53524556;  // "VERS"

// The layout written into the caller's buffer; the leading tag is how VerQueryValueW knows that a
// block came from GetFileVersionInfoW.
struct Block {
  char magic[8];
  VS_FIXEDFILEINFO info;
};
constexpr char kMagic[8] = {'C', 'V', 'T', 'B', 'V', 'E', 'R', 0};

// True only when the seek works and every one of `size` bytes is read; a short read counts as
// failure.
bool ReadAt(FILE* f, long offset, void* out, size_t size) {
  return std::fseek(f, offset, SEEK_SET) == 0 && std::fread(out, 1, size, f) == size;
}

// Finds the version note among the file's note sections (64-bit ELF).
bool ReadVersionNote(const std::string& path, std::uint32_t parts[4]) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  bool found = false;
  Elf64_Ehdr eh;
  if (ReadAt(f, 0, &eh, sizeof eh) && std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 &&
      eh.e_ident[EI_CLASS] == ELFCLASS64 && eh.e_shentsize == sizeof(Elf64_Shdr)) {
    for (unsigned i = 0; i < eh.e_shnum && !found; ++i) {
      Elf64_Shdr sh;
      // A section header that cannot be read ends the whole scan, not just this section.
      if (!ReadAt(f, static_cast<long>(eh.e_shoff + i * sizeof sh), &sh, sizeof sh)) break;
      // Sections over 1 MiB are skipped, which bounds the buffer allocated below.
      if (sh.sh_type != SHT_NOTE || sh.sh_size > (1u << 20)) continue;
      std::vector<char> notes(sh.sh_size);
      if (!ReadAt(f, static_cast<long>(sh.sh_offset), notes.data(), notes.size())) continue;
      size_t pos = 0;
      while (pos + sizeof(Elf64_Nhdr) <= notes.size()) {
        Elf64_Nhdr nh;
        std::memcpy(&nh, notes.data() + pos, sizeof nh);
        const size_t name = pos + sizeof nh;
        // Name and descriptor are each padded to 4 bytes. With n_namesz 5 (the owner and its
        // zero), (5+3)&~3 gives 8, so the descriptor starts 12+8 = 20 bytes after pos.
        const size_t desc = name + ((nh.n_namesz + 3) & ~3u);
        const size_t next = desc + ((nh.n_descsz + 3) & ~3u);
        // A note that runs past the section's end stops the scan of this section.
        if (next > notes.size()) break;
        // sizeof kOwner counts the terminating zero, so n_namesz must be 5; a descriptor of 16
        // bytes holds four 32-bit parts.
        if (nh.n_type == kType && nh.n_namesz == sizeof kOwner &&
            std::memcmp(notes.data() + name, kOwner, sizeof kOwner) == 0 && nh.n_descsz == 16) {
          std::memcpy(parts, notes.data() + desc, 16);
          found = true;
          break;
        }
        pos = next;
      }
    }
  }
  std::fclose(f);
  // A file that opens but holds no matching note reports resource-not-found; a failed open has
  // already reported file-not-found.
  if (!found) SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return found;
}

// A program or library as the caller names it ("X.exe", "X.dll") to the file that holds it.
std::string FilePath(LPCWSTR file) {
  const std::string path = win32::ToUtf8(file);
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    return path;
  }
  const std::wstring name = file;
  // Only the ".exe" and ".EXE" spellings are stripped, and the stripped path is returned without
  // checking that it exists.
  if (name.size() > 4 && (name.compare(name.size() - 4, 4, L".exe") == 0 ||
                          name.compare(name.size() - 4, 4, L".EXE") == 0))
    return win32::ToUtf8(name.substr(0, name.size() - 4));
  const std::string module = win32::ResolveModulePath(name);
  return module.empty() ? path : module;
}

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle) {
  // The handle is set to zero even when the call fails.
  if (handle) *handle = 0;
  std::uint32_t parts[4];
  if (file == nullptr || !ReadVersionNote(FilePath(file), parts)) return 0;
  return sizeof(Block);
}

BOOL GetFileVersionInfoW(LPCWSTR file, DWORD, DWORD size, LPVOID data) {
  std::uint32_t parts[4];
  if (file == nullptr || data == nullptr || !ReadVersionNote(FilePath(file), parts)) return FALSE;
  // The size check comes after the file has been read, so a missing note is reported before a
  // small buffer is.
  if (size < sizeof(Block)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  Block block{};
  std::memcpy(block.magic, kMagic, sizeof kMagic);
  VS_FIXEDFILEINFO& v = block.info;
  v.dwSignature = VS_FFI_SIGNATURE;
  v.dwStrucVersion = VS_FFI_STRUCVERSION;
  // Each part keeps only its low 16 bits. Parts 1, 2, 3, 4 give MS 0x00010002 and LS 0x00030004.
  v.dwFileVersionMS = (parts[0] & 0xFFFF) << 16 | (parts[1] & 0xFFFF);
  v.dwFileVersionLS = (parts[2] & 0xFFFF) << 16 | (parts[3] & 0xFFFF);
  v.dwProductVersionMS = v.dwFileVersionMS;
  v.dwProductVersionLS = v.dwFileVersionLS;
  v.dwFileOS = 0x40004;  // VOS_NT_WINDOWS32, as the program's own files say
  v.dwFileType = 1;      // VFT_APP
  std::memcpy(data, &block, sizeof block);
  return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length) {
  if (block == nullptr || subBlock == nullptr || buffer == nullptr ||
      std::memcmp(block, kMagic, sizeof kMagic) != 0 || std::wcscmp(subBlock, L"\\") != 0) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  *buffer = const_cast<VS_FIXEDFILEINFO*>(&static_cast<const Block*>(block)->info);
  if (length) *length = sizeof(VS_FIXEDFILEINFO);
  return TRUE;
}
