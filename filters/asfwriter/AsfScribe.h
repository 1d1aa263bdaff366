#pragma once
// "Tarn ASF Writer": a sink filter with a video and an audio input that records both into one
// ASF file through the writer engine. Both pins must be connected before it leaves Stopped.
#include <memory>

#include "WriterEngine.h"
#include "dshow/BaseFilter.h"
#include "dshow/PosPassThru.h"

inline constexpr CLSID CLSID_AsfScribe = {
    0xDCB753B5, 0xEABB, 0x4E0E, {0x85, 0x44, 0xE0, 0x18, 0xCD, 0x32, 0xF3, 0x27}};
inline constexpr wchar_t kAsfScribeName[] = L"Tarn ASF Writer";

class CAsfScribe;

// The filter setup record: merit 0x200000, two "Input" pins taking any type.
extern const AMOVIESETUP_FILTER kAsfScribeSetup;

class CXRenderedPin : public CRenderedInputPin {
 public:
  CXRenderedPin(LPCWSTR objectName, CAsfScribe* filter, CCritSec* lock, HRESULT* result,
                LPCWSTR pinName);
  HRESULT Run(REFERENCE_TIME start) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT QueryInternalConnections(IPin** pins, ULONG* count) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT ReceiveCanBlock() override;
  virtual HRESULT DeliverSample(IMediaSample* sample);

  bool AtEndOfStream() const { return m_bAtEndOfStream; }
  bool CompletionSent() const { return m_bCompleteNotified; }
  void MarkCompletionSent() { m_bCompleteNotified = true; }

 protected:
  CCritSec m_ReceiveLock;
  CAsfScribe* m_pScribe;
};

class CVideoInputPin final : public CXRenderedPin {
 public:
  CVideoInputPin(CAsfScribe* filter, CCritSec* lock, HRESULT* result);
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT DeliverSample(IMediaSample* sample) override;
};

class CAudioInputPin final : public CXRenderedPin {
 public:
  CAudioInputPin(CAsfScribe* filter, CCritSec* lock, HRESULT* result);
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT DeliverSample(IMediaSample* sample) override;
};

class CAsfScribe final : public CBaseFilter, public IFileSinkFilter {
 public:
  static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* result);
  CAsfScribe(LPUNKNOWN outer, HRESULT* result);
  ~CAsfScribe() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  const AMOVIESETUP_FILTER* GetSetupData() override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;

  // IFileSinkFilter
  HRESULT SetFileName(LPCWSTR name, const AM_MEDIA_TYPE* mt) override;
  HRESULT GetCurFile(LPWSTR* name, AM_MEDIA_TYPE* mt) override;

  // kind 1: video, 2: audio.
  HRESULT ConnectInput(int kind, const CMediaType& mt);
  void CheckComplete();
  bool IsVideoConnected() const { return m_pVideoPin != nullptr && m_pVideoPin->IsConnected(); }
  bool IsAudioConnected() const { return m_pAudioPin != nullptr && m_pAudioPin->IsConnected(); }
  // The video pin's connection format (null while unconnected).
  const VIDEOINFOHEADER* VideoFormat() const;
  CWriterEngine* Engine() { return m_pEngine.get(); }
  // Guards the pins' end-of-stream and completion flags, which either pin's thread reads.
  CCritSec* CompletionLock() { return &m_CompletionLock; }

 private:
  CCritSec m_Lock;
  CCritSec m_CompletionLock;
  std::unique_ptr<CPosPassThru> m_pPosition;
  std::unique_ptr<CAudioInputPin> m_pAudioPin;
  std::unique_ptr<CVideoInputPin> m_pVideoPin;
  std::unique_ptr<CWriterEngine> m_pEngine;
};
