// Length-prefixed strings and variants.
#include "com/OleAuto.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

// The length word sits in front of the text; keep the text aligned for wchar_t.
struct BstrHeader {
  alignas(wchar_t) UINT length;
};

// Steps back one header from the text pointer; it holds only for strings from SysAllocStringLen.
BstrHeader* HeaderOf(BSTR text) { return reinterpret_cast<BstrHeader*>(text) - 1; }

}  // namespace

// Header, length characters and a terminating zero share one block. With null text the characters
// are zeroed, so SysAllocStringLen(nullptr, 3) gives three zeros plus the terminator, with stored
// length 3.
BSTR SysAllocStringLen(LPCOLESTR text, UINT length) {
  auto* header = static_cast<BstrHeader*>(
      std::malloc(sizeof(BstrHeader) + (static_cast<size_t>(length) + 1) * sizeof(OLECHAR)));
  if (header == nullptr) return nullptr;
  header->length = length;
  BSTR out = reinterpret_cast<BSTR>(header + 1);
  if (text != nullptr)
    std::wmemcpy(out, text, length);
  else
    std::wmemset(out, 0, length);
  out[length] = 0;
  return out;
}

BSTR SysAllocString(LPCOLESTR text) {
  if (text == nullptr) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(std::wcslen(text)));
}

void SysFreeString(BSTR text) {
  if (text != nullptr) std::free(HeaderOf(text));
}

// Returns the stored length, not wcslen, so embedded zeros count and a null string has length 0.
UINT SysStringLen(BSTR text) { return text == nullptr ? 0 : HeaderOf(text)->length; }

void VariantInit(VARIANT* value) {
  if (value == nullptr) return;
  std::memset(value, 0, sizeof(*value));
  value->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* value) {
  if (value == nullptr) return E_INVALIDARG;
  // Only BSTR and interface values own anything here; every other type is just reset to VT_EMPTY.
  switch (value->vt) {
    case VT_BSTR:
      SysFreeString(value->bstrVal);
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      if (value->punkVal != nullptr) value->punkVal->Release();
      break;
    default:
      break;
  }
  VariantInit(value);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* target, const VARIANT* source) {
  if (target == nullptr || source == nullptr) return E_INVALIDARG;
  if (target == source) return S_OK;
  // The target's previous contents are released before the shallow copy.
  VariantClear(target);
  *target = *source;
  switch (source->vt) {
    case VT_BSTR:
      // A null source string still becomes an allocated empty string, since
      // SysAllocStringLen(nullptr, 0) returns a block. Only a failed allocation for a non-null
      // source gives E_OUTOFMEMORY, with the target left VT_EMPTY.
      target->bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
      if (source->bstrVal != nullptr && target->bstrVal == nullptr) {
        VariantInit(target);
        return E_OUTOFMEMORY;
      }
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      if (target->punkVal != nullptr) target->punkVal->AddRef();
      break;
    default:
      break;
  }
  return S_OK;
}
