#pragma once
// The search box holder. Until the search box lands it creates nothing.
#include "duilib/UIManager.h"

class CSearchBar {
 public:
  void Create(DuiLib::CPaintManagerUI* manager) {}
  void OnMouseDown(POINT screenPoint, DuiLib::CPaintManagerUI* manager) {}
};
