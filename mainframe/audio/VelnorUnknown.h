#pragma once
// The aggregation-capable object base of the program's engine-facing objects. An object has a
// non-delegating unknown that owns its count; its outward interface forwards QueryInterface,
// AddRef and Release to the outer unknown, which is the object's own non-delegating unknown
// when it is not aggregated. The count starts at 0: whoever takes the first reference owns it.
#include "com/Unknown.h"
#include "win32/Sync.h"

namespace velnor {

struct NonDelegatingUnknown {
  virtual HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG NonDelegatingAddRef() = 0;
  virtual ULONG NonDelegatingRelease() = 0;
  virtual ~NonDelegatingUnknown() = default;
};

class Unknown : public NonDelegatingUnknown {
 public:
  explicit Unknown(IUnknown* outer) : outer_(outer) {}
  Unknown(const Unknown&) = delete;
  Unknown& operator=(const Unknown&) = delete;

  // IID_IUnknown gives the inner unknown (a real IUnknown whose calls are the non-delegating
  // ones, what an aggregating outer object holds); anything else E_NOINTERFACE.
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
  ULONG NonDelegatingAddRef() override;
  // At zero the object deletes itself (the count is set to 1 first, so that a reference taken
  // and dropped by its destructor cannot delete it twice).
  ULONG NonDelegatingRelease() override;

 protected:
  HRESULT OuterQueryInterface(REFIID iid, void** object);
  ULONG OuterAddRef();
  ULONG OuterRelease();

 private:
  struct Inner final : IUnknown {
    explicit Inner(Unknown& owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
      return owner_.NonDelegatingQueryInterface(iid, object);
    }
    ULONG AddRef() override { return owner_.NonDelegatingAddRef(); }
    ULONG Release() override { return owner_.NonDelegatingRelease(); }
    Unknown& owner_;
  };

  volatile LONG refs_ = 0;
  IUnknown* const outer_;  // null: this object's own non-delegating unknown
  Inner inner_{*this};
};

// An object with one engine interface whose IUnknown slots delegate.
template <class Interface>
class UnknownWith : public Unknown, public Interface {
 public:
  explicit UnknownWith(IUnknown* outer) : Unknown(outer) {}
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return OuterQueryInterface(iid, object);
  }
  ULONG AddRef() override { return OuterAddRef(); }
  ULONG Release() override { return OuterRelease(); }
};

}  // namespace velnor
