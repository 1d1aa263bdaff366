#pragma once
// What every test of a real main window sets first: a first start's data, documents and
// temporary folders, the program's packed skin, usage reports sent where no service listens, and
// message boxes answered unseen.
#include <filesystem>
#include <string>

#include "BoboIni.h"
#include "MessageBox.h"
#include "MgrEffectPanel.h"
#include "ShellFunctions.h"
#include "duilib/UIManager.h"
#include "testsupport/Sandbox.h"
#include "utility/Files.h"
#include "win32/Path.h"
#include "win32/Strings.h"

// The tests of one process share the data folder: each window starts from a first start's, so
// an earlier test's songs, camera format or settings never answer for this one's.
inline void FreshAppDataFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(win32::ToPath(GetAppDataFolder()), ignored);
  MakeAppDataFolder();
}

// The documents and temporary folders too: an earlier test's lyrics, recordings and partial
// downloads are not this one's.
inline void FreshProgramFolders() {
  FreshAppDataFolder();
  std::error_code ignored;
  for (const std::wstring& folder : {GetDocumentsFolder(), GetTempDir()})
    if (!folder.empty()) std::filesystem::remove_all(win32::ToPath(folder), ignored);
}

inline void PrepareMainWindow() {
  FreshProgramFolders();
  const auto zip = testsupport::ProgramDir() / "skin" / "skin.zip";
  DuiLib::CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
  SetAppSetting(L"StatHost", L"http://127.0.0.1:9");
  SetAppSetting(L"LinkCounterHost", L"http://127.0.0.1:9");
  SetMessageBoxResponder(
      [](HWND, const std::wstring&, const std::wstring&, int, const std::wstring&) { return 0; });
}

// The beauty presets and masks of the built program, which the program reads from its own folder;
// with false, none again (the tests' own folder holds none).
inline void UseShippedEffects(bool use = true) {
  SetProgramFolderForTests(use ? win32::FromPath(testsupport::ProgramDir()) : L"");
}
