// The stream over a global memory block.
#include "com/Stream.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "win32/Memory.h"

namespace {

bool SameIid(REFIID a, REFIID b) { return a == b; }

// An IStream over an HGLOBAL with its own position; block_ may be replaced when writes or SetSize
// resize it, and it is freed at the last Release only when owns_ is set.
class HGlobalStream final : public IStream {
 public:
  HGlobalStream(HGLOBAL block, bool owns) : block_(block), owns_(owns) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (SameIid(iid, IID_IUnknown) || SameIid(iid, IID_ISequentialStream) ||
        SameIid(iid, IID_IStream)) {
      *object = static_cast<IStream*>(this);
      // The returned pointer carries its own reference, which the caller must Release.
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  HRESULT Read(void* data, ULONG bytes, ULONG* read) override {
    const SIZE_T size = GlobalSize(block_);
    // Reading at or past the end copies nothing. Example: size 10, pos_ 8 and 5 bytes asked gives
    // 2 bytes read and S_FALSE.
    const SIZE_T n = pos_ >= size ? 0 : std::min<SIZE_T>(bytes, size - pos_);
    if (n > 0) {
      std::memcpy(data, static_cast<const char*>(GlobalLock(block_)) + pos_, n);
      GlobalUnlock(block_);
    }
    pos_ += n;
    if (read != nullptr) *read = static_cast<ULONG>(n);
    return n < bytes ? S_FALSE : S_OK;
  }

  HRESULT Write(const void* data, ULONG bytes, ULONG* written) override {
    if (written != nullptr) *written = 0;
    // The block grows to exactly pos_ + bytes, so a write after a seek past the end extends it
    // across the gap.
    if (pos_ + bytes > GlobalSize(block_)) {
      HGLOBAL grown = GlobalReAlloc(block_, pos_ + bytes, GMEM_MOVEABLE);
      if (grown == nullptr) return STG_E_MEDIUMFULL;
      block_ = grown;
    }
    std::memcpy(static_cast<char*>(GlobalLock(block_)) + pos_, data, bytes);
    GlobalUnlock(block_);
    pos_ += bytes;
    if (written != nullptr) *written = bytes;
    return S_OK;
  }

  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    long long base = 0;
    if (origin == STREAM_SEEK_CUR)
      base = static_cast<long long>(pos_);
    else if (origin == STREAM_SEEK_END)
      base = static_cast<long long>(GlobalSize(block_));
    else if (origin != STREAM_SEEK_SET)
      return STG_E_INVALIDFUNCTION;
    const long long next = base + move.QuadPart;
    // Positions past the end are allowed; only a result below zero is refused, and pos_ is then
    // unchanged.
    if (next < 0) return STG_E_INVALIDFUNCTION;
    pos_ = static_cast<SIZE_T>(next);
    if (position != nullptr) position->QuadPart = pos_;
    return S_OK;
  }

  HRESULT SetSize(ULARGE_INTEGER size) override {
    // The block may shrink below pos_; Read then returns nothing until a seek moves back inside.
    HGLOBAL grown = GlobalReAlloc(block_, static_cast<SIZE_T>(size.QuadPart), GMEM_MOVEABLE);
    if (grown == nullptr) return STG_E_MEDIUMFULL;
    block_ = grown;
    return S_OK;
  }

  HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG* stat, DWORD) override {
    if (stat == nullptr) return E_POINTER;
    *stat = STATSTG{nullptr, 2 /* STGTY_STREAM */, {}};
    stat->cbSize.QuadPart = GlobalSize(block_);
    return S_OK;
  }
  HRESULT Clone(IStream**) override { return E_NOTIMPL; }

 private:
  // Private, so the object is destroyed only through its last Release.
  ~HGlobalStream() {
    if (owns_) GlobalFree(block_);
  }
  HGLOBAL block_;
  bool owns_;
  SIZE_T pos_ = 0;
  // Starts at 1 for the reference handed to CreateStreamOnHGlobal's caller; being atomic, it keeps
  // an exact count when AddRef and Release run on several threads.
  std::atomic<ULONG> refs_{1};
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream) {
  if (stream == nullptr) return E_INVALIDARG;
  *stream = nullptr;
  if (block == nullptr) {
    // A null block is replaced by a new empty movable block, which Write grows as data arrives.
    block = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (block == nullptr) return E_OUTOFMEMORY;
  }
  *stream = new HGlobalStream(block, deleteOnRelease != FALSE);
  return S_OK;
}
