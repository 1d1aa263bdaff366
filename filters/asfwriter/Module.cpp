// The server's entry points: the class factory over one template, and table-driven
// registration into the legacy filter category.
#include "AsfScribe.h"
#include "dshow/ServerEntry.h"

CFactoryTemplate g_Templates[] = {
    {kAsfScribeName, &CLSID_AsfScribe, CAsfScribe::CreateInstance, nullptr, &kAsfScribeSetup}};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

extern "C" {
HRESULT DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
HRESULT DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
}
