// Parsers and splitters over libavformat: the WAVE parser, the MPEG-I stream splitter and a
// general media splitter. Each takes the byte stream of a file source, opens the file it names,
// and offers one output pin per stream it carries (PCM as PCM, everything else compressed). A
// thread of its own reads packets and delivers them while the filter is paused or running;
// seeking flushes downstream and starts again from the new position.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "BufferRequest.h"
#include "MediaFormats.h"
#include "MediaTimeSeeking.h"
#include "SystemFilters.h"
#include "com/ComPtr.h"
#include "dshow/BaseFilter.h"
#include "win32/Strings.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace dshow {
namespace {

// The ASF reader opens its file itself (no input pin), as the system's reader of ASF files does.
enum class SplitterKind { kWaveParser, kMpeg1Splitter, kMediaSplitter, kAsfReader };

class MediaSplitter;

// This input pin takes a byte stream from a file source. Connecting opens the file the upstream
// filter names; disconnecting closes it. Flush calls are accepted and ignored.
class SplitterInput final : public CBasePin {
 public:
  SplitterInput(MediaSplitter* filter, CCritSec* lock, HRESULT* result);
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT BreakConnect() override;
  HRESULT BeginFlush() override { return S_OK; }
  HRESULT EndFlush() override { return S_OK; }

 private:
  MediaSplitter* splitter_;
};

class SplitterOutput final : public CBaseOutputPin {
 public:
  SplitterOutput(MediaSplitter* filter, CCritSec* lock, LPCWSTR name, int stream,
                 const CMediaType& type, AVRational timeBase);
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
  // Only the major type, subtype and format type are compared; the format block is not.
  HRESULT CheckMediaType(const CMediaType* mt) override {
    return mt->majortype == type_.majortype && mt->subtype == type_.subtype &&
                   mt->formattype == type_.formattype
               ? S_OK
               : S_FALSE;
  }
  HRESULT GetMediaType(int position, CMediaType* mt) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *mt = type_;
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
  // Delivers a packet, split into buffers where it does not fit one (PCM). S_OK to go on.
  HRESULT DeliverPacket(const AVPacket* packet, REFERENCE_TIME segmentStart, bool discontinuity);
  int Stream() const { return stream_; }
  bool done = false;  // downstream wants no more of this run

