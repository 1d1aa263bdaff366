/*
 * Records into an MP4 file through one DirectShow graph. StartRecordVideo finds the camera by name
 * and an audio input device, adds both to the graph with a video and an audio receiver, and lets
 * the capture graph builder connect each capture pin to its receiver. Both receivers hold the same
 * CMp4Encoder: their CheckMediaType initialises it as the pins connect, and their DoRenderSample
 * feeds it sample by sample. StopRecordVideo stops the graph, takes the filters out and deletes
 * the encoder, and most failures in StartRecordVideo run it before returning their code.
 */
#include "StreamRecorder.h"

#include "GraphUtils.h"
#include "Mp4Encoder.h"
#include "com/ComPtr.h"
#include "tools/Tools.h"
#include "utility/Devices.h"
#include "win32/Error.h"

namespace {

// Class id of the video receiver; the audio receiver takes kAudioReceiverClsid from the header.
constexpr CLSID kVideoReceiverClsid = {
    0x0004539A, 0xDB61, 0x4309, {0xAF, 0xA1, 0x35, 0x78, 0xE9, 0x00, 0x00, 0x33}};
// Friendly name the camera is looked up by in the video input category.
constexpr wchar_t kVirtualCameraName[] = L"Corvane Tembra";
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr REFERENCE_TIME kFramePeriod = 666666;  // 15 frames per second
constexpr long kAudioBufferBytes = 8192;         // one AAC block of 44100 Hz stereo

// Binds the moniker (released either way) to a filter.
IBaseFilter* BindFilter(IMoniker* moniker) {
  // Reset after a failed bind so that a failure always yields null; the moniker is released on
  // both paths, so callers must not release it again.
  IBaseFilter* filter = nullptr;
  if (FAILED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&filter))))
    filter = nullptr;
  moniker->Release();
  return filter;
}

// Rewrites the camera's default output format to kWidth x kHeight at kFramePeriod and sets it. It
// returns false when there is no stream config, when the format is not a plain VIDEOINFOHEADER, or
// when SetFormat fails. The media type is freed on every path after GetFormat succeeds.
bool SetCameraFormat(IBaseFilter* camera) {
  CComPtr<IAMStreamConfig> config;
  config.Attach(GetFilterDefaultOutputFormatConfig(camera));
  if (config == nullptr) return false;
  AM_MEDIA_TYPE* mt = nullptr;
  if (FAILED(config->GetFormat(&mt)) || mt == nullptr) return false;
  bool ok = false;
  if (mt->formattype == FORMAT_VideoInfo && mt->pbFormat != nullptr &&
      mt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
    vih->bmiHeader.biWidth = kWidth;
    vih->bmiHeader.biHeight = kHeight;
    vih->AvgTimePerFrame = kFramePeriod;
    // The image size follows the bit depth the camera reports; for 24 bits that is 24 x 640 x 480
    // / 8 = 921600 bytes.
    vih->bmiHeader.biSizeImage = vih->bmiHeader.biBitCount * kWidth * kHeight / 8;
    mt->lSampleSize = vih->bmiHeader.biSizeImage;
    ok = SUCCEEDED(config->SetFormat(mt));
  }
  DeleteMediaType(mt);
  return ok;
}

void EnableInputMixers(IBaseFilter* filter) {
  CComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins)) || pins == nullptr) return;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    // Starts as output so that a pin whose direction cannot be read is skipped.
    PIN_DIRECTION direction = PINDIR_OUTPUT;
    CComPtr<IAMAudioInputMixer> mixer;
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_INPUT &&
        SUCCEEDED(pin->QueryInterface(IID_IAMAudioInputMixer, reinterpret_cast<void**>(&mixer))) &&
        mixer != nullptr) {
      mixer->put_Enable(TRUE);
      Log(LOG_INFO, "StartRecordVideoMp4 enable audio mixer");
    }
    // Each enumerated pin is released here, mixer or not; the mixer's smart pointer is scoped to
    // the iteration and releases it at the end of each pass.
    pin->Release();
  }
}

