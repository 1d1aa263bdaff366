#pragma once
// What a filter server (an in-process COM library of filters) gets from the base classes: it
// defines its template table, and the entry points below serve the table.
//
//   CFactoryTemplate g_Templates[] = {...};
//   int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
//
// A server links the `dshow_server` objects (cvtb_filter_server in CMake), which export
// DllGetClassObject and DllCanUnloadNow; its own DllRegisterServer usually calls
// AMovieDllRegisterServer2, and its DllMain passes on to DllEntryPoint.
#include "dshow/ComBase.h"

extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;
// The server's module, known once DllEntryPoint ran (or found from the table's address).
extern HINSTANCE g_hInst;

#define DLL_PROCESS_DETACH 0u
#define DLL_PROCESS_ATTACH 1u

extern "C" {
HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object);
HRESULT DllCanUnloadNow();
}

// Keeps the module handle and runs the templates' initialisation routines.
BOOL DllEntryPoint(HINSTANCE instance, ULONG reason, LPVOID reserved);
// Enters (or removes) every template's server and its filter in the legacy filter category.
HRESULT AMovieDllRegisterServer2(BOOL registering);
