// The Infinite Pin Tee: one input, and a free output pin always on offer; every connected
// output receives each sample of the input (the same sample, read-only).
#include <memory>
#include <vector>

#include "SystemFilters.h"
#include "dshow/BaseFilter.h"
#include "dshow/PosPassThru.h"

namespace dshow {
namespace {

class InfTee;

// Input pin of the tee. Receive, EndOfStream, EndFlush and NewSegment hold the tee's receive lock
// while they pass the sample or event to every connected output, so Stop can wait for them to
// finish.
class TeeInput final : public CBaseInputPin {
 public:
  TeeInput(InfTee* tee, CCritSec* lock);
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

 private:
  InfTee* tee_;
};

// Output pin of the tee. It offers and accepts only the input's current media type, refuses to
// connect before the input is connected, and once connected has the tee add a fresh output.
class TeeOutput final : public CBaseOutputPin {
 public:
  TeeOutput(InfTee* tee, CCritSec* lock, LPCWSTR name);
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
  HRESULT CompleteConnect(IPin* receivePin) override;

 private:
  InfTee* tee_;
};

class InfTee final : public CBaseFilter {
 public:
  InfTee()
      : CBaseFilter(L"Infinite Pin Tee", nullptr, &lock_, CLSID_InfTee),
        input_(this, &lock_),
        position_(L"tee position", GetOwner(), nullptr, &input_) {
    // The filter starts with a single free output, named "Output1".
    AddOutput();
  }

  int GetPinCount() override {
    CAutoLock hold(&lock_);
    // The input plus every output, for example 3 when two outputs exist.
    return 1 + static_cast<int>(outputs_.size());
  }
  CBasePin* GetPin(int n) override {
    CAutoLock hold(&lock_);
    if (n == 0) return &input_;
    // Index 0 is the input and 1..size are the outputs. With two outputs, n = 2 gives outputs_[1]
    // and n = 3 gives null.
    if (n < 0 || n > static_cast<int>(outputs_.size())) return nullptr;
    return outputs_[static_cast<size_t>(n - 1)].get();
  }

  void AddOutput() {
    CAutoLock hold(&lock_);
    // Names are numbered from the current count, so the third output added is "Output3".
    const std::wstring name = L"Output" + std::to_wstring(outputs_.size() + 1);
    outputs_.push_back(std::make_unique<TeeOutput>(this, &lock_, name.c_str()));
  }

  // Keeps exactly one unconnected output on offer.
  void OnOutputConnected() {
    CAutoLock hold(&lock_);
    // If any output is still free, none is added. A new pin appears only when the last free one
    // has just connected.
    for (const auto& out : outputs_)
      if (!out->IsConnected()) return;
    AddOutput();
  }

  // Returns once no sample is under way: the graph may let go of the outputs right after.
  HRESULT Stop() override {
    const HRESULT hr = CBaseFilter::Stop();
    // Not under the filter's lock, which delivering takes to list the outputs.
    CAutoLock streaming(&receive_);
    // The lock is released on return, so taking it only waits out a streaming call already in
    // progress.
    return hr;
  }
  CCritSec* ReceiveLock() { return &receive_; }

  TeeInput* Input() { return &input_; }
  CPosPassThru* Position() { return &position_; }

  template <class Call>
  HRESULT ForEachConnected(Call call) {
    // The connected outputs are copied under the filter lock and called outside it, so an output
    // that blocks downstream does not hold that lock.
    std::vector<TeeOutput*> targets;
    {
      CAutoLock hold(&lock_);
      for (const auto& out : outputs_)
        if (out->IsConnected()) targets.push_back(out.get());
    }
    HRESULT result = S_OK;
    bool any = false;
    for (TeeOutput* out : targets) {
      const HRESULT hr = call(out);
      any = any || hr == S_OK;
      // Only the first failure is kept. With results S_OK and E_FAIL the call returns S_OK. With
      // S_FALSE and E_FAIL it returns E_FAIL. With only S_FALSE results it returns S_OK.
      if (FAILED(hr) && result == S_OK) result = hr;
    }
    // The input goes on while any branch still takes samples.
    return any || targets.empty() ? S_OK : result;
  }

