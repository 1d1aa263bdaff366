// Samples and the memory allocator.
#include "dshow/Allocator.h"

#include <algorithm>
#include <cstdlib>

// The sample does not own its buffer; the allocator holds the raw memory and frees it.
CMediaSample::CMediaSample(CMemAllocator* allocator, BYTE* buffer, long size)
    : allocator_(allocator), buffer_(buffer), size_(size) {}

CMediaSample::~CMediaSample() { DeleteMediaType(type_); }

HRESULT CMediaSample::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IMediaSample) {
    *object = static_cast<IMediaSample*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef() { return ++refs_; }

// At zero the sample is not deleted but handed back to its allocator's free list.
ULONG CMediaSample::Release() {
  const ULONG n = --refs_;
  if (n == 0) allocator_->ReleaseBuffer(this);
  return n;
}

HRESULT CMediaSample::GetPointer(BYTE** buffer) {
  if (buffer == nullptr) return E_POINTER;
  *buffer = buffer_;
  return S_OK;
}

long CMediaSample::GetSize() { return size_; }

// Without a stop time the end reads as start + 1, so start 100 gives end 101 with
// VFW_S_NO_STOP_TIME.
HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
  if (!hasTime_) return VFW_E_SAMPLE_TIME_NOT_SET;
  if (start != nullptr) *start = start_;
  if (end != nullptr) *end = hasStop_ ? stop_ : start_ + 1;
  return hasStop_ ? S_OK : VFW_S_NO_STOP_TIME;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
  // The end is ignored when no start is given, so a stop time never exists without a start.
  hasTime_ = start != nullptr;
  hasStop_ = hasTime_ && end != nullptr;
  if (hasTime_) start_ = *start;
  if (hasStop_) stop_ = *end;
  return S_OK;
}

HRESULT CMediaSample::IsSyncPoint() { return sync_ ? S_OK : S_FALSE; }
HRESULT CMediaSample::SetSyncPoint(BOOL sync) {
  sync_ = sync != FALSE;
  return S_OK;
}
HRESULT CMediaSample::IsPreroll() { return preroll_ ? S_OK : S_FALSE; }
HRESULT CMediaSample::SetPreroll(BOOL preroll) {
  preroll_ = preroll != FALSE;
  return S_OK;
}
long CMediaSample::GetActualDataLength() { return actual_; }

HRESULT CMediaSample::SetActualDataLength(long length) {
  // The length may range from 0 up to the buffer size.
  if (length < 0 || length > size_) return VFW_E_BUFFER_OVERFLOW;
  actual_ = length;
  return S_OK;
}

// Returns a copy the caller frees; S_FALSE with a null result means the sample carries no type.
HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** mt) {
  if (mt == nullptr) return E_POINTER;
  *mt = nullptr;
  if (type_ == nullptr) return S_FALSE;
  *mt = CreateMediaType(type_);
  return *mt != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE* mt) {
  DeleteMediaType(type_);
  type_ = nullptr;
  if (mt == nullptr) return S_OK;
  type_ = CreateMediaType(mt);
  return type_ != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::IsDiscontinuity() { return discontinuity_ ? S_OK : S_FALSE; }
HRESULT CMediaSample::SetDiscontinuity(BOOL discontinuity) {
  discontinuity_ = discontinuity != FALSE;
  return S_OK;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* end) {
  if (!hasMediaTime_) return VFW_E_MEDIA_TIME_NOT_SET;
  if (start != nullptr) *start = mediaStart_;
  if (end != nullptr) *end = mediaStop_;
  return S_OK;
}

HRESULT CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* end) {
  // Both ends must be given; otherwise the media time counts as not set.
  hasMediaTime_ = start != nullptr && end != nullptr;
  if (hasMediaTime_) {
    mediaStart_ = *start;
    mediaStop_ = *end;
  }
  return S_OK;
}

// Called when a sample is handed out, so a reused sample carries no times, flags, length or type
// from its last use.
void CMediaSample::ResetProperties() {
  hasTime_ = hasStop_ = hasMediaTime_ = false;
  sync_ = preroll_ = discontinuity_ = false;
  actual_ = 0;
  DeleteMediaType(type_);
  type_ = nullptr;
}

CMemAllocator::CMemAllocator(LPCWSTR name, LPUNKNOWN outer, HRESULT* result)
    : CUnknown(name, outer, result) {}

CMemAllocator::~CMemAllocator() {
  std::lock_guard<std::mutex> hold(lock_);
  for (CMediaSample* s : all_) delete s;
  for (BYTE* m : memory_) std::free(m);
}

