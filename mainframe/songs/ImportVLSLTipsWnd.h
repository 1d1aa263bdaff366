#pragma once
// The desktop-player list import window. Until the import lands it is never made.
#include "duilib/UIBase.h"

class CImportVLSLTipsWnd : public DuiLib::CWindowWnd {
 public:
  // 2: the player's list was not found (known at construction); 1 after the run: it was empty.
  int GetState() const { return m_nState; }

 protected:
  int m_nState = 0;

  const wchar_t* GetWindowClassName() const override { return L"ImportVLSLTipsWnd"; }
};
