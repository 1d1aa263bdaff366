#pragma once
// The renderer base: one input pin; each sample waits for its presentation time on the graph's
// clock (or is drawn at once when ShouldDrawSampleNow says so), then DoRenderSample runs on the
// upstream streaming thread. Paused, the first sample is held and completes the transition.
// Stop and flush wake every wait, so no streaming thread stays blocked in a renderer.
#include <condition_variable>
#include <memory>
#include <mutex>

#include "dshow/BaseFilter.h"
#include "dshow/PosPassThru.h"

class CBaseRenderer;

class CRendererInputPin : public CBaseInputPin {
 public:
  CRendererInputPin(CBaseRenderer* renderer, HRESULT* result, LPCWSTR pinName);
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT SetMediaType(const CMediaType* mt) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT BreakConnect() override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  // The streaming checks of the base pin, for the renderer.
  HRESULT CheckStreamingState() { return CheckStreaming(); }

 private:
  CBaseRenderer* renderer_;
};

class CBaseRenderer : public CBaseFilter {
 public:
  CBaseRenderer(REFCLSID clsid, LPCWSTR name, LPUNKNOWN outer, HRESULT* result);
  ~CBaseRenderer() override;
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;
  // VFW_S_STATE_INTERMEDIATE while paused and still waiting for the first sample.
  HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) override;
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;

  // What derived renderers decide.
  virtual HRESULT CheckMediaType(const CMediaType* mt) = 0;
  virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
  virtual void OnReceiveFirstSample(IMediaSample* sample) {}
  virtual HRESULT SetMediaType(const CMediaType* mt) { return S_OK; }
  virtual HRESULT CompleteConnect(IPin* receivePin) { return S_OK; }
  virtual HRESULT BreakConnect() { return S_OK; }
  virtual HRESULT OnStartStreaming() { return S_OK; }
  virtual HRESULT OnStopStreaming() { return S_OK; }
  // S_OK: draw now; S_FALSE: wait for the sample's time on the clock.
  virtual HRESULT ShouldDrawSampleNow(IMediaSample* sample, REFERENCE_TIME* start,
                                      REFERENCE_TIME* stop);
  // Called on the streaming thread at end of stream before EC_COMPLETE; by default waits on
  // the clock until the last sample's end time. False when stopped or flushed meanwhile.
  virtual bool WaitForEndOfStream();

  virtual HRESULT Receive(IMediaSample* sample);
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();

  CRendererInputPin* InputPin();
  CCritSec* InterfaceLock() { return &m_InterfaceLock; }
  // The stream time now (clock minus start), or -1 without a running clock.
  REFERENCE_TIME StreamTimeNow();

 protected:
  // Waits until `streamTime` or until stopped, paused or flushed; true when the time came.
  bool WaitUntil(std::unique_lock<std::mutex>& hold, REFERENCE_TIME streamTime);
  bool ShouldStop() const;
  void SendEndOfStream();

  CCritSec m_InterfaceLock;
  std::mutex m_RendererLock;
  std::condition_variable m_StateChanged;
  std::unique_ptr<CRendererInputPin> m_pInputPin;
  std::unique_ptr<CPosPassThru> m_pPosition;
  bool m_bHaveFirstSample = false;
  bool m_bEOS = false;
  bool m_bEOSDelivered = false;
  bool m_bStreaming = false;
  REFERENCE_TIME m_tLastStop = 0;
};
