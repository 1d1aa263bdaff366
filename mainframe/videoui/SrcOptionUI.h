#pragma once
// The tile options of the media and picture pages. A click does not toggle the option: it only
// reports, and the page decides the selection (plain click or Ctrl-click). A double click
// reports too.
#include "duilib/UIlib.h"

namespace DuiLib {

class CSrcOptionBaseUI : public COptionUI {
 public:
  CSrcOptionBaseUI(const wchar_t* singleClick, const wchar_t* doubleClick)
      : m_singleClick(singleClick), m_doubleClick(doubleClick) {}
  void DoEvent(TEventUI& event) override;

 private:
  const wchar_t* m_singleClick;
  const wchar_t* m_doubleClick;
};

class CMediaSrcOptionUI : public CSrcOptionBaseUI {
 public:
  CMediaSrcOptionUI() : CSrcOptionBaseUI(L"optmediasrc_singlesel", L"optmediasrc_dblclick") {}
  const wchar_t* GetClass() const override { return L"MediaSrcOptionUI"; }
};

class CPictureSrcOptionUI : public CSrcOptionBaseUI {
 public:
  CPictureSrcOptionUI() : CSrcOptionBaseUI(L"optpicsrc_singlesel", L"optpicsrc_dblclick") {}
  const wchar_t* GetClass() const override { return L"PictureSrcOptionUI"; }
};

}  // namespace DuiLib
