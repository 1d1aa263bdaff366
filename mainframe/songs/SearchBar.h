#pragma once
// The search box holder. Until the search box lands it creates nothing.
#include <string>
#include <vector>

#include "duilib/UIManager.h"

class CSearchBar {
 public:
  void Create(DuiLib::CPaintManagerUI* manager) {}
  void OnMouseDown(POINT screenPoint, DuiLib::CPaintManagerUI* manager) {}
  // Empty or showing only its placeholder.
  bool IsQueryEmpty() const { return true; }
  std::wstring GetSearchText() const { return {}; }
  // The service's suggestions for the text typed.
  void ShowTips(const std::vector<std::wstring>& tips) { m_tips = tips; }
  const std::vector<std::wstring>& GetTips() const { return m_tips; }

 private:
  std::vector<std::wstring> m_tips;
};
