// The entry points of a filter server, over the server's template table.
#include "dshow/ServerEntry.h"

#include <string>

#include "win32/Module.h"

// Module handle of this server, set by DllEntryPoint on process attach or found later by
// ServerModule.
HINSTANCE g_hInst = nullptr;

namespace {

// Returns g_hInst, and when no attach notice has set it, finds the module that holds g_Templates
// and caches it, so registration still gets a file path.
HMODULE ServerModule() {
  if (g_hInst == nullptr) g_hInst = win32::ModuleFromAddress(static_cast<const void*>(g_Templates));
  return g_hInst;
}

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return AMovieGetClassObject(g_Templates, g_cTemplates, clsid, iid, object);
}

extern "C" HRESULT DllCanUnloadNow() { return AMovieCanUnloadNow(); }

BOOL DllEntryPoint(HINSTANCE instance, ULONG reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_hInst = instance;
  // Each template's init hook, where present, is called on every notice and told whether this is
  // the process attach.
  for (int i = 0; i < g_cTemplates; ++i)
    if (g_Templates[i].m_lpfnInit != nullptr)
      g_Templates[i].m_lpfnInit(reason == DLL_PROCESS_ATTACH, g_Templates[i].m_ClsID);
  return TRUE;
}

HRESULT AMovieDllRegisterServer2(BOOL registering) {
  wchar_t path[MAX_PATH * 2] = {};
  // A zero length means the module's file name could not be read, and registration fails with
  // E_FAIL.
  if (GetModuleFileNameW(ServerModule(), path, MAX_PATH * 2) == 0) return E_FAIL;
  return AMovieRegisterTemplates(g_Templates, g_cTemplates, path, registering);
}
