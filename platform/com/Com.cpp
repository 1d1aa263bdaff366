// Object creation through process factories or registered in-process servers.
#include "com/Com.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <mutex>
#include <vector>

#include "win32/Error.h"
#include "win32/Module.h"
#include "win32/Registry.h"

namespace {

// Per-thread initialization state shared by CoInitializeEx and CoUninitialize; count is the number
// of outstanding successful initializations, and model matters only while count is above zero.
struct ThreadApartment {
  int count = 0;
  DWORD model = COINIT_APARTMENTTHREADED;
};
thread_local ThreadApartment t_apartment;

// Process-wide class sources guarded by lock: factories is keyed by the braced text of a CLSID,
// and servers holds the handle of each in-process server CoGetClassObject keeps loaded.
struct ClassTable {
  std::mutex lock;
  std::map<std::wstring, LPFNGETCLASSOBJECT> factories;
  std::vector<HMODULE> servers;  // loaded in-process servers, each once
};

ClassTable& Classes() {
  static ClassTable* table = new ClassTable;  // lives as long as the process: servers stay up
  return *table;
}

std::wstring ServerKey(REFCLSID clsid) { return L"CLSID\\" + com::GuidText(clsid); }

// Reads the default value of the class's InprocServer32 key; a missing key, a failed read or a
// non-string value all report REGDB_E_CLASSNOTREG.
HRESULT ServerPath(REFCLSID clsid, std::wstring* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (ServerKey(clsid) + L"\\InprocServer32").c_str(), 0,
                    KEY_READ, &key) != static_cast<LONG>(ERROR_SUCCESS))
    return REGDB_E_CLASSNOTREG;
  wchar_t buffer[MAX_PATH * 2] = {};
  // One wchar_t is held back from the capacity passed in, so the zero-filled buffer stays
  // terminated even when the stored value fills the rest.
  DWORD size = sizeof(buffer) - sizeof(wchar_t);
  DWORD type = 0;
  const LONG rc =
      RegQueryValueExW(key, L"", nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
  RegCloseKey(key);
  if (rc != static_cast<LONG>(ERROR_SUCCESS) || (type != REG_SZ && type != REG_EXPAND_SZ))
    return REGDB_E_CLASSNOTREG;
  *path = buffer;
  return S_OK;
}

HRESULT SetString(HKEY key, LPCWSTR name, const std::wstring& value) {
  // The byte count includes the terminating zero, so a 4-character value is stored as 10 bytes
  // with 2-byte wchar_t, or 20 with 4-byte wchar_t.
  const LONG rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  return rc == static_cast<LONG>(ERROR_SUCCESS) ? S_OK : HRESULT_FROM_WIN32(rc);
}

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Reads exactly `digits` hex characters, most significant first, advancing p past each one; it
// stops with false at the first non-hex character, including the terminating zero. Example: "1aF"
// with 3 digits gives 0x1AF.
bool ReadHex(const wchar_t*& p, int digits, unsigned long long* value) {
  *value = 0;
  for (int i = 0; i < digits; ++i, ++p) {
    const int v = HexValue(*p);
    if (v < 0) return false;
    *value = (*value << 4) | static_cast<unsigned>(v);
  }
  return true;
}

}  // namespace

HRESULT CoInitializeEx(LPVOID, DWORD coInit) {
  ThreadApartment& a = t_apartment;
  // Only the apartment bit counts, so any flags without COINIT_APARTMENTTHREADED are read as the
  // multithreaded model.
  const DWORD model = coInit & COINIT_APARTMENTTHREADED;
  // A mismatch leaves count untouched, so no CoUninitialize is owed: after CoInitialize,
  // CoInitializeEx(nullptr, COINIT_MULTITHREADED) returns RPC_E_CHANGED_MODE with count still 1.
  if (a.count > 0 && a.model != model) return RPC_E_CHANGED_MODE;
  a.model = model;
  return a.count++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  // Calls beyond the initializations are ignored, so count never goes below zero; once it is zero,
  // the next CoInitializeEx may pick either model.
  if (t_apartment.count > 0) --t_apartment.count;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID, REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // Only in-process contexts are served; a request for CLSCTX_LOCAL_SERVER alone reports the class
  // as unregistered.
  if ((context & CLSCTX_INPROC) == 0) return REGDB_E_CLASSNOTREG;
  ClassTable& table = Classes();
  LPFNGETCLASSOBJECT factory = nullptr;
  {
    // The factory pointer is copied under the lock and called after it is released, so a factory
    // may call RegisterClassFactory or CoGetClassObject without blocking on the non-recursive
    // mutex.
    std::lock_guard<std::mutex> hold(table.lock);
    auto it = table.factories.find(com::GuidText(clsid));
    if (it != table.factories.end()) factory = it->second;
  }
  // A factory registered in the process wins over any registry entry for the same class.
  if (factory != nullptr) return factory(clsid, iid, object);

  std::wstring path;
  const HRESULT hr = ServerPath(clsid, &path);
  if (FAILED(hr)) return hr;
  // Only a server named by its absolute path is loaded: no search path, no relative name.
  if (path.empty() || path[0] != L'/') return CO_E_DLLNOTFOUND;
  HMODULE module = LoadLibraryW(path.c_str());
  if (module == nullptr) return CO_E_DLLNOTFOUND;
  auto entry = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  if (entry == nullptr) {
    FreeLibrary(module);
    return CO_E_DLLNOTFOUND;
  }
  {
    std::lock_guard<std::mutex> hold(table.lock);
    bool known = false;
    // When the handle is already in the table, this load is given back with FreeLibrary, so each
    // module has one table entry and one kept load.
    for (HMODULE m : table.servers) known = known || m == module;
    if (known)
      FreeLibrary(module);  // keep one load per server
    else
      table.servers.push_back(module);
  }
  return entry(clsid, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                         LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory,
                                reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  // Guards against a factory that reports success without filling the out-pointer.
  if (factory == nullptr) return E_UNEXPECTED;
  hr = factory->CreateInstance(outer, iid, object);
  // The factory reference is dropped whatever CreateInstance returned; a created object holds its
  // own reference.
  factory->Release();
  return hr;
}

void CoFreeUnusedLibraries() {
  ClassTable& table = Classes();
  std::lock_guard<std::mutex> hold(table.lock);
  // Runs under the table lock, so a load in CoGetClassObject waits until the sweep ends; a server
  // exporting no DllCanUnloadNow stays loaded.
  for (auto it = table.servers.begin(); it != table.servers.end();) {
    auto canUnload = reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(*it, "DllCanUnloadNow"));
    if (canUnload != nullptr && canUnload() == S_OK) {
      FreeLibrary(*it);
      it = table.servers.erase(it);
    } else {
      ++it;
    }
  }
}