 private:
  MediaSplitter* splitter_;
  int stream_;
  CMediaType type_;
  AVRational timeBase_;
  // This is the end time of the last delivered sample. It serves as the start time for a packet
  // that has no timestamp.
  REFERENCE_TIME nextTime_ = 0;
};

class MediaSplitter final : public CBaseFilter, public MediaTimeSeeking, public IFileSourceFilter {
 public:
  MediaSplitter(SplitterKind kind, REFCLSID clsid, LPCWSTR name, HRESULT* result)
      : CBaseFilter(name, nullptr, &lock_, clsid, result),
        kind_(kind),
        input_(this, &lock_, result) {}
  // The reading thread is joined before the format context it reads from is closed.
  ~MediaSplitter() override {
    StopThread();
    CloseFile();
  }
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), object);
    // Only the ASF reader, which has no input pin, exposes IFileSourceFilter, so the graph can
    // hand it a file directly.
    if (iid == IID_IFileSourceFilter && kind_ == SplitterKind::kAsfReader)
      return GetInterface(static_cast<IFileSourceFilter*>(this), object);
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
  }

  int GetPinCount() override {
    CAutoLock hold(&lock_);
    return InputPins() + static_cast<int>(outputs_.size());
  }
  CBasePin* GetPin(int n) override {
    CAutoLock hold(&lock_);
    // When there is an input pin, it is pin 0 and the outputs follow it. The ASF reader's outputs
    // start at index 0.
    if (n < InputPins()) return n == 0 ? &input_ : nullptr;
    n -= InputPins();
    if (n >= static_cast<int>(outputs_.size())) return nullptr;
    return outputs_[static_cast<size_t>(n)].get();
  }

  // ---- IFileSourceFilter (the ASF reader)
  HRESULT Load(LPCWSTR file, const AM_MEDIA_TYPE*) override {
    if (file == nullptr) return E_POINTER;
    CloseFile();
    // The path is remembered only once the file opens, so GetCurFile fails after a failed Load.
    const HRESULT hr = OpenPath(win32::ToUtf8(file));
    if (SUCCEEDED(hr)) path_ = file;
    return hr;
  }
  HRESULT GetCurFile(LPOLESTR* file, AM_MEDIA_TYPE* mt) override {
    if (file == nullptr) return E_POINTER;
    *file = nullptr;
    if (path_.empty()) return E_FAIL;
    // The terminator is copied too: a 5-character path takes 6 wide characters. The caller frees
    // the string with CoTaskMemFree, and a requested media type comes back zeroed.
    const size_t bytes = (path_.size() + 1) * sizeof(wchar_t);
    *file = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (*file == nullptr) return E_OUTOFMEMORY;
    std::memcpy(*file, path_.c_str(), bytes);
    if (mt != nullptr) *mt = AM_MEDIA_TYPE{};
    return S_OK;
  }

  bool Accepts(const GUID& subtype) const {
    switch (kind_) {
      case SplitterKind::kWaveParser:
        return subtype == MEDIASUBTYPE_WAVE;
      case SplitterKind::kMpeg1Splitter:
        return subtype == MEDIASUBTYPE_MPEG1Audio || subtype == MEDIASUBTYPE_MPEG1System;
      case SplitterKind::kMediaSplitter:
      case SplitterKind::kAsfReader:
        return true;
    }
    return false;
  }

  // Called when the input pin connects. The upstream filter must expose IFileSourceFilter, and its
  // current file is opened by path rather than read through the pin.
  HRESULT OpenFile(IPin* source) {
    PIN_INFO info{};
    if (FAILED(source->QueryPinInfo(&info)) || info.pFilter == nullptr) return E_FAIL;
    CComPtr<IBaseFilter> upstream;
    // Attach adopts the reference QueryPinInfo added to the filter, so that reference is released
    // when upstream goes out of scope.
    upstream.Attach(info.pFilter);
    CComPtr<IFileSourceFilter> file;
    if (FAILED(upstream.QueryInterface(IID_IFileSourceFilter, &file))) return E_NOINTERFACE;
    LPWSTR path = nullptr;
    if (FAILED(file->GetCurFile(&path, nullptr)) || path == nullptr) return E_FAIL;
    const std::string utf8 = win32::ToUtf8(path);
    CoTaskMemFree(path);
    return OpenPath(utf8);
  }

  HRESULT OpenPath(const std::string& utf8) {
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, utf8.c_str(), nullptr, nullptr) < 0)
      return VFW_E_INVALID_FILE_FORMAT;
    // A failure here closes the half-opened context before returning.
    if (avformat_find_stream_info(context, nullptr) < 0) {
      avformat_close_input(&context);
      return VFW_E_INVALID_FILE_FORMAT;
    }
    CAutoLock hold(&lock_);
    context_ = context;
    int audio = 0, video = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
      const AVStream* s = context->streams[i];
      const bool isAudio = s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
      const bool isVideo = s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
      if (!isAudio && !isVideo) continue;
      // The WAVE parser keeps only its first audio stream and no video.
      if (kind_ == SplitterKind::kWaveParser && (!isAudio || audio > 0)) continue;
      CMediaType type;
      // Streams without a media type (unknown codec kind, missing size, rate or channels) get no
      // pin and do not count towards numbering.
      if (!MediaTypeOfStream(s->codecpar, &type)) continue;
      const int n = isAudio ? ++audio : ++video;
      std::wstring name = isAudio ? L"Audio" : L"Video";
      // The first audio stream is named Audio, the second Audio 2, and video is named the same
      // way.
      if (n > 1) name += L" " + std::to_wstring(n);
      outputs_.push_back(std::make_unique<SplitterOutput>(this, &lock_, name.c_str(),
                                                          static_cast<int>(i), type, s->time_base));
    }
    // A file with no deliverable stream is closed again, which also drops the context set above.
    if (outputs_.empty()) {
      CloseFile();
      return VFW_E_UNSUPPORTED_STREAM;
    }
    duration_ = context->duration > 0 ? context->duration * 10 : 0;  // microseconds to 100 ns
    segmentStart_ = 0;
    return S_OK;
  }

  void CloseFile() {
    CAutoLock hold(&lock_);
    for (auto& out : outputs_) {
      CComPtr<IPin> peer;
      // Both ends are disconnected so the downstream pin does not keep a connection to a retired
      // pin.
      if (SUCCEEDED(out->ConnectedTo(&peer)) && peer != nullptr) {
        peer->Disconnect();
        out->Disconnect();
      }
      // Enumerators may still point at a pin: it lives on until the filter goes.
      retired_.push_back(std::move(out));
    }
    outputs_.clear();
    if (context_ != nullptr) avformat_close_input(&context_);
  }

  HRESULT Pause() override {
    CAutoLock hold(&lock_);
    // The reading thread starts only on the move out of Stopped; pausing from Running leaves it as
    // it is.
    const bool wasStopped = m_State == State_Stopped;
    const HRESULT hr = CBaseFilter::Pause();
    if (SUCCEEDED(hr) && wasStopped) StartThread();
    return hr;
  }

  HRESULT Stop() override {
    CAutoLock hold(&lock_);
    // This is set before the base filter stops, so the reading thread leaves its loop at its next
    // check.
    stop_ = true;
    // Inactive pins decommit their allocators, which wakes a thread waiting for a buffer.
    const HRESULT hr = CBaseFilter::Stop();
    StopThread();
    return hr;
  }

  // ---- IMediaSeeking
  HRESULT GetCapabilities(DWORD* caps) override {
    if (caps == nullptr) return E_POINTER;
    *caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
            AM_SEEKING_CanGetDuration | AM_SEEKING_CanGetStopPos;
    return S_OK;
  }
  HRESULT GetDuration(LONGLONG* d) override {
    if (d == nullptr) return E_POINTER;
    CAutoLock hold(&lock_);
    if (context_ == nullptr) return E_UNEXPECTED;
    *d = duration_;
    return S_OK;
  }
  // The stop position always reads as the whole duration; stop positions passed to SetPositions
  // are ignored.
  HRESULT GetStopPosition(LONGLONG* s) override { return GetDuration(s); }
  HRESULT GetCurrentPosition(LONGLONG* c) override {
    if (c == nullptr) return E_POINTER;
    *c = segmentStart_;
    return S_OK;
  }
  HRESULT ConvertTimeFormat(LONGLONG* target, const GUID*, LONGLONG source, const GUID*) override {
    if (target == nullptr) return E_POINTER;
    *target = source;
    return S_OK;
  }
  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG*, DWORD) override {
    if ((currentFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_NoPositioning) return S_OK;
    if (current == nullptr) return E_POINTER;
    CAutoLock hold(&lock_);
    if (context_ == nullptr) return E_UNEXPECTED;
    // The target is kept between zero and the duration; when the duration is zero, the upper bound
    // is the target itself. For example, a duration of 100 s and a target of 120 s gives 100 s.
    const LONGLONG target = std::clamp<LONGLONG>(*current, 0, duration_ > 0 ? duration_ : *current);
    // With no thread running, the position is only stored, and the next run started by Pause
    // begins there.
    if (!worker_.joinable()) {
      segmentStart_ = target;
      return S_OK;
    }
    // Downstream lets go of every sample, the thread ends, and a new run starts at the target.
    stop_ = true;
    for (auto& out : outputs_)
      if (out->IsConnected()) out->DeliverBeginFlush();
    // The thread is joined between BeginFlush and EndFlush, so no sample from the old run is
    // delivered after EndFlush.
    StopThread();
    for (auto& out : outputs_)
      if (out->IsConnected()) out->DeliverEndFlush();
    segmentStart_ = target;
    StartThread();
    return S_OK;
  }
  const std::vector<std::unique_ptr<SplitterOutput>>& Outputs() const { return outputs_; }

 private:
  void StartThread() {
    // This needs an open file; a call while the thread is already running does nothing.
    if (context_ == nullptr || worker_.joinable()) return;
    stop_ = false;
    worker_ = std::thread([this] { ReadLoop(); });
  }

  void StopThread() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
  }

  void ReadLoop() {
    std::vector<SplitterOutput*> pins;
    for (auto& out : outputs_) {
      // Unconnected pins count as done from the start, so they get no packets and never keep the
      // loop going.
      out->done = !out->IsConnected();
      if (!out->done) pins.push_back(out.get());
    }
    // Reference time is rescaled to AV_TIME_BASE units, which av_seek_frame takes with stream
    // index -1. The backward flag lands on a keyframe at or before the target.
    const int64_t at = av_rescale(segmentStart_, AV_TIME_BASE, kUnitsPerSecond);
    av_seek_frame(context_, -1, at, AVSEEK_FLAG_BACKWARD);
    // Each run opens a segment that starts at the seek target, and DeliverPacket subtracts that
    // same start from every timestamp.
    for (SplitterOutput* pin : pins) pin->DeliverNewSegment(segmentStart_, duration_, 1.0);
    AVPacket* packet = av_packet_alloc();
    bool first = true;
    while (!stop_ && packet != nullptr) {
      // A damaged or truncated file ends like a complete one: what was read plays.
      if (av_read_frame(context_, packet) < 0) break;
      for (SplitterOutput* pin : pins) {
        if (pin->done || pin->Stream() != packet->stream_index) continue;
        // Any result other than S_OK, including S_FALSE from downstream, retires that pin for the
        // rest of the run while the other pins go on.
        if (pin->DeliverPacket(packet, segmentStart_, first) != S_OK) pin->done = true;
      }
      // Only the first packet read in a run is marked as a discontinuity.
      first = false;
      av_packet_unref(packet);
      // Once every connected pin is done, the file is read no further.
      if (std::all_of(pins.begin(), pins.end(), [](SplitterOutput* p) { return p->done; })) break;
    }
    av_packet_free(&packet);
    // A run ended by Stop or a seek sends no end of stream. Otherwise every connected pin gets
    // one, including pins already marked done.
    if (stop_) return;
    for (SplitterOutput* pin : pins) pin->DeliverEndOfStream();
  }

  int InputPins() const { return kind_ == SplitterKind::kAsfReader ? 0 : 1; }

  CCritSec lock_;
  SplitterKind kind_;
  SplitterInput input_;
  std::wstring path_;
  std::vector<std::unique_ptr<SplitterOutput>> outputs_;
  std::vector<std::unique_ptr<SplitterOutput>> retired_;
  AVFormatContext* context_ = nullptr;
  LONGLONG duration_ = 0;
  // This is written under lock_ by seeking and read by GetCurrentPosition and by the reading
  // thread.
  std::atomic<LONGLONG> segmentStart_{0};
  std::thread worker_;
  std::atomic<bool> stop_{false};
};

