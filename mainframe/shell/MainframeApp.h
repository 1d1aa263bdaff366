#pragma once
// The application object: the whole life of the main program happens in InitInstance.
#include <initializer_list>
#include <memory>
#include <string>

#include "duilib/UIBase.h"
#include "mfc/App.h"
#include "tonwell/Tonwell.h"

// The live-room link, from start-up until the main window's teardown deletes it.
extern FlashIntfServerManager* g_fis;

// Makes the main window object; the program installs it before the framework runs, since the
// main window's code builds on this shell.
using MainFrameFactory = std::unique_ptr<DuiLib::CWindowWnd> (*)();
void SetMainFrameFactory(MainFrameFactory factory);

// Opens <data folder>/log.txt; detail lines only when the program's path contains "debug".
void OpenAppLog();

class CMainframeApp : public CWinApp {
 public:
  CMainframeApp();
  ~CMainframeApp() override;
  // Always FALSE: the framework never runs a loop of its own.
  BOOL InitInstance() override;
  // 1 when start-up failed after taking the single instance, else 0.
  int ExitInstance() override;

 protected:
  // Creates and shows the main window; false when it cannot be made.
  virtual bool CreateMainWindow();

 private:
  // The codec-package install from the command line; the program ends after it.
  void InstallCodecPackage(const std::wstring& package);
  // True when the running instance was restored and this start must end; else *takenOver is the
  // mutex opened again after the old instance was ended (or null).
  bool HandOverToRunningInstance(HANDLE* takenOver);
  // Undoes what start-up changed once it held the single instance.
  void AbandonStart(const std::wstring& lastExitTime, std::initializer_list<HANDLE> mutexes);

  ULONG_PTR m_gdiplusToken = 0;
  std::unique_ptr<DuiLib::CWindowWnd> m_mainWnd;
  bool m_startFailed = false;
};
