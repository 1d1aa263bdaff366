#include "VersadoApp.h"

CVersadoApp::CVersadoApp() = default;

BOOL CVersadoApp::InitInstance() {
  CWinApp::InitInstance();
  return TRUE;
}

namespace {
// Loading the library builds the object and starts it, as the loader does for a library's
// application object.
CVersadoApp theApp;
const BOOL kStarted = theApp.InitInstance();
}  // namespace