// Asks the capture pin for one encoder block per buffer; a pin without the interface is fine.
bool SuggestAudioBuffers(IPin* pin) {
  CComPtr<IAMBufferNegotiation> negotiation;
  if (FAILED(
          pin->QueryInterface(IID_IAMBufferNegotiation, reinterpret_cast<void**>(&negotiation))) ||
      negotiation == nullptr)
    return true;
  // Only the buffer size is suggested; -1 leaves count, alignment and prefix to the pin. The
  // suggestion must reach the pin before it is connected, and RenderStream connects it later.
  ALLOCATOR_PROPERTIES props{-1, kAudioBufferBytes, -1, -1};
  return SUCCEEDED(negotiation->SuggestAllocatorProperties(&props));
}

}  // namespace

bool IsRecorderPcmType(const AM_MEDIA_TYPE* mt) {
  if (mt == nullptr || mt->majortype != MEDIATYPE_Audio || mt->subtype != MEDIASUBTYPE_PCM ||
      mt->formattype != FORMAT_WaveFormatEx)
    return false;
  const WAVEFORMATEX* wf = GetWaveFormatFromMT(mt);  // null when the block is too short
  // The format must be exactly 44100 Hz, two channels and 16 bits, with no extra format bytes.
  // Block align 4 is 2 channels x 2 bytes, and the byte rate is 4 x 44100 = 176400.
  return wf != nullptr && wf->wFormatTag == 1 && wf->cbSize == 0 && wf->nChannels == 2 &&
         wf->wBitsPerSample == 16 && wf->nSamplesPerSec == 44100 && wf->nBlockAlign == 4 &&
         wf->nAvgBytesPerSec == 4 * 44100;
}

CVideoDataReceiverForMp4Rec::CVideoDataReceiverForMp4Rec(LPUNKNOWN outer, HRESULT* result)
    : CMp4ReceiverBase(kVideoReceiverClsid, L"video receiver", outer, result) {}

CVideoDataReceiverForMp4Rec::~CVideoDataReceiverForMp4Rec() = default;

HRESULT CVideoDataReceiverForMp4Rec::CheckMediaType(const CMediaType* mt) {
  if (mt == nullptr || mt->majortype != MEDIATYPE_Video || mt->subtype != MEDIASUBTYPE_RGB24 ||
      (mt->formattype != FORMAT_VideoInfo && mt->formattype != FORMAT_VideoInfo2))
    return E_INVALIDARG;
  const BITMAPINFOHEADER* bih = GetVideoBitmapHeader(mt);
  // Top-down frames (negative height) are taken too: a converter put in front of the receiver
  // may deliver them, and the colour converter visits the rows by the height's sign.
  if (bih == nullptr || bih->biWidth != kWidth ||
      (bih->biHeight != kHeight && bih->biHeight != -kHeight))
    return E_INVALIDARG;
  // The accepted type is kept, and the encoder is initialised again each time a type is accepted.
  m_mt = *mt;
  if (m_encoder != nullptr) {
    // The encoder reads the bitmap header of a plain video header, whichever block came.
    VIDEOINFOHEADER vih{};
    vih.AvgTimePerFrame = kFramePeriod;
    // Cannot be null here, since m_mt holds the type whose header was checked just above.
    vih.bmiHeader = *GetVideoBitmapHeader(&m_mt);
    m_encoder->InitVideo(&vih);
  }
  return S_OK;
}

HRESULT CVideoDataReceiverForMp4Rec::DoRenderSample(IMediaSample* sample) {
  // Without an encoder samples are dropped, while S_OK keeps the stream running.
  if (m_encoder != nullptr) m_encoder->EncodeVideo(sample);
  return S_OK;
}

CAudioDataReceiverForMp4Rec::CAudioDataReceiverForMp4Rec(LPUNKNOWN outer, HRESULT* result)
    : CMp4ReceiverBase(kAudioReceiverClsid, L"audio receiver", outer, result) {}

