#pragma once
// The desktop-player list import window. Until the import lands it is never made.
#include "duilib/UIBase.h"

class CImportVLSLTipsWnd : public DuiLib::CWindowWnd {
 public:
  // 2: the player's list was not found (known at construction); 1 after the run: it was empty.
  int GetState() const { return m_nState; }

 protected:
  // Until the import lands the player's list is never found.
  int m_nState = 2;

  const wchar_t* GetWindowClassName() const override { return L"ImportVLSLTipsWnd"; }
};
