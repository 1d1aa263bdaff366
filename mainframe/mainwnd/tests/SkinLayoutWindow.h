#pragma once
// A window that builds one layout of the skin with the program's own controls in it, as the
// program's windows build theirs.
#include <string>
#include <utility>

#include "SongList.h"
#include "WholeVerticalLayout.h"
#include "testsupport/DuiTestSupport.h"

class SkinLayoutWindow : public DuiLib::IDialogBuilderCallback {
 public:
  explicit SkinLayoutWindow(std::wstring layout) : window_(std::move(layout), this) {}
  duitest::LayoutWindow& Window() { return window_; }
  DuiLib::CControlUI* CreateControl(const wchar_t* className) override {
    if (std::wstring(className) == L"SongList") return new DuiLib::CSongList(&window_.pm);
    if (std::wstring(className) == L"WholeVerticalLayout") return new CWholeVerticalLayout();
    return nullptr;
  }

 private:
  duitest::LayoutWindow window_;
};