SplitterInput::SplitterInput(MediaSplitter* filter, CCritSec* lock, HRESULT* result)
    : CBasePin(L"splitter input", filter, lock, result, L"Input", PINDIR_INPUT),
      splitter_(filter) {}

HRESULT SplitterInput::CheckMediaType(const CMediaType* mt) {
  return mt->majortype == MEDIATYPE_Stream && splitter_->Accepts(mt->subtype) ? S_OK : S_FALSE;
}

HRESULT SplitterInput::CompleteConnect(IPin* receivePin) { return splitter_->OpenFile(receivePin); }

HRESULT SplitterInput::BreakConnect() {
  splitter_->CloseFile();
  return S_OK;
}

SplitterOutput::SplitterOutput(MediaSplitter* filter, CCritSec* lock, LPCWSTR name, int stream,
                               const CMediaType& type, AVRational timeBase)
    : CBaseOutputPin(L"splitter output", filter, lock, nullptr, name),
      splitter_(filter),
      stream_(stream),
      type_(type),
      timeBase_(timeBase) {}

HRESULT SplitterOutput::NonDelegatingQueryInterface(REFIID iid, void** object) {
  // Seeking asked of an output pin goes to the filter, so the graph can seek through any rendered
  // stream.
  if (iid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(splitter_), object);
  return CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
}

