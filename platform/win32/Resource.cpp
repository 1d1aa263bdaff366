/*
 * Keeps a process-wide table of embedded resources, each registered with an address inside its
 * module, an integer id, a string type and its bytes. FindResourceW matches the id and the type
 * ignoring case, then maps each candidate's address to its module. The handle is the table entry
 * itself. LoadResource returns the registered bytes directly and LockResource passes them through,
 * so no copy is made.
 */
#include "win32/Resource.h"

#include <cwctype>
#include <mutex>
#include <string>
#include <vector>

#include "win32/Error.h"
#include "win32/Module.h"

// bytes points at the registrant's memory, and nothing here copies or frees it.
struct HRSRC__ {
  const void* moduleAddress;
  WORD id;
  std::wstring type;
  const unsigned char* bytes;
  size_t size;
};

namespace {

struct Resources {
  std::mutex lock;
  // Entries are never removed, so handles stay valid for the process.
  std::vector<HRSRC__*> entries;
};
Resources& Table() {
  // Allocated once and never deleted, so it stays usable during static destruction.
  static auto* table = new Resources;
  return *table;
}

// The lengths must match too: "RCDATA" equals L"rcdata" but not L"rcdat".
bool SameNoCase(const std::wstring& a, const wchar_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != 0; ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return i == a.size() && b[i] == 0;
}

}  // namespace

namespace win32 {

void RegisterResource(const void* moduleAddress, WORD id, const wchar_t* type,
                      const unsigned char* bytes, size_t size) {
  auto& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  table.entries.push_back(new HRSRC__{moduleAddress, id, type, bytes, size});
}

}  // namespace win32

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  // Only integer names and string types are supported, and anything else reports not found.
  if (name == nullptr || type == nullptr || !IS_INTRESOURCE(name) || IS_INTRESOURCE(type)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // A null module means the main executable.
  const HMODULE wanted = module != nullptr ? module : GetModuleHandleW(nullptr);
  const WORD id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
  // Candidates are copied under the lock, so ModuleFromAddress runs without holding it.
  std::vector<HRSRC__*> candidates;
  {
    auto& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    for (HRSRC__* e : table.entries)
      if (e->id == id && SameNoCase(e->type, type)) candidates.push_back(e);
  }
  // The owning module is looked up only now: at registration the module was still loading.
  for (HRSRC__* e : candidates)
    if (win32::ModuleFromAddress(e->moduleAddress) == wanted) return e;
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

// The size is truncated to DWORD.
DWORD SizeofResource(HMODULE, HRSRC resource) {
  if (resource == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(resource->size);
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  if (resource == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return const_cast<unsigned char*>(resource->bytes);
}

LPVOID LockResource(HGLOBAL loaded) { return loaded; }