CAudioDataReceiverForMp4Rec::~CAudioDataReceiverForMp4Rec() = default;

HRESULT CAudioDataReceiverForMp4Rec::CheckMediaType(const CMediaType* mt) {
  if (!IsRecorderPcmType(mt)) return E_FAIL;
  m_mt = *mt;
  // The wave format is known to be non-null because IsRecorderPcmType checked it.
  if (m_encoder != nullptr) m_encoder->InitAudio(GetWaveFormatFromMT(mt));
  return S_OK;
}

HRESULT CAudioDataReceiverForMp4Rec::DoRenderSample(IMediaSample* sample) {
  if (m_encoder != nullptr) m_encoder->EncodeAudio(sample);
  return S_OK;
}

// COM is initialised on the constructing thread for the recorder's lifetime and uninitialised in
// the destructor.
CStreamRecorder::CStreamRecorder() { CoInitialize(nullptr); }

CStreamRecorder::~CStreamRecorder() { CoUninitialize(); }

long CStreamRecorder::StartRecordVideo(const std::wstring& file, const std::wstring& audioDevice) {
  // Each failure that goes through here tears down the partial graph, filters and encoder before
  // the code is returned.
  auto fail = [this](long code) {
    StopRecordVideo();
    return code;
  };
  // A graph left by a failed format change would be overwritten and leaked.
  if (m_graph != nullptr) StopRecordVideo();
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterGraph,
                              reinterpret_cast<void**>(&m_graph)))) {
    m_graph = nullptr;
    Log(LOG_ERROR, "StartRecordVideoMp4 create graph failed,last error:%d", GetLastError());
    return fail(-13);
  }
  if (FAILED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                              IID_ICaptureGraphBuilder2, reinterpret_cast<void**>(&m_builder)))) {
    m_builder = nullptr;
    Log(LOG_ERROR, "StartRecordVideoMp4 create graph builder failed, last error:%d",
        GetLastError());
    return fail(-13);
  }
  CComPtr<IGraphBuilder> graphBuilder;
  // The capture builder works on the graph through its IGraphBuilder interface; without that
  // interface nothing can be connected.
  m_graph->QueryInterface(IID_IGraphBuilder, reinterpret_cast<void**>(&graphBuilder));
  if (graphBuilder == nullptr || FAILED(m_builder->SetFiltergraph(graphBuilder))) return fail(-13);

  IMoniker* moniker = nullptr;
  if (FAILED(
          FindDeviceMonikerByName(CLSID_VideoInputDeviceCategory, kVirtualCameraName, &moniker))) {
    Log(LOG_ERROR, "StartRecordVideoMp4 Get video capture failed, last error:%d", GetLastError());
    return fail(-14);
  }
  m_videoCapture = BindFilter(moniker);
  if (m_videoCapture == nullptr) return fail(-15);
  if (FAILED(m_graph->AddFilter(m_videoCapture, L"Video Capture Filter"))) return fail(-16);
  if (!SetCameraFormat(m_videoCapture)) {
    Log(LOG_ERROR, "StartRecordVideoMp4 SetFormat video failed");
    return -15;  // the partly built graph stays until the next stop
  }

  // An unknown audio device is not fatal: the first audio input device is used instead.
  const std::wstring name = StripDeviceNameSuffix(audioDevice);
  moniker = nullptr;
  if (FAILED(FindDeviceMonikerByName(CLSID_AudioInputDeviceCategory, name.c_str(), &moniker))) {
    Log(LOG_ERROR, L"StartRecordVideoMp4 audio %s not found", name.c_str());
    moniker = nullptr;
    if (FAILED(GetFirstDeviceMoniker(CLSID_AudioInputDeviceCategory, &moniker))) {
      Log(LOG_ERROR, "StartRecordVideoMp4 GetFirstMoniker failed");
      return fail(-18);
    }
  }
  m_audioCapture = BindFilter(moniker);
  if (m_audioCapture == nullptr) return fail(-19);
  if (FAILED(m_graph->AddFilter(m_audioCapture, L"Audio Capture Filter"))) return fail(-20);
  // Mixers are enabled once the filter is in the graph and before any pin is connected.
  EnableInputMixers(m_audioCapture);

  CComPtr<IPin> audioPin;
  if (FAILED(m_builder->FindPin(m_audioCapture, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE,
                                &MEDIATYPE_Audio, FALSE, 0, &audioPin)) ||
      audioPin == nullptr)
    return fail(-28);
  if (!SuggestAudioBuffers(audioPin)) return fail(-28);

  // One encoder serves each recording; both receivers point at it without owning it.
  delete m_encoder;
  m_encoder = new CMp4Encoder;
  // A file that cannot be created must not give a running recording that writes nothing.
  if (m_encoder->Open(file) != 0) return fail(CMp4Encoder::kOpenFailed);

  HRESULT hr = S_OK;
  // Each receiver is created with no outer object and held through the IBaseFilter reference that
  // QueryInterface gives. SetEncoder comes before the connection, so the CheckMediaType run while
  // RenderStream connects already initialises the encoder. The constructor's result is checked
  // together with AddFilter.
  auto* video = new CVideoDataReceiverForMp4Rec(nullptr, &hr);
  video->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&m_videoReceiver));
  video->SetEncoder(m_encoder);
  if (FAILED(hr) || FAILED(m_graph->AddFilter(m_videoReceiver, L"video receiver filter")))
    return fail(-29);
  auto* audio = new CAudioDataReceiverForMp4Rec(nullptr, &hr);
  audio->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&m_audioReceiver));
  audio->SetEncoder(m_encoder);
  if (FAILED(hr) || FAILED(m_graph->AddFilter(m_audioReceiver, L"audio receiver filter")))
    return fail(-28);

  // RenderStream connects the capture pin to the receiver and may insert converters between them,
  // which is why the video receiver also takes top-down frames.
  if (FAILED(m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, nullptr, m_videoCapture, nullptr,
                                     m_videoReceiver)))
    return fail(-29);
  if (FAILED(m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, nullptr, m_audioCapture, nullptr,
                                     m_audioReceiver)))
    return fail(-28);

  CComPtr<IMediaControl> control;
  // 0 is returned once everything is connected, whatever Run reports.
  if (SUCCEEDED(m_graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control))) &&
      control != nullptr)
    control->Run();
  return 0;
}