HRESULT SplitterOutput::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
  ALLOCATOR_PROPERTIES want = *props;
  if (const WAVEFORMATEX* wf = WaveFormatOf(&type_);
      wf != nullptr && type_.subtype == MEDIASUBTYPE_PCM) {
    // A tenth of a second per buffer.
    want.cbBuffer = static_cast<LONG>(wf->nAvgBytesPerSec / 10);
    // The size is rounded down to whole frames and kept at least one frame. At 44100 Hz stereo
    // 16-bit, 176400 / 10 gives 17640 bytes, already a multiple of 4, with at least 8 buffers.
    want.cbBuffer -= want.cbBuffer % std::max<WORD>(1, wf->nBlockAlign);
    want.cbBuffer = std::max<LONG>(want.cbBuffer, wf->nBlockAlign);
    want.cBuffers = std::max<LONG>(want.cBuffers, 8);
  } else if (const BITMAPINFOHEADER* bmi = BitmapHeaderOf(&type_)) {
    // There is room for an uncompressed frame at 4 bytes per pixel: 640 x 480 needs 1228800 bytes,
    // with at least 4 buffers.
    want.cbBuffer = std::max<LONG>(want.cbBuffer, bmi->biWidth * std::abs(bmi->biHeight) * 4);
    want.cBuffers = std::max<LONG>(want.cBuffers, 4);
  } else {
    // Compressed audio and any other type get at least 256 KiB in each of at least 16 buffers.
    want.cbBuffer = std::max<LONG>(want.cbBuffer, 256 * 1024);
    want.cBuffers = std::max<LONG>(want.cBuffers, 16);
  }
  return RequestBuffers(allocator, want);
}

