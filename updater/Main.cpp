// CvtbUpdate: stands in front of the main program; takes no arguments.
#include "UpdaterApp.h"
#include "win32/ProgramEnvironment.h"

int main() {
  // Its windows start the toolkit, which would ask for a session bus.
  win32::SetProgramEnvironment();
  return RunUpdater();
}
