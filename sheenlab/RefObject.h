/*
 * An object starts with no references. Each AutoPtr holding it adds one and releases it when it
 * lets go. The release that brings the count to zero calls OnLastRelease, which deletes the object
 * unless a subclass overrides it.
 */
#pragma once
// Reference-counted GL resources and the smart pointer that holds them.
namespace e {

class GPUImageObject {
 public:
  virtual ~GPUImageObject() = default;
};

class GPUImageRefObject : public GPUImageObject {
 public:
  GPUImageRefObject() = default;
  GPUImageRefObject(const GPUImageRefObject&) = delete;
  GPUImageRefObject& operator=(const GPUImageRefObject&) = delete;

  void AddRef() { ++refs_; }
  void Release() {
    if (--refs_ <= 0) OnLastRelease();
  }
  int RefCount() const { return refs_; }

 protected:
  virtual void OnLastRelease() { delete this; }

 private:
  int refs_ = 0;
};

template <class T>
class AutoPtr {
 public:
  AutoPtr() = default;
  AutoPtr(T* p) : p_(p) {  // NOLINT: held like a raw pointer
    if (p_ != nullptr) p_->AddRef();
  }
  AutoPtr(const AutoPtr& other) : AutoPtr(other.p_) {}
  virtual ~AutoPtr() {
    if (p_ != nullptr) p_->Release();
  }
  AutoPtr& operator=(const AutoPtr& other) {
    if (other.p_ != p_) Reset(other.p_);
    return *this;
  }
  void Reset(T* p = nullptr) {
    // Adding the new reference before releasing the old one keeps Reset(Get()) from dropping the
    // count to zero and freeing the object.
    if (p != nullptr) p->AddRef();
    T* old = p_;
    p_ = p;
    if (old != nullptr) old->Release();
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

}  // namespace e
