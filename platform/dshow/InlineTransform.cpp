/*
 * Base filter and pin pair for a one-in, one-out transform that works on samples as they arrive.
 * The input pin hands each accepted sample to the filter's Transform under the filter's receive
 * lock. It passes end of stream, flush and new segment on to the output only when the output is
 * connected. Open runs when the input connects and Close when it disconnects, so these bracket all
 * transforming. Seeking asked of the output is answered through the position object built on the
 * input. Stop waits on the receive lock before it returns.
 */
#include "InlineTransform.h"

namespace dshow {

InlineTransformInput::InlineTransformInput(InlineTransformFilter* filter, CCritSec* lock,
                                           LPCWSTR objectName)
    : CBaseInputPin(objectName, filter, lock, nullptr, L"In"), filter_(filter) {}

HRESULT InlineTransformInput::CheckMediaType(const CMediaType* mt) {
  // Which types are accepted is up to the filter.
  return filter_->Takes(mt) ? S_OK : S_FALSE;
}

// m_mt holds the agreed type at this point. If Open fails, the connection fails.
HRESULT InlineTransformInput::CompleteConnect(IPin*) { return filter_->Open(m_mt); }

HRESULT InlineTransformInput::BreakConnect() {
  // Close runs before the base pin drops the connection.
  filter_->Close();
  return CBaseInputPin::BreakConnect();
}

HRESULT InlineTransformInput::Receive(IMediaSample* sample) {
  CAutoLock streaming(filter_->ReceiveLock());
  const HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  // Transform's result goes back upstream as the result of Receive.
  return filter_->Transform(sample);
}

HRESULT InlineTransformInput::EndOfStream() {
  CAutoLock streaming(filter_->ReceiveLock());
  const HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  // Finish runs before end of stream is passed downstream.
  filter_->Finish();
  CBaseOutputPin* out = filter_->Output();
  return out->IsConnected() ? out->DeliverEndOfStream() : S_OK;
}

HRESULT InlineTransformInput::BeginFlush() {
  // Taken without the receive lock, so it is not held up by a Receive blocked downstream.
  CBaseInputPin::BeginFlush();
  CBaseOutputPin* out = filter_->Output();
  return out->IsConnected() ? out->DeliverBeginFlush() : S_OK;
}

HRESULT InlineTransformInput::EndFlush() {
  CAutoLock streaming(filter_->ReceiveLock());
  // This runs after any Receive in progress and before the base pin accepts samples again.
  filter_->Flush();
  CBaseInputPin::EndFlush();
  CBaseOutputPin* out = filter_->Output();
  return out->IsConnected() ? out->DeliverEndFlush() : S_OK;
}

HRESULT InlineTransformInput::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  CAutoLock streaming(filter_->ReceiveLock());
  CBaseInputPin::NewSegment(start, stop, rate);
  CBaseOutputPin* out = filter_->Output();
  // If the output is unconnected, the event is dropped and S_OK is returned.
  return out->IsConnected() ? out->DeliverNewSegment(start, stop, rate) : S_OK;
}

InlineTransformOutput::InlineTransformOutput(InlineTransformFilter* filter, CCritSec* lock,
                                             LPCWSTR objectName)
    : CBaseOutputPin(objectName, filter, lock, nullptr, L"Out"), filter_(filter) {}

HRESULT InlineTransformOutput::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_IMediaSeeking || iid == IID_IMediaPosition)
    return filter_->Position()->NonDelegatingQueryInterface(iid, object);
  return CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
}

HRESULT InlineTransformOutput::CheckConnect(IPin* pin) {
  // The output cannot connect before the input does.
  if (!filter_->InputConnected()) return VFW_E_NOT_CONNECTED;
  return CBaseOutputPin::CheckConnect(pin);
}

bool InlineTransformOutput::InputConnected() const { return filter_->InputConnected(); }

InlineTransformFilter::InlineTransformFilter(LPCWSTR name, REFCLSID clsid, LPCWSTR inputName,
                                             LPCWSTR positionName)
    : CBaseFilter(name, nullptr, &lock_, clsid),
      input_(this, &lock_, inputName),
      // Aggregated: its references are the filter's, as the member cannot delete itself.
      position_(positionName, GetOwner(), nullptr, &input_) {}

HRESULT InlineTransformFilter::Stop() {
  // Inactive pins refuse new samples and wake a wait for a buffer; one still being
  // transformed ends before the output's peer and allocator can be released.
  const HRESULT hr = CBaseFilter::Stop();
  CAutoLock streaming(&receive_);
  return hr;
}

CBasePin* InlineTransformFilter::GetPin(int n) {
  if (n == 0) return &input_;
  // Pin 1 is the output. Any other index gives null.
  if (n == 1) return Output();
  return nullptr;
}

}  // namespace dshow
