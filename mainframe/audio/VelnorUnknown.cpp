/*
 * Implements Unknown's counting and lookup. The non-delegating calls work on the object's own
 * interlocked count, and the outer calls go to the aggregating object when there is one, or else
 * to the non-delegating calls.
 */
#include "VelnorUnknown.h"

namespace velnor {

HRESULT Unknown::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown) {
    *object = static_cast<IUnknown*>(&inner_);
    // The reference is taken on the object's own count, even when it is aggregated.
    NonDelegatingAddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG Unknown::NonDelegatingAddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

ULONG Unknown::NonDelegatingRelease() {
  const LONG left = InterlockedDecrement(&refs_);
  if (left == 0) {
    refs_ = 1;
    delete this;
  }
  return static_cast<ULONG>(left);
}

HRESULT Unknown::OuterQueryInterface(REFIID iid, void** object) {
  return outer_ ? outer_->QueryInterface(iid, object) : NonDelegatingQueryInterface(iid, object);
}

ULONG Unknown::OuterAddRef() { return outer_ ? outer_->AddRef() : NonDelegatingAddRef(); }

ULONG Unknown::OuterRelease() { return outer_ ? outer_->Release() : NonDelegatingRelease(); }

}  // namespace velnor