 private:
  CCritSec lock_;
  CCritSec receive_;  // held by the upstream thread while it delivers
  TeeInput input_;
  CPosPassThru position_;
  // Each pin lives behind its own pointer, so a pin's address stays the same as the vector grows
  // and pointers from GetPin remain valid.
  std::vector<std::unique_ptr<TeeOutput>> outputs_;
};

TeeInput::TeeInput(InfTee* tee, CCritSec* lock)
    : CBaseInputPin(L"tee input", tee, lock, nullptr, L"Input"), tee_(tee) {}

HRESULT TeeInput::CheckMediaType(const CMediaType* mt) {
  // Any type with a major type set is accepted. GUID_NULL is refused.
  return mt->majortype != GUID_NULL ? S_OK : S_FALSE;
}

HRESULT TeeInput::Receive(IMediaSample* sample) {
  // The base check refuses a sample while the pin is flushing or inactive. That check and the
  // delivery both happen under the receive lock.
  CAutoLock streaming(tee_->ReceiveLock());
  const HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  return tee_->ForEachConnected([sample](TeeOutput* out) { return out->Deliver(sample); });
}

HRESULT TeeInput::EndOfStream() {
  CAutoLock streaming(tee_->ReceiveLock());
  const HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  return tee_->ForEachConnected([](TeeOutput* out) { return out->DeliverEndOfStream(); });
}

HRESULT TeeInput::BeginFlush() {
  // The receive lock is not taken here: a Receive blocked downstream may hold it, and the
  // downstream flush is what releases it.
  CBaseInputPin::BeginFlush();
  return tee_->ForEachConnected([](TeeOutput* out) { return out->DeliverBeginFlush(); });
}

HRESULT TeeInput::EndFlush() {
  // This waits for any Receive still in progress before flushing ends and samples are accepted
  // again.
  CAutoLock streaming(tee_->ReceiveLock());
  CBaseInputPin::EndFlush();
  return tee_->ForEachConnected([](TeeOutput* out) { return out->DeliverEndFlush(); });
}

HRESULT TeeInput::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  CAutoLock streaming(tee_->ReceiveLock());
  CBaseInputPin::NewSegment(start, stop, rate);
  return tee_->ForEachConnected(
      [=](TeeOutput* out) { return out->DeliverNewSegment(start, stop, rate); });
}

TeeOutput::TeeOutput(InfTee* tee, CCritSec* lock, LPCWSTR name)
    : CBaseOutputPin(L"tee output", tee, lock, nullptr, name), tee_(tee) {}

HRESULT TeeOutput::NonDelegatingQueryInterface(REFIID iid, void** object) {
  // Every output answers seeking through the one shared position object.
  if (iid == IID_IMediaSeeking || iid == IID_IMediaPosition)
    return tee_->Position()->NonDelegatingQueryInterface(iid, object);
  return CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
}

HRESULT TeeOutput::CheckConnect(IPin* pin) {
  // An output has no type to offer until the input has one.
  if (!tee_->Input()->IsConnected()) return VFW_E_NOT_CONNECTED;
  return CBaseOutputPin::CheckConnect(pin);
}

HRESULT TeeOutput::CheckMediaType(const CMediaType* mt) {
  if (!tee_->Input()->IsConnected()) return S_FALSE;
  // The whole media type must match. Any difference is refused.
  return *mt == tee_->Input()->CurrentMediaType() ? S_OK : S_FALSE;
}

HRESULT TeeOutput::GetMediaType(int position, CMediaType* mt) {
  if (position < 0) return E_INVALIDARG;
  // Only one type is offered, at position 0, and none while the input is unconnected.
  if (position > 0 || !tee_->Input()->IsConnected()) return VFW_S_NO_MORE_ITEMS;
  *mt = tee_->Input()->CurrentMediaType();
  return S_OK;
}

HRESULT TeeOutput::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
  // Samples pass through from the input; this allocator only satisfies the connection.
  ALLOCATOR_PROPERTIES want = *props;
  want.cBuffers = std::max<LONG>(1, want.cBuffers);
  // A request of 0 buffers or 0 bytes is raised to 1 of each.
  want.cbBuffer = std::max<LONG>(1, want.cbBuffer);
  ALLOCATOR_PROPERTIES actual{};
  return allocator->SetProperties(&want, &actual);
}

HRESULT TeeOutput::CompleteConnect(IPin* receivePin) {
  const HRESULT hr = CBaseOutputPin::CompleteConnect(receivePin);
  // A new free output is added only after a connection succeeds.
  if (SUCCEEDED(hr)) tee_->OnOutputConnected();
  return hr;
}

}  // namespace

// Creates the tee and returns the requested interface.
HRESULT CreateInfTee(REFIID iid, void** object) { return CreateObject<InfTee>(iid, object); }

}  // namespace dshow