HRESULT CMemAllocator::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_IMemAllocator) return GetInterface(static_cast<IMemAllocator*>(this), object);
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  // Properties change only while decommitted and with every sample back in the free list.
  if (request == nullptr || actual == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> hold(lock_);
  if (committed_) return VFW_E_ALREADY_COMMITTED;
  if (all_.size() != free_.size()) return VFW_E_BUFFERS_OUTSTANDING;
  // Alignment must be zero or a power of two: 16 passes, while 12 fails because 12 & 11 is 8.
  if (request->cbAlign < 0 || (request->cbAlign > 0 && (request->cbAlign & (request->cbAlign - 1))))
    return VFW_E_BADALIGN;
  // Values are clamped: at least one buffer, alignment at least 1, sizes not negative.
  props_.cBuffers = std::max<LONG>(1, request->cBuffers);
  props_.cbBuffer = std::max<LONG>(0, request->cbBuffer);
  props_.cbAlign = std::max<LONG>(1, request->cbAlign);
  props_.cbPrefix = std::max<LONG>(0, request->cbPrefix);
  *actual = props_;
  return S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
  if (props == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> hold(lock_);
  *props = props_;
  return S_OK;
}

HRESULT CMemAllocator::Commit() {
  std::lock_guard<std::mutex> hold(lock_);
  if (committed_) return S_OK;
  if (props_.cbBuffer <= 0) return VFW_E_SIZENOTSET;
  decommitPending_ = false;
  // Buffers are made only when none exist. A recommit before a pending decommit has freed them
  // keeps the old set, since samples may still be out.
  if (all_.empty()) {
    // The alignment is added to each block so the data can be rounded up. With prefix 0, buffer
    // 100 and align 16, a 116-byte block starting at an address ending in 8 puts the data 8 bytes
    // in, and its 100 bytes still fit.
    const size_t stride = static_cast<size_t>(props_.cbPrefix + props_.cbBuffer + props_.cbAlign);
    for (LONG i = 0; i < props_.cBuffers; ++i) {
      auto* raw = static_cast<BYTE*>(std::calloc(1, stride));
      if (raw == nullptr) return E_OUTOFMEMORY;
      memory_.push_back(raw);
      const auto base = reinterpret_cast<uintptr_t>(raw) + static_cast<uintptr_t>(props_.cbPrefix);
      const auto align = static_cast<uintptr_t>(props_.cbAlign);
      auto* data = reinterpret_cast<BYTE*>((base + align - 1) / align * align);
      all_.push_back(new CMediaSample(this, data, props_.cbBuffer));
      free_.push_back(all_.back());
    }
  }
  committed_ = true;
  return S_OK;
}

// Waiters in GetBuffer are woken so they see the decommit and return VFW_E_NOT_COMMITTED. Memory
// is freed now if every sample is home, else when the last one returns.
HRESULT CMemAllocator::Decommit() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!committed_) return S_OK;
  committed_ = false;
  decommitPending_ = true;
  freed_.notify_all();
  FreeIfIdle();
  return S_OK;
}

// Runs under the lock and frees everything only when a decommit is pending and no sample is out.
void CMemAllocator::FreeIfIdle() {
  if (!decommitPending_ || free_.size() != all_.size()) return;
  for (CMediaSample* s : all_) delete s;
  for (BYTE* m : memory_) std::free(m);
  all_.clear();
  free_.clear();
  memory_.clear();
  decommitPending_ = false;
}

// The time arguments are ignored. Without AM_GBF_NOWAIT the call blocks until a sample is free or
// the allocator is decommitted.
HRESULT CMemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*,
                                 DWORD flags) {
  if (sample == nullptr) return E_POINTER;
  *sample = nullptr;
  CMediaSample* got = nullptr;
  {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      // Rechecked after every wakeup, since a decommit may have happened while waiting.
      if (!committed_) return VFW_E_NOT_COMMITTED;
      if (!free_.empty()) break;
      if (flags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
      freed_.wait(hold);
    }
    got = free_.back();
    free_.pop_back();
    got->ResetProperties();
    // The sample holds the allocator alive while it is out.
    NonDelegatingAddRef();
  }
  // The caller's reference; its final Release returns the sample through ReleaseBuffer.
  got->AddRef();
  *sample = got;
  return S_OK;
}

HRESULT CMemAllocator::ReleaseBuffer(IMediaSample* sample) {
  if (sample == nullptr) return E_POINTER;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Notifying one waiter suffices because exactly one sample became free.
    free_.push_back(static_cast<CMediaSample*>(sample));
    freed_.notify_one();
    FreeIfIdle();
  }
  // Done outside the lock: this may drop the last reference and destroy the allocator, whose
  // destructor takes the same lock.
  NonDelegatingRelease();
  return S_OK;
}
