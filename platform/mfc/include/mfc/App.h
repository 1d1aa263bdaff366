#pragma once
// The application object and the framework's command-line parser. A program defines one
// static CWinApp-derived object and calls AfxWinMain from main(); the framework then runs
// InitInstance and, when it answers FALSE, ends with ExitInstance's code.
#include <string>
#include <vector>

#include "mfc/String.h"
#include "win32/Types.h"

class CWnd;

class CCommandLineInfo {
 public:
  enum {
    FileNew,
    FileOpen,
    FilePrint,
    FilePrintTo,
    FileDDE,
    AppRegister,
    AppUnregister,
    RestartByRestartManager,
    FileNothing = -1
  };
  virtual ~CCommandLineInfo() = default;
  // Called once per argument, without the leading "-" or "/" of a flag; last is TRUE for the
  // final argument.
  virtual void ParseParam(LPCWSTR param, BOOL flag, BOOL last);

  BOOL m_bShowSplash = TRUE;
  BOOL m_bRunEmbedded = FALSE;
  BOOL m_bRunAutomated = FALSE;
  int m_nShellCommand = FileNew;
  CString m_strFileName;
  CString m_strPrinterName;
  CString m_strDriverName;
  CString m_strPortName;
  CString m_strRestartIdentifier;

 private:
  int printToArgs_ = 0;
};

#define AFX_RESTART_MANAGER_SUPPORT_RESTART 0x01u

class CWinApp {
 public:
  explicit CWinApp(LPCWSTR appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance();
  virtual int ExitInstance();
  // Walks the arguments after the program name through info.ParseParam. Arguments starting
  // with "-" or "/" are flags, except absolute paths ("/" followed by more "/").
  void ParseCommandLine(CCommandLineInfo& info);

  // The raw text after the program name (arguments joined by blanks, quoted when they hold one).
  LPWSTR m_lpCmdLine = nullptr;
  HINSTANCE m_hInstance = nullptr;
  CWnd* m_pMainWnd = nullptr;
  CString m_strAppName;
  DWORD m_dwRestartManagerSupportFlags = 0;

 private:
  friend int AfxWinMain(int argc, char** argv);
  CString cmdLine_;
};

CWinApp* AfxGetApp();
// The framework's entry: keeps the arguments, runs InitInstance, and returns the exit code.
int AfxWinMain(int argc, char** argv);
// The arguments after the program name, as given to AfxWinMain.
const std::vector<std::wstring>& AfxGetArguments();
void AfxEnableControlContainer();
// With a display a modal box, without one the text goes to the error output (default button).
int AfxMessageBox(LPCWSTR text, UINT type = 0, UINT helpId = 0);
