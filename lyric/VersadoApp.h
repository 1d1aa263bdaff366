#pragma once
// The library's application object, built when the library loads.
#include "mfc/App.h"

class CVersadoApp : public CWinApp {
 public:
  CVersadoApp();
  BOOL InitInstance() override;
};
