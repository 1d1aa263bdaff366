/*
 * Answers the capture pin-category property for a pin's IKsPropertySet Get and QuerySupported
 * calls, rejecting any other property set or id first.
 */
#pragma once
// The pin-category property every capture pin of the layer answers (AMPROPSETID_Pin,
// AMPROPERTY_PIN_CATEGORY = PIN_CATEGORY_CAPTURE).
#include "dshow/Interfaces.h"

namespace dshow {

inline HRESULT GetCapturePinCategory(REFGUID set, DWORD id, LPVOID data, DWORD length,
                                     DWORD* returned) {
  if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
  if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
  // Data null with a size pointer is a size query: it reports sizeof(GUID) and succeeds, so a
  // caller can size its buffer first.
  if (data == nullptr && returned == nullptr) return E_POINTER;
  if (returned != nullptr) *returned = sizeof(GUID);
  if (data == nullptr) return S_OK;
  if (length < sizeof(GUID)) return E_UNEXPECTED;
  *static_cast<GUID*>(data) = PIN_CATEGORY_CAPTURE;
  return S_OK;
}

inline HRESULT QueryCapturePinCategory(REFGUID set, DWORD id, DWORD* support) {
  if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
  if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
  if (support != nullptr) *support = KSPROPERTY_SUPPORT_GET;
  return S_OK;
}

}  // namespace dshow
