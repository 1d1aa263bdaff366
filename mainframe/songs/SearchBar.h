#pragma once
// The search box holder. Until the search box lands it creates nothing.
#include <string>

#include "duilib/UIManager.h"

class CSearchBar {
 public:
  void Create(DuiLib::CPaintManagerUI* manager) {}
  void OnMouseDown(POINT screenPoint, DuiLib::CPaintManagerUI* manager) {}
  // Empty or showing only its placeholder.
  bool IsQueryEmpty() const { return true; }
  std::wstring GetSearchText() const { return {}; }
};
