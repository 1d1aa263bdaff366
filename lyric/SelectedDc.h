#pragma once
// A memory DC with one GDI object selected, put back and released on scope exit.
#include "win32/Gdi.h"

namespace velnor_ui {

class SelectedDc {
 public:
  explicit SelectedDc(HGDIOBJ obj) : dc(CreateCompatibleDC(nullptr)), old(SelectObject(dc, obj)) {}
  ~SelectedDc() {
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  SelectedDc(const SelectedDc&) = delete;
  SelectedDc& operator=(const SelectedDc&) = delete;
  HDC dc;

 private:
  HGDIOBJ old;
};

}  // namespace velnor_ui
