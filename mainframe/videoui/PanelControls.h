/*
 * Looks up an effect-panel control by name and narrows it to one kind through GetInterface. The
 * result is null when the paint manager, the control or that interface is missing.
 */
#pragma once
// Finding the effect panel's controls by name and kind; null when the layout has none.
#include "duilib/UICommonControls.h"
#include "duilib/UIContainer.h"
#include "duilib/UIList.h"
#include "duilib/UIManager.h"

namespace panelui {

template <typename T>
T* Find(DuiLib::CPaintManagerUI* pm, const wchar_t* name, const wchar_t* iface) {
  if (pm == nullptr) return nullptr;
  DuiLib::CControlUI* control = pm->FindControl(name);
  // GetInterface answers null for an interface the control lacks, so the cast only narrows a
  // checked pointer. A slider asked for as Option gives null.
  return control != nullptr ? static_cast<T*>(control->GetInterface(iface)) : nullptr;
}

// No kind check here; the control comes back as its base type.
inline DuiLib::CControlUI* Control(DuiLib::CPaintManagerUI* pm, const wchar_t* name) {
  return pm != nullptr ? pm->FindControl(name) : nullptr;
}
inline DuiLib::COptionUI* Option(DuiLib::CPaintManagerUI* pm, const wchar_t* name) {
  return Find<DuiLib::COptionUI>(pm, name, L"Option");
}
inline DuiLib::CSliderUI* Slider(DuiLib::CPaintManagerUI* pm, const wchar_t* name) {
  return Find<DuiLib::CSliderUI>(pm, name, L"Slider");
}
inline DuiLib::CContainerUI* Container(DuiLib::CPaintManagerUI* pm, const wchar_t* name) {
  return Find<DuiLib::CContainerUI>(pm, name, L"Container");
}
inline DuiLib::CComboUI* Combo(DuiLib::CPaintManagerUI* pm, const wchar_t* name) {
  return Find<DuiLib::CComboUI>(pm, name, L"Combo");
}
inline DuiLib::CRichEditUI* RichEdit(DuiLib::CPaintManagerUI* pm, const wchar_t* name) {
  return Find<DuiLib::CRichEditUI>(pm, name, L"RichEdit");
}

}  // namespace panelui