HRESULT SplitterOutput::DeliverPacket(const AVPacket* packet, REFERENCE_TIME segmentStart,
                                      bool discontinuity) {
  const WAVEFORMATEX* pcm = type_.subtype == MEDIASUBTYPE_PCM ? WaveFormatOf(&type_) : nullptr;
  REFERENCE_TIME start = nextTime_;
  if (packet->pts != AV_NOPTS_VALUE)
    start = av_rescale_q(packet->pts, timeBase_, AVRational{1, kUnitsPerSecond}) - segmentStart;
  // An unknown packet duration gives samples whose stop time equals their start time.
  REFERENCE_TIME length = packet->duration > 0 ? av_rescale_q(packet->duration, timeBase_,
                                                              AVRational{1, kUnitsPerSecond})
                                               : 0;
  int offset = 0;
  while (offset < packet->size) {
    IMediaSample* sample = nullptr;
    HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // Each buffer takes as much of the packet as fits. For PCM the piece is cut to whole frames,
    // so no frame straddles two samples.
    int n = std::min<int>(packet->size - offset, sample->GetSize());
    if (pcm != nullptr) n -= n % std::max<WORD>(1, pcm->nBlockAlign);
    if (n <= 0) {
      // A compressed packet larger than a buffer cannot be split: it is dropped.
      sample->Release();
      return S_OK;
    }
    std::copy(packet->data + offset, packet->data + offset + n, data);
    sample->SetActualDataLength(n);
    REFERENCE_TIME s = start, e = start + length;
    if (pcm != nullptr && pcm->nAvgBytesPerSec > 0) {
      // PCM pieces are timed by byte position. At 176400 bytes per second, a piece at offset 17640
      // starts a tenth of a second after the packet, and a 17640-byte piece lasts a tenth of a
      // second.
      s = start + static_cast<REFERENCE_TIME>(offset) * kUnitsPerSecond / pcm->nAvgBytesPerSec;
      e = s + static_cast<REFERENCE_TIME>(n) * kUnitsPerSecond / pcm->nAvgBytesPerSec;
    }
    sample->SetTime(&s, &e);
    // Every PCM sample is a sync point; a compressed sample is one only when its packet is a
    // keyframe.
    sample->SetSyncPoint(pcm != nullptr || (packet->flags & AV_PKT_FLAG_KEY) ? TRUE : FALSE);
    // Only the first piece of a packet carries the discontinuity flag.
    sample->SetDiscontinuity(discontinuity && offset == 0 ? TRUE : FALSE);
    nextTime_ = e;
    hr = Deliver(sample);
    sample->Release();
    // S_FALSE stops the packet just as a failure does, and ReadLoop then marks this pin done.
    if (hr != S_OK) return hr;
    offset += n;
  }
  return S_OK;
}

template <SplitterKind kind>
HRESULT CreateSplitter(REFCLSID clsid, LPCWSTR name, REFIID iid, void** object) {
  HRESULT made = S_OK;
  // made receives the filter constructor's result, and a failure there is returned in place of
  // CreateObject's own result.
  const HRESULT hr = CreateObject<MediaSplitter>(iid, object, kind, clsid, name, &made);
  return FAILED(made) ? made : hr;
}

}  // namespace

HRESULT CreateWaveParser(REFIID iid, void** object) {
  return CreateSplitter<SplitterKind::kWaveParser>(CLSID_WAVEParser, L"Wave Parser", iid, object);
}

HRESULT CreateMpeg1Splitter(REFIID iid, void** object) {
  return CreateSplitter<SplitterKind::kMpeg1Splitter>(CLSID_MPEG1Splitter,
                                                      L"MPEG-I Stream Splitter", iid, object);
}

// The ASF reader uses the media splitter's class id but keeps its own kind: it has no input pin
// and loads files through Load.
HRESULT CreateAsfReader(REFIID iid, void** object) {
  return CreateSplitter<SplitterKind::kAsfReader>(CLSID_MediaSplitter, L"ASF Reader", iid, object);
}

CUnknown* NewMediaSplitter(REFCLSID clsid, LPCWSTR name, HRESULT* result) {
  *result = S_OK;
  // The result is set to success before construction, so it reads as a failure only if
  // construction writes one.
  return new MediaSplitter(SplitterKind::kMediaSplitter, clsid, name, result);
}

HRESULT CreateMediaSplitter(REFIID iid, void** object) {
  return CreateSplitter<SplitterKind::kMediaSplitter>(CLSID_MediaSplitter, L"Media Splitter", iid,
                                                      object);
}

}  // namespace dshow
