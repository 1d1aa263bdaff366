#pragma once
// The application object: the whole life of the main program happens in InitInstance.
#include "mfc/App.h"
#include "tonwell/Tonwell.h"

// The live-room link, from start-up until the main window's teardown deletes it.
extern FlashIntfServerManager* g_fis;

// Opens <data folder>/log.txt; detail lines only when the program's path contains "debug".
void OpenAppLog();

class CMainframeApp : public CWinApp {
 public:
  CMainframeApp();
  ~CMainframeApp() override;
  // Always FALSE: the framework never runs a loop of its own.
  BOOL InitInstance() override;

 private:
  // The codec-package install from the command line; the program ends after it.
  void InstallCodecPackage(const std::wstring& package);
  // True when the running instance was restored and this start must end.
  bool HandOverToRunningInstance();

  ULONG_PTR m_gdiplusToken = 0;
};
