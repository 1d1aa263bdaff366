#pragma once
// What every test of a real main window sets first: its data folder, the program's packed
// skin, usage reports sent where no service listens, and message boxes answered unseen.
#include <string>

#include "BoboIni.h"
#include "MessageBox.h"
#include "ShellFunctions.h"
#include "duilib/UIManager.h"
#include "testsupport/Sandbox.h"
#include "win32/Path.h"
#include "win32/Strings.h"

inline void PrepareMainWindow() {
  MakeAppDataFolder();
  const auto zip = testsupport::ProgramDir() / "skin" / "skin.zip";
  DuiLib::CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
  SetAppSetting(L"StatHost", L"http://127.0.0.1:9");
  SetAppSetting(L"LinkCounterHost", L"http://127.0.0.1:9");
  SetMessageBoxResponder(
      [](HWND, const std::wstring&, const std::wstring&, int, const std::wstring&) { return 0; });
}
