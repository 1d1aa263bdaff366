// The main program's entry: the framework runs the one application object, whose start-up
// creates the main window.
#include <memory>

#include "MainFrameWnd.h"
#include "MainframeApp.h"
#include "win32/ProgramEnvironment.h"

CMainframeApp theApp;

int main(int argc, char** argv) {
  win32::SetProgramEnvironment();
  SetMainFrameFactory(
      []() -> std::unique_ptr<DuiLib::CWindowWnd> { return std::make_unique<CMainFrameWnd>(); });
  return AfxWinMain(argc, argv);
}