// A zero-byte request is raised to one byte, so success always yields a distinct non-null block.
LPVOID CoTaskMemAlloc(SIZE_T bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T bytes) {
  // A zero size keeps a one-byte block rather than passing zero to realloc.
  return std::realloc(block, bytes == 0 ? 1 : bytes);
}

int StringFromGUID2(REFGUID guid, LPWSTR text, int size) {
  const std::wstring s = com::GuidText(guid);
  // The text is 38 characters, so size must be at least 39 to hold the zero; the return counts the
  // zero and is 39.
  if (text == nullptr || size < static_cast<int>(s.size()) + 1) return 0;
  std::wmemcpy(text, s.c_str(), s.size() + 1);
  return static_cast<int>(s.size()) + 1;
}

HRESULT CLSIDFromString(LPCWSTR text, CLSID* clsid) {
  if (text == nullptr || clsid == nullptr) return E_INVALIDARG;
  const wchar_t* p = text;
  unsigned long long v = 0;
  CLSID out{};
  // expect also advances p on a mismatch, but every mismatch returns at once.
  auto expect = [&p](wchar_t c) { return *p++ == c; };
  if (!expect(L'{') || !ReadHex(p, 8, &v)) return E_INVALIDARG;
  out.Data1 = static_cast<DWORD>(v);
  if (!expect(L'-') || !ReadHex(p, 4, &v)) return E_INVALIDARG;
  out.Data2 = static_cast<WORD>(v);
  if (!expect(L'-') || !ReadHex(p, 4, &v)) return E_INVALIDARG;
  out.Data3 = static_cast<WORD>(v);
  if (!expect(L'-')) return E_INVALIDARG;
  // The last eight bytes are two pairs, a dash before the third pair, then six pairs, each pair
  // exactly two hex characters.
  for (int i = 0; i < 8; ++i) {
    if (i == 2 && !expect(L'-')) return E_INVALIDARG;
    if (!ReadHex(p, 2, &v)) return E_INVALIDARG;
    out.Data4[i] = static_cast<BYTE>(v);
  }
  // Any text after the closing brace is rejected, and clsid is written only once the whole text
  // has parsed.
  if (!expect(L'}') || *p != 0) return E_INVALIDARG;
  *clsid = out;
  return S_OK;
}

namespace com {

std::wstring GuidText(REFGUID g) {
  wchar_t buffer[40];
  std::swprintf(buffer, 40, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                g.Data4[6], g.Data4[7]);
  return buffer;
}

void RegisterClassFactory(REFCLSID clsid, LPFNGETCLASSOBJECT factory) {
  ClassTable& table = Classes();
  std::lock_guard<std::mutex> hold(table.lock);
  // A null factory erases the entry; erasing a class that is not there does nothing.
  if (factory == nullptr)
    table.factories.erase(GuidText(clsid));
  else
    table.factories[GuidText(clsid)] = factory;
}

// Writes the class key's default value (the description) first, then the InprocServer32 subkey's
// default value (the path) and ThreadingModel. The first failing step's error is returned, and
// anything written before it is left in place.
HRESULT RegisterInprocServer(REFCLSID clsid, const std::wstring& description,
                             const std::wstring& path, const std::wstring& threadingModel) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, ServerKey(clsid).c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc != static_cast<LONG>(ERROR_SUCCESS)) return HRESULT_FROM_WIN32(rc);
  HRESULT hr = SetString(key, L"", description);
  RegCloseKey(key);
  if (FAILED(hr)) return hr;
  rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, (ServerKey(clsid) + L"\\InprocServer32").c_str(), 0,
                       nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc != static_cast<LONG>(ERROR_SUCCESS)) return HRESULT_FROM_WIN32(rc);
  hr = SetString(key, L"", path);
  if (SUCCEEDED(hr)) hr = SetString(key, L"ThreadingModel", threadingModel);
  RegCloseKey(key);
  return hr;
}

HRESULT UnregisterInprocServer(REFCLSID clsid) {
  const LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, ServerKey(clsid).c_str());
  // A class that is already absent counts as removed, so unregistering twice succeeds.
  if (rc == static_cast<LONG>(ERROR_SUCCESS) || rc == static_cast<LONG>(ERROR_FILE_NOT_FOUND))
    return S_OK;
  return HRESULT_FROM_WIN32(rc);
}

}  // namespace com
