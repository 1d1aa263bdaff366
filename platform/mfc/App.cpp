// The application object, the framework entry and the command-line parser.
#include "mfc/App.h"

#include <unistd.h>

#include "win32/Module.h"
#include "win32/Strings.h"
#include "win32/Window.h"

namespace {

// Set by the CWinApp constructor; AfxWinMain runs whichever object this is when it is called.
CWinApp* g_app = nullptr;
// The arguments without the program name, filled by AfxWinMain and read by ParseCommandLine.
std::vector<std::wstring> g_args;

std::wstring ProgramName() {
  char buf[4096];
  // readlink writes no terminator, so only the n bytes it returns are used; a failure gives an
  // empty name.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return L"";
  std::string path(buf, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  // Keeps the part after the last slash, so "/opt/app/bin/player" gives "player".
  return win32::FromUtf8(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

// Called once per argument in order. printToArgs_ carries state between calls, so that the names
// after /pt land in their fields.
void CCommandLineInfo::ParseParam(LPCWSTR param, BOOL flag, BOOL last) {
  const CString p(param);
  if (flag) {
    if (p.CompareNoCase(L"pt") == 0) {
      m_nShellCommand = FilePrintTo;
      // Starts counting the up to three names that follow the document.
      printToArgs_ = 0;
    } else if (p.CompareNoCase(L"p") == 0) {
      m_nShellCommand = FilePrint;
    } else if (p.CompareNoCase(L"dde") == 0) {
      m_nShellCommand = FileDDE;
    } else if (p.CompareNoCase(L"Embedding") == 0) {
      m_bRunEmbedded = TRUE;
      m_bShowSplash = FALSE;
    } else if (p.CompareNoCase(L"Automation") == 0) {
      m_bRunAutomated = TRUE;
      m_bShowSplash = FALSE;
    } else if (p.CompareNoCase(L"Register") == 0 || p.CompareNoCase(L"Regserver") == 0) {
      m_nShellCommand = AppRegister;
    } else if (p.CompareNoCase(L"Unregister") == 0 || p.CompareNoCase(L"Unregserver") == 0) {
      m_nShellCommand = AppUnregister;
    } else if (p.Left(23).CompareNoCase(L"RestartByRestartManager") == 0) {
      m_nShellCommand = RestartByRestartManager;
      m_strRestartIdentifier = p.Mid(24);
    }
  } else if (m_nShellCommand == FilePrintTo && !m_strFileName.IsEmpty() && printToArgs_ < 3) {
    // "/pt file printer driver port"
    CString* targets[] = {&m_strPrinterName, &m_strDriverName, &m_strPortName};
    *targets[printToArgs_++] = p;
  } else if (m_strFileName.IsEmpty()) {
    // The first argument that is not a flag is the document.
    m_strFileName = p;
  }
  // On the last argument, a named document turns the default FileNew into FileOpen.
  if (last && m_nShellCommand == FileNew && !m_strFileName.IsEmpty()) m_nShellCommand = FileOpen;
}

CWinApp::CWinApp(LPCWSTR appName) : m_strAppName(appName != nullptr ? appName : L"") {
  // The most recently constructed object becomes the application.
  g_app = this;
}

CWinApp::~CWinApp() {
  // Clears the pointer only if no later object has replaced this one.
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return 0; }

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
  for (size_t i = 0; i < g_args.size(); ++i) {
    const std::wstring& a = g_args[i];
    const BOOL last = i + 1 == g_args.size();
    // "/x" is a flag as on the target platform, but "/dir/file" is an absolute path here.
    const bool flag =
        !a.empty() && (a[0] == L'-' || (a[0] == L'/' && a.find(L'/', 1) == std::wstring::npos));
    if (flag)
      info.ParseParam(a.c_str() + 1, TRUE, last);
    else
      info.ParseParam(a.c_str(), FALSE, last);
  }
}

CWinApp* AfxGetApp() { return g_app; }

const std::vector<std::wstring>& AfxGetArguments() { return g_args; }

// Besides g_args, builds a command line that quotes arguments containing spaces or tabs, so the
// arguments "a b" and "c" give "\"a b\" c".
int AfxWinMain(int argc, char** argv) {
  g_args.clear();
  std::wstring raw;
  for (int i = 1; i < argc; ++i) {
    g_args.push_back(win32::FromUtf8(argv[i]));
    if (!raw.empty()) raw += L' ';
    const bool quote = g_args.back().find_first_of(L" \t") != std::wstring::npos;
    raw += quote ? L"\"" + g_args.back() + L"\"" : g_args.back();
  }
  CWinApp* app = g_app;
  // Without an application object there is nothing to run.
  if (app == nullptr) return -1;
  app->cmdLine_ = raw;
  // Points into cmdLine_, so it stays valid only while cmdLine_ is unchanged.
  app->m_lpCmdLine = app->cmdLine_.GetBuffer();
  app->m_hInstance = GetModuleHandleW(nullptr);
  if (app->m_strAppName.IsEmpty()) app->m_strAppName = ProgramName();
  // A failed InitInstance ends the program with ExitInstance's value and runs no loop.
  if (!app->InitInstance()) return app->ExitInstance();
  // A program that keeps running after InitInstance drives its own loop through its windows.
  MSG msg;
  // GetMessageW returns 0 for WM_QUIT and -1 on error; both end the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  app->ExitInstance();
  // When the loop ends on WM_QUIT, its wParam becomes the program's exit code.
  return static_cast<int>(msg.wParam);
}

void AfxEnableControlContainer() {}

int AfxMessageBox(LPCWSTR text, UINT type, UINT) {
  CWinApp* app = AfxGetApp();
  // The application's name is the caption, or an empty caption when there is no application.
  return MessageBoxW(nullptr, text, app != nullptr ? app->m_strAppName.GetString() : L"", type);
}
