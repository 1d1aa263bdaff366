/*
 * Maps Windows module calls onto the dynamic loader. Six Windows system DLL names resolve to
 * SystemModule records whose addresses serve as HMODULEs and whose export tables
 * RegisterSystemExport fills. Any other name becomes lib<stem>.so, or the file name as given,
 * found without regard to case and loaded with dlopen. GetProcAddress and FreeLibrary check
 * whether a handle is one of these records before treating it as a dlopen handle.
 */
#include "win32/Module.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>

#include "win32/Debug.h"
#include "win32/Error.h"
#include "win32/Strings.h"

namespace {

// A system DLL of Windows, standing for the exports this layer registers under its name.
struct SystemModule {
  std::map<std::string, FARPROC> exports;
};

struct SystemModules {
  std::mutex lock;
  std::map<std::wstring, std::unique_ptr<SystemModule>> byName;
};
// Allocated on first use and never freed, so registrations from static initialisers in other files
// find it and it stays valid through exit.
SystemModules& Systems() {
  static auto* systems = new SystemModules;
  return *systems;
}

// The DLLs of Windows itself that the program looks up by name.
const wchar_t* const kSystemNames[] = {L"user32",  L"kernel32", L"gdi32",
                                       L"shell32", L"advapi32", L"dbghelp"};

std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

bool EndsWith(const std::wstring& s, const std::wstring& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A name without folder and ".dll": the system module it stands for, or null.
SystemModule* SystemModuleNamed(const std::wstring& name) {
  // Case and a trailing .dll are ignored, so USER32.DLL becomes user32; the record is created on
  // first request and never removed, keeping its address a stable handle.
  std::wstring stem = Lower(name);
  if (EndsWith(stem, L".dll")) stem.resize(stem.size() - 4);
  bool known = false;
  for (const wchar_t* n : kSystemNames) known = known || stem == n;
  if (!known) return nullptr;
  auto& systems = Systems();
  std::lock_guard<std::mutex> guard(systems.lock);
  auto& module = systems.byName[stem];
  if (!module) module = std::make_unique<SystemModule>();
  return module.get();
}

SystemModule* AsSystemModule(HMODULE module) {
  auto& systems = Systems();
  std::lock_guard<std::mutex> guard(systems.lock);
  for (auto& [name, m] : systems.byName)
    if (reinterpret_cast<HMODULE>(m.get()) == module) return m.get();
  return nullptr;
}

// The entry of `folder` whose name equals `wanted` without regard to case.
std::string FindNoCase(const std::string& folder, const std::string& wanted) {
  // When several entries match in different case, the last read is kept unless an exact match ends
  // the search; no match gives an empty string.
  const std::wstring target = Lower(win32::FromUtf8(wanted));
  std::string found;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      if (Lower(win32::FromUtf8(e->d_name)) == target) {
        found = folder + "/" + e->d_name;
        if (wanted == e->d_name) break;  // an exact match wins
      }
    }
    closedir(dir);
  }
  return found;
}

