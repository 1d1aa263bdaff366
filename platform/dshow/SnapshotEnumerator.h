#pragma once
// An enumerator over a list copied when it was made, so later changes to the source do not
// move it; `Hand` gives the caller a new reference to the item a value stands for.
#include <algorithm>
#include <utility>
#include <vector>

#include "com/Object.h"

namespace dshow {

template <class Interface, class Item, class Value, Item* (*Hand)(const Value&)>
class SnapshotEnumerator final : public ComObject<Interface> {
 public:
  SnapshotEnumerator(REFIID iid, std::vector<Value> values)
      : ComObject<Interface>(iid), iid_(iid), values_(std::move(values)) {}
  HRESULT Next(ULONG count, Item** items, ULONG* fetched) override {
    if (items == nullptr) return E_POINTER;
    ULONG got = 0;
    while (got < count && next_ < values_.size()) items[got++] = Hand(values_[next_++]);
    if (fetched != nullptr) *fetched = got;
    return got == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    next_ = std::min(values_.size(), next_ + count);
    return next_ < values_.size() ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    next_ = 0;
    return S_OK;
  }
  HRESULT Clone(Interface** copy) override {
    if (copy == nullptr) return E_POINTER;
    auto* c = new SnapshotEnumerator(iid_, values_);
    c->next_ = next_;
    *copy = c;
    return S_OK;
  }

 private:
  IID iid_;
  std::vector<Value> values_;
  size_t next_ = 0;
};

}  // namespace dshow
