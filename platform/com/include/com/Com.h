#pragma once
// Object creation. A class is served either by a factory the process registered (the system
// classes of the stand-in layers) or by an in-process server entered in the registry file under
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32. Servers load only from an absolute path, and
// stay loaded until CoFreeUnusedLibraries finds their DllCanUnloadNow answering S_OK.
#include <string>

#include "com/Unknown.h"
#include "win32/Folders.h"

#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_LOCAL_SERVER 0x4u
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)

#define COINIT_MULTITHREADED 0x0u
#define COINIT_APARTMENTTHREADED 0x2u

// Counted per thread: the first call answers S_OK, later ones S_FALSE, and every answer needs
// one CoUninitialize. A thread that asks for the other threading model than it has gets
// RPC_E_CHANGED_MODE, which needs no CoUninitialize.
HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
void CoUninitialize();

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID reserved, REFIID iid,
                         LPVOID* object);
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                         LPVOID* object);
void CoFreeUnusedLibraries();

LPVOID CoTaskMemAlloc(SIZE_T bytes);
LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T bytes);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with its zero: 39 characters; 0 when `size` is less.
int StringFromGUID2(REFGUID guid, LPWSTR text, int size);
HRESULT CLSIDFromString(LPCWSTR text, CLSID* clsid);

using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
using LPFNCANUNLOADNOW = HRESULT (*)();

namespace com {

// The braced text form of a GUID.
std::wstring GuidText(REFGUID guid);

// Serves a class from this process (no registry entry); a later call for the same class
// replaces the factory, a null factory removes it.
void RegisterClassFactory(REFCLSID clsid, LPFNGETCLASSOBJECT factory);

// The registry entry of an in-process server: InprocServer32 (path) and its ThreadingModel.
HRESULT RegisterInprocServer(REFCLSID clsid, const std::wstring& description,
                             const std::wstring& path, const std::wstring& threadingModel);
HRESULT UnregisterInprocServer(REFCLSID clsid);

}  // namespace com
