#pragma once
// A filter with one input and one output that transforms on the upstream thread (the decoders
// and the colour space converter). The input pin hands samples and stream events to the filter
// and passes the events on downstream; the output pin answers seeking through the filter and
// connects only once the input has, since its types follow from the input's.
#include "dshow/BaseFilter.h"
#include "dshow/PosPassThru.h"

namespace dshow {

class InlineTransformFilter;

class InlineTransformInput final : public CBaseInputPin {
 public:
  InlineTransformInput(InlineTransformFilter* filter, CCritSec* lock, LPCWSTR objectName);
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT BreakConnect() override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

 private:
  InlineTransformFilter* filter_;
};

class InlineTransformOutput : public CBaseOutputPin {
 public:
  InlineTransformOutput(InlineTransformFilter* filter, CCritSec* lock, LPCWSTR objectName);
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
  HRESULT CheckConnect(IPin* pin) override;

 protected:
  bool InputConnected() const;

 private:
  InlineTransformFilter* filter_;
};

class InlineTransformFilter : public CBaseFilter {
 public:
  // The pin object names tell the filters apart in debug output.
  InlineTransformFilter(LPCWSTR name, REFCLSID clsid, LPCWSTR inputName, LPCWSTR positionName);

  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;
  // Returns once no sample is under way: the graph may let go of the pins right after.
  HRESULT Stop() override;
  CCritSec* ReceiveLock() { return &receive_; }

  CPosPassThru* Position() { return &position_; }
  bool InputConnected() const { return input_.IsConnected(); }
  const CMediaType& InputType() { return input_.CurrentMediaType(); }

  virtual InlineTransformOutput* Output() = 0;
  virtual bool Takes(const CMediaType* mt) const = 0;
  virtual HRESULT Open(const CMediaType& mt) = 0;
  virtual void Close() = 0;
  virtual HRESULT Transform(IMediaSample* sample) = 0;
  // Delivers what the transform still holds at the end of the stream.
  virtual HRESULT Finish() = 0;
  virtual void Flush() = 0;

 protected:
  CCritSec lock_;

 private:
  // Held by the upstream thread while it transforms and delivers.
  CCritSec receive_;
  InlineTransformInput input_;
  CPosPassThru position_;
};

}  // namespace dshow
