#pragma once
#include "dshow/Interfaces.h"

namespace dshow {

// Asks the allocator for `want`; buffers smaller than asked for fail the connection.
inline HRESULT RequestBuffers(IMemAllocator* allocator, const ALLOCATOR_PROPERTIES& want) {
  ALLOCATOR_PROPERTIES asked = want;
  ALLOCATOR_PROPERTIES actual{};
  const HRESULT hr = allocator->SetProperties(&asked, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < want.cbBuffer ? E_FAIL : S_OK;
}

}  // namespace dshow
