#pragma once
// What the video window tests share: the off-screen host, the packed skin, and a plain toolkit
// window standing for the main window that records every notification it hears.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ShellFunctions.h"
#include "WndVideoPanel.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Ini.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace videouitest {

// Takes a CorvaneBobo.ini setting away again (not merely emptied): the tests after this one in
// the same process read its default.
inline void ForgetAppSetting(const wchar_t* key) {
  WritePrivateProfileStringW(L"CorvaneBobo", key, nullptr,
                             (GetAppDataFolder() + L"/CorvaneBobo.ini").c_str());
}

// Layouts and pictures come from the program's packed skin.
inline void UseProgramSkin() {
  const auto zip = testsupport::ProgramDir() / "skin" / "skin.zip";
  DuiLib::CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
}

class SkinTest : public duitest::HeadlessTest {
 protected:
  void SetUp() override {
    duitest::HeadlessTest::SetUp();
    UseProgramSkin();
  }
  void TearDown() override { duitest::Drain(); }
};

// A 1000 x 700 window at (100, 50) that stands for the main window.
inline duitest::LayoutWindow* OpenMainWindow() {
  auto* main = new duitest::LayoutWindow(L"<Window size=\"1000,700\"><VerticalLayout/></Window>");
  main->Create(nullptr, L"main", WS_POPUP | WS_VISIBLE, 0, 100, 50, 1000, 700);
  return main;
}

// The panel as the my-video manager makes it: a child of the main window at (1, 184) whose
// controls report to the main window; null when it could not be made.
inline std::unique_ptr<CWndVideoPanel> OpenPanel(duitest::LayoutWindow* main,
                                                 IVideoPanelHost* host) {
  auto panel = std::make_unique<CWndVideoPanel>(main, main->GetHWND(), 0, host);
  if (panel->Create(main->GetHWND(), L"放大窗口",
                    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                    WS_EX_TOPMOST | WS_EX_WINDOWEDGE) == nullptr)
    return nullptr;
  SetWindowPos(*panel, nullptr, 1, 184, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return panel;
}

}  // namespace videouitest
