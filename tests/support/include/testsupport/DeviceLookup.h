#pragma once
// What a DirectShow host does in tests to reach a filter: a device by its friendly name in a
// category of the device enumerator, and a filter's first pin of one direction.
#include <string>

#include "com/Com.h"
#include "com/ComPtr.h"
#include "dshow/Interfaces.h"

namespace testsupport {

inline CComPtr<IMoniker> FindDevice(REFCLSID category, const std::wstring& name) {
  CComPtr<ICreateDevEnum> devices;
  CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                   reinterpret_cast<void**>(&devices));
  CComPtr<IEnumMoniker> list;
  if (devices == nullptr || devices->CreateClassEnumerator(category, &list, 0) != S_OK)
    return nullptr;
  for (;;) {
    CComPtr<IMoniker> m;
    if (list->Next(1, &m, nullptr) != S_OK) return nullptr;
    CComPtr<IPropertyBag> bag;
    m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
    VARIANT v;
    VariantInit(&v);
    const bool found =
        bag != nullptr && SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && name == v.bstrVal;
    VariantClear(&v);
    if (found) return m;
  }
}

inline CComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION wanted) {
  CComPtr<IEnumPins> pins;
  filter->EnumPins(&pins);
  for (;;) {
    CComPtr<IPin> pin;
    if (pins->Next(1, &pin, nullptr) != S_OK) return nullptr;
    PIN_DIRECTION dir;
    pin->QueryDirection(&dir);
    if (dir == wanted) return pin;
  }
}

}  // namespace testsupport
