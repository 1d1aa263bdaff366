#pragma once
// A reference-holding interface pointer: one reference while it points somewhere.
#include <memory>
#include <utility>

#include "com/Unknown.h"

template <class T>
class CComPtr {
 public:
  CComPtr() = default;
  CComPtr(T* p) : p_(p) {  // NOLINT: adds a reference, like the pointer it stands for
    if (p_ != nullptr) p_->AddRef();
  }
  CComPtr(const CComPtr& other) : CComPtr(other.p_) {}
  CComPtr(CComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ~CComPtr() { Release(); }
  CComPtr& operator=(const CComPtr& other) {
    CComPtr copy(other);
    std::swap(p_, copy.p_);
    return *this;
  }
  CComPtr& operator=(CComPtr&& other) noexcept {
    if (this != std::addressof(other)) {
      Release();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  CComPtr& operator=(T* p) { return *this = CComPtr(p); }

  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  operator T*() const { return p_; }  // NOLINT: passes as the raw pointer
  // For out-parameters: what the pointer held is let go first, so nothing leaks.
  T** operator&() {
    Release();
    return &p_;
  }
  T* get() const { return p_; }

  void Release() {
    if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
  }
  // Takes over a reference the caller already holds.
  void Attach(T* p) {
    Release();
    p_ = p;
  }
  T* Detach() { return std::exchange(p_, nullptr); }
  // The object's interface `iid` (of type Q) into `out`.
  template <class Q>
  HRESULT QueryInterface(REFIID iid, Q** out) const {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (p_ == nullptr) return E_POINTER;
    return p_->QueryInterface(iid, reinterpret_cast<void**>(out));
  }

 private:
  T* p_ = nullptr;
};
