#pragma once
// What the video window tests share: the off-screen host, the packed skin, and a plain toolkit
// window standing for the main window that records every notification it hears.
#include <gtest/gtest.h>

#include <string>

#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Strings.h"

namespace videouitest {

class SkinTest : public duitest::HeadlessTest {
 protected:
  void SetUp() override {
    duitest::HeadlessTest::SetUp();
    const auto zip = testsupport::ProgramDir() / "skin" / "skin.zip";
    DuiLib::CPaintManagerUI::SetResourceZip(win32::FromUtf8(zip.string()).c_str(), true);
  }
  void TearDown() override { duitest::Drain(); }
};

// A 1000 x 700 window at (100, 50) that stands for the main window.
inline duitest::LayoutWindow* OpenMainWindow() {
  auto* main = new duitest::LayoutWindow(L"<Window size=\"1000,700\"><VerticalLayout/></Window>");
  main->Create(nullptr, L"main", WS_POPUP | WS_VISIBLE, 0, 100, 50, 1000, 700);
  return main;
}

}  // namespace videouitest
