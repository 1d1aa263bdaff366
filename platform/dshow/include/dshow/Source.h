#pragma once
// Push sources: a filter of output streams, each with its own thread that fills samples and
// delivers them while the filter is paused or running. The thread stops when the filter stops,
// when FillBuffer reports the end (S_FALSE, then end of stream) or when delivery fails.
#include <atomic>
#include <thread>
#include <vector>

#include "dshow/BaseFilter.h"

class CSourceStream;

class CSource : public CBaseFilter {
 public:
  CSource(LPCWSTR name, LPUNKNOWN outer, CLSID clsid, HRESULT* result = nullptr);
  ~CSource() override;
  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  CCritSec* pStateLock() { return &m_cStateLock; }
  // Streams add themselves when they are made and leave when deleted.
  HRESULT AddPin(CSourceStream* stream);
  HRESULT RemovePin(CSourceStream* stream);

 protected:
  std::vector<CSourceStream*> m_paStreams;
  CCritSec m_cStateLock;
};

class CSourceStream : public CBaseOutputPin {
 public:
  CSourceStream(LPCWSTR objectName, HRESULT* result, CSource* filter, LPCWSTR pinName);
  ~CSourceStream() override;

  virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
  virtual HRESULT OnThreadCreate() { return S_OK; }
  virtual HRESULT OnThreadDestroy() { return S_OK; }
  virtual HRESULT OnThreadStartPlay() { return S_OK; }
  virtual HRESULT DoBufferProcessingLoop();

  HRESULT Active() override;
  HRESULT Inactive() override;
  // By default the pin offers and accepts the one type of GetMediaType(CMediaType*).
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  virtual HRESULT GetMediaType(CMediaType* mt);

  bool ThreadExists() const { return m_thread.joinable(); }
  // True once the filter asked the thread to stop (FillBuffer may poll it while it waits).
  bool StopRequested() const { return m_stop.load(); }

 protected:
  CSource* m_pFilter;

 private:
  void ThreadProc();
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
};