long CStreamRecorder::StopRecordVideo() {
  // With no graph, only leftover references and the encoder are released.
  if (m_graph != nullptr) {
    CComPtr<IMediaControl> control;
    if (SUCCEEDED(m_graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control))) &&
        control != nullptr)
      control->Stop();
    // Each capture filter, audio first, has its downstream filters removed, then leaves the graph
    // and is released.
    for (IBaseFilter** capture : {&m_audioCapture, &m_videoCapture}) {
      if (*capture == nullptr) continue;
      RemoveDownstreamFilters(m_graph, *capture);
      m_graph->RemoveFilter(*capture);
      ReleaseAndNull(*capture);
    }
    ReleaseAndNull(m_audioReceiver);
    ReleaseAndNull(m_videoReceiver);
    ReleaseAndNull(m_builder);
    // The graph is released after the filters and the builder that used it.
    ReleaseAndNull(m_graph);
  }
  // Capture filters are held only while a graph exists; the builder only with one too.
  ReleaseAndNull(m_audioCapture);
  ReleaseAndNull(m_videoCapture);
  ReleaseAndNull(m_builder);
  // The encoder is deleted only after the graph has stopped and the receivers that point at it
  // have been released.
  if (m_encoder != nullptr) {
    delete m_encoder;
    m_encoder = nullptr;
  }
  return 0;
}
