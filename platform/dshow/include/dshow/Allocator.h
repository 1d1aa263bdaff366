#pragma once
// Samples and the memory allocator that hands them out: a fixed set of buffers, GetBuffer waits
// for a free one, and a sample returns to the allocator with its last reference. Decommit wakes
// every waiter (they get VFW_E_NOT_COMMITTED), so a streaming thread never waits on a stopped
// graph.
#include <condition_variable>
#include <mutex>
#include <vector>

#include "dshow/ComBase.h"
#include "dshow/MediaType.h"

class CMemAllocator;

class CMediaSample : public IMediaSample {
 public:
  CMediaSample(CMemAllocator* allocator, BYTE* buffer, long size);
  virtual ~CMediaSample();

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetPointer(BYTE** buffer) override;
  long GetSize() override;
  HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
  HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
  HRESULT IsSyncPoint() override;
  HRESULT SetSyncPoint(BOOL sync) override;
  HRESULT IsPreroll() override;
  HRESULT SetPreroll(BOOL preroll) override;
  long GetActualDataLength() override;
  HRESULT SetActualDataLength(long length) override;
  HRESULT GetMediaType(AM_MEDIA_TYPE** mt) override;
  HRESULT SetMediaType(AM_MEDIA_TYPE* mt) override;
  HRESULT IsDiscontinuity() override;
  HRESULT SetDiscontinuity(BOOL discontinuity) override;
  HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) override;
  HRESULT SetMediaTime(LONGLONG* start, LONGLONG* end) override;

  // Clears times, flags and type before the sample is handed out again.
  void ResetProperties();

 private:
  CMemAllocator* allocator_;
  BYTE* buffer_;
  long size_;
  long actual_ = 0;
  std::atomic<ULONG> refs_{0};
  bool hasTime_ = false, hasStop_ = false, hasMediaTime_ = false;
  REFERENCE_TIME start_ = 0, stop_ = 0;
  LONGLONG mediaStart_ = 0, mediaStop_ = 0;
  bool sync_ = false, preroll_ = false, discontinuity_ = false;
  AM_MEDIA_TYPE* type_ = nullptr;
};

class CMemAllocator : public CUnknown, public IMemAllocator {
 public:
  CMemAllocator(LPCWSTR name, LPUNKNOWN outer, HRESULT* result);
  ~CMemAllocator() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) override;
  HRESULT Commit() override;
  HRESULT Decommit() override;
  HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                    DWORD flags) override;
  HRESULT ReleaseBuffer(IMediaSample* sample) override;

 private:
  void FreeIfIdle();  // with the lock held

  std::mutex lock_;
  std::condition_variable freed_;
  ALLOCATOR_PROPERTIES props_{};
  bool committed_ = false;
  bool decommitPending_ = false;
  std::vector<BYTE*> memory_;
  std::vector<CMediaSample*> all_;
  std::vector<CMediaSample*> free_;
};