std::string SelfPath() {
  char buf[PATH_MAX];
  // readlink does not terminate the text, so its returned length builds the string; failure gives
  // an empty path.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

HMODULE MainProgram() {
  static HMODULE self = reinterpret_cast<HMODULE>(dlopen(nullptr, RTLD_LAZY));
  return self;
}

// System modules have no file, so their path is empty and the copy functions fail with
// ERROR_MOD_NOT_FOUND; the main program's link map entry has an empty name, hence SelfPath.
std::string ModulePath(HMODULE module) {
  if (module == nullptr || module == MainProgram()) return SelfPath();
  if (AsSystemModule(module)) return "";
  link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
    return "";
  return map->l_name[0] ? std::string(map->l_name) : SelfPath();
}

// A path that does not fit is cut to size - 1 characters plus a terminator and size is returned: a
// 5-character path with size 4 gives 3 characters and returns 4. A fitting path returns its length
// without the terminator.
template <class Char>
DWORD CopyPath(const std::basic_string<Char>& path, Char* out, DWORD size) {
  if (path.empty() || out == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() >= size) {
    std::memcpy(out, path.data(), (size - 1) * sizeof(Char));
    out[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(out, path.c_str(), (path.size() + 1) * sizeof(Char));
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}

}  // namespace

namespace win32 {

std::wstring ProgramFolder() {
  const std::string self = SelfPath();
  return FromUtf8(self.substr(0, self.rfind('/')));
}

// Foo.dll or a dotless foo becomes libFoo.so or libfoo.so, while other dotted names such as
// bar.so.1 are looked up as given; bare names are searched in the program's folder, /Foo.dll in
// the root.
std::string ResolveModulePath(const std::wstring& name) {
  std::string folder;
  std::wstring file = name;
  const size_t slash = name.rfind(L'/');
  if (slash != std::wstring::npos) {
    if (name[0] != L'/') return "";  // relative folders would depend on the working folder
    folder = ToUtf8(name.substr(0, slash));
    if (folder.empty()) folder = "/";
    file = name.substr(slash + 1);
  } else {
    folder = ToUtf8(ProgramFolder());
  }
  std::wstring lower = Lower(file);
  if (EndsWith(lower, L".dll") || lower.find(L'.') == std::wstring::npos) {
    const std::wstring stem = EndsWith(lower, L".dll") ? file.substr(0, file.size() - 4) : file;
    return FindNoCase(folder, "lib" + ToUtf8(stem) + ".so");
  }
  return FindNoCase(folder, ToUtf8(file));
}

// RTLD_NOLOAD yields a handle only for an already loaded file, and dlclose drops the reference
// that lookup added. An address in the executable returns MainProgram, matching
// GetModuleHandleW(nullptr); if dladdr finds no object, null is returned.
HMODULE ModuleFromAddress(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return nullptr;
  if (void* handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD)) {
    dlclose(handle);  // only looked up: the module stays as loaded as it was
    if (ModulePath(reinterpret_cast<HMODULE>(handle)) != SelfPath())
      return reinterpret_cast<HMODULE>(handle);
  }
  return MainProgram();
}

// Unknown module names are ignored; registering the same export name again replaces the function.
void RegisterSystemExport(const std::wstring& module, const std::string& exportName,
                          FARPROC function) {
  SystemModule* m = SystemModuleNamed(module);
  if (m == nullptr) return;
  auto& systems = Systems();
  std::lock_guard<std::mutex> guard(systems.lock);
  m->exports[exportName] = function;
}

}  // namespace win32

DWORD GetModuleFileNameW(HMODULE module, LPWSTR path, DWORD size) {
  return CopyPath(win32::FromUtf8(ModulePath(module)), path, size);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR path, DWORD size) {
  return CopyPath(win32::ToCodePage(CP_ACP, win32::FromUtf8(ModulePath(module))), path, size);
}

// System names return their record without touching any file; other names are found only if
// already loaded, since RTLD_NOLOAD never loads.
HMODULE GetModuleHandleW(LPCWSTR name) {
  if (name == nullptr) return MainProgram();
  if (SystemModule* system = SystemModuleNamed(name)) return reinterpret_cast<HMODULE>(system);
  const std::string path = win32::ResolveModulePath(name);
  void* handle = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  dlclose(handle);  // a lookup takes no reference
  return reinterpret_cast<HMODULE>(handle);
}

HMODULE LoadLibraryW(LPCWSTR name) {
  if (name == nullptr || *name == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (SystemModule* system = SystemModuleNamed(name)) return reinterpret_cast<HMODULE>(system);
  const std::string path = win32::ResolveModulePath(name);
  // RTLD_NOW reports unresolved symbols here rather than at first call; RTLD_LOCAL keeps the
  // library's symbols out of lookups by libraries loaded later.
  void* handle = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // The loader's reason goes to debug output only when a file was found; an unresolvable name
    // fails with just ERROR_MOD_NOT_FOUND.
    if (!path.empty()) {
      const char* why = dlerror();
      OutputDebugStringA(("LoadLibraryW: " + std::string(why ? why : path) + "\n").c_str());
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (module == nullptr || name == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // System handles see only registered exports, under the lock RegisterSystemExport takes.
  if (SystemModule* system = AsSystemModule(module)) {
    auto& systems = Systems();
    std::lock_guard<std::mutex> guard(systems.lock);
    auto it = system->exports.find(name);
    if (it != system->exports.end()) return it->second;
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* symbol = dlsym(module, name);
  if (symbol == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
  if (module == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // System records and the main program hold no reference here, so freeing them always succeeds.
  if (AsSystemModule(module) || module == MainProgram()) return TRUE;
  return dlclose(module) == 0 ? TRUE : FALSE;
}
