#pragma once
// The desktop-player list import window. Until the import lands it is never made.
#include "duilib/UIBase.h"

class CImportVLSLTipsWnd : public DuiLib::CWindowWnd {
 protected:
  const wchar_t* GetWindowClassName() const override { return L"ImportVLSLTipsWnd"; }
};
