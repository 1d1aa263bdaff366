/*
 * Builds and drives a DirectShow playback graph for one media file. Build first tries the system
 * WMV decoders and then codec-folder decoders in several layouts, releasing everything between
 * attempts. Each attempt makes a fresh graph holding the file source, the custom media renderer
 * and a named sound device, and connects their pins directly. Run then queries the control, event,
 * seeking and audio interfaces that the later calls use; those calls hold lock_, and Release is
 * reached only through callers holding it.
 */
#include "MediaGraph.h"

#include <cstdio>

#include "GraphHelpers.h"
#include "tools/Tools.h"
#include "win32/Error.h"
#include "win32/Folders.h"
#include "win32/Module.h"
#include "win32/Strings.h"

namespace {

using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);

// The first output pin offering a type of the major type.
HRESULT MediaOutputPin(IBaseFilter* filter, const GUID& major, IPin** out) {
  *out = nullptr;
  CComPtr<IEnumPins> pins;
  if (filter == nullptr || FAILED(filter->EnumPins(&pins))) return E_NOTIMPL;
  for (;;) {
    CComPtr<IPin> pin;
    if (pins->Next(1, &pin, nullptr) != S_OK) return E_NOTIMPL;
    PIN_DIRECTION d{};
    if (FAILED(pin->QueryDirection(&d)) || d != PINDIR_OUTPUT) continue;
    CComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(&types)) || types == nullptr) continue;
    AM_MEDIA_TYPE* mt = nullptr;
    bool found = false;
    // Types are read one at a time and each is freed at once. The pin counts as soon as any of its
    // offered types has the wanted major type.
    while (!found && types->Next(1, &mt, nullptr) == S_OK) {
      found = mt->majortype == major;
      DeleteMediaType(mt);
    }
    if (found) {
      *out = pin.Detach();
      return S_OK;
    }
  }
}

HRESULT FirstPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** out) {
  *out = nullptr;
  CComPtr<IEnumPins> pins;
  if (filter == nullptr || FAILED(filter->EnumPins(&pins))) return E_FAIL;
  for (;;) {
    CComPtr<IPin> pin;
    if (pins->Next(1, &pin, nullptr) != S_OK) return E_FAIL;
    PIN_DIRECTION d{};
    // The first pin of the direction is taken, whatever its media types.
    if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction) {
      *out = pin.Detach();
      return S_OK;
    }
  }
}

HRESULT ConnectFilters(IGraphBuilder* graph, IPin* out, IBaseFilter* to) {
  CComPtr<IPin> in;
  HRESULT hr = FirstPin(to, PINDIR_INPUT, &in);
  // ConnectDirect with no media type lets the two pins agree on a type between themselves and
  // inserts no intermediate filter, so the chain is exactly the one built here.
  return FAILED(hr) ? hr : graph->ConnectDirect(out, in, nullptr);
}

HRESULT ConnectFilters(IGraphBuilder* graph, IBaseFilter* from, IBaseFilter* to) {
  CComPtr<IPin> out;
  HRESULT hr = FirstPin(from, PINDIR_OUTPUT, &out);
  return FAILED(hr) ? hr : ConnectFilters(graph, out, to);
}

}  // namespace

HRESULT LoadCodecFilter(const wchar_t* file, REFCLSID clsid, IBaseFilter** out) {
  *out = nullptr;
  wchar_t data[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, data, CSIDL_APPDATA, FALSE)) return E_FAIL;
  // Always an absolute path into the codec folder: nothing is looked up elsewhere.
  const std::wstring path = std::wstring(data) + L"/CVtembra/codec/" + file;
  HMODULE module = LoadLibraryW(path.c_str());
  // A missing DLL or a missing entry point is reported as its Win32 error turned into an HRESULT.
  if (module == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  auto entry = reinterpret_cast<GetClassObject>(GetProcAddress(module, "DllGetClassObject"));
  if (entry == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  CComPtr<IClassFactory> factory;
  HRESULT hr = entry(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  // The filter comes straight from the DLL's class factory, so the codec need not be registered
  // with COM; out receives it add-referenced.
  return factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(out));
}

MediaGraph::~MediaGraph() { TearDown(); }

void MediaGraph::Release() {
  // The graph is stopped and the notify window detached before any interface is dropped, so the
  // window gets no further event messages.
  if (control_ != nullptr) control_->Stop();
  if (events_ != nullptr) events_->SetNotifyWindow(0, 0, 0);
  control_ = nullptr;
  events_ = nullptr;
  audio_ = nullptr;
  seeking_ = nullptr;
  source_ = nullptr;
  splitter_ = nullptr;
  videoDecoder_ = nullptr;
  audioDecoder_ = nullptr;
  audioRenderer_ = nullptr;
  rendererFilter_ = nullptr;
  if (renderer_ != nullptr) {
    // The renderer is a raw pointer counted through its non-delegating methods; this balances the
    // NonDelegatingAddRef in AddCommon.
    renderer_->NonDelegatingRelease();
    renderer_ = nullptr;
  }
  graph_ = nullptr;
  running_ = false;
}

void MediaGraph::TearDown() {
  std::lock_guard<std::mutex> hold(lock_);
  Release();
}

// A new graph with the file's source, the media renderer and the sound device.
HRESULT MediaGraph::AddCommon() {
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&graph_));
  if (SUCCEEDED(hr)) hr = graph_->AddSourceFilter(path_.c_str(), nullptr, &source_);
  if (FAILED(hr)) return hr;
  HRESULT made = S_OK;
  renderer_ = new CMediaRender(&made);
  // The reference is taken before made is checked, so Release balances it even when construction
  // failed.
  renderer_->NonDelegatingAddRef();
  renderer_->NonDelegatingQueryInterface(IID_IBaseFilter,
                                         reinterpret_cast<void**>(&rendererFilter_));
  if (FAILED(made)) return made;
  // The sound device is matched by friendly name over the shorter length, so either name may be a
  // prefix of the other.
  return FindFilterByFriendlyName(CLSID_AudioRendererCategory, audioDevice_, &audioRenderer_);
}

// Joins the video and (when there is one) the audio output of `outputs` through the decoders.
// The codec folder's decoders are named as the AVI ones, the system's WMV decoders plainly.
HRESULT MediaGraph::ConnectBranches(IBaseFilter* outputs, bool codecNames) {
  const struct {
    IBaseFilter* filter;
    const wchar_t* name;
  } filters[] = {{videoDecoder_, L"Video Decoder"},
                 {audioDecoder_, L"Audio Decoder"},
                 {rendererFilter_, L"Video Render Filter"},
                 {audioRenderer_, L"Audio Render Filter"}};
  for (const auto& f : filters) {
    std::wstring name = f.name;
    // With codecNames set, "Video Decoder" becomes "AVI Video Decoder" and "Audio Decoder" becomes
    // "AVI Audio Decoder"; the renderer names are kept.
    if (codecNames && name.find(L"Decoder") != std::wstring::npos) name = L"AVI " + name;
    // All four filters are added before any connection is made, including the audio ones when the
    // file has no audio.
    HRESULT hr = graph_->AddFilter(f.filter, name.c_str());
    if (FAILED(hr)) return hr;
  }
  CComPtr<IPin> video, audio;
  HRESULT hr = MediaOutputPin(outputs, MEDIATYPE_Video, &video);
  if (FAILED(hr)) return hr;
  // A file without an audio output leaves audio null, and the result is then that of the video
  // chain alone.
  MediaOutputPin(outputs, MEDIATYPE_Audio, &audio);  // optional
  hr = ConnectFilters(graph_, video, videoDecoder_);
  if (SUCCEEDED(hr)) hr = ConnectFilters(graph_, videoDecoder_, rendererFilter_);
  if (SUCCEEDED(hr) && audio != nullptr) {
    hr = ConnectFilters(graph_, audio, audioDecoder_);
    if (SUCCEEDED(hr)) hr = ConnectFilters(graph_, audioDecoder_, audioRenderer_);
  }
  return hr;
}

HRESULT MediaGraph::TryWmv() {
  HRESULT hr = AddCommon();
  if (SUCCEEDED(hr))
    hr = FindFilterByFriendlyName(CLSID_LegacyAmFilterCategory, L"WMVideo Decoder DMO",
                                  &videoDecoder_);
  if (SUCCEEDED(hr))
    hr = FindFilterByFriendlyName(CLSID_LegacyAmFilterCategory, L"WMAudio Decoder DMO",
                                  &audioDecoder_);
  return SUCCEEDED(hr) ? ConnectBranches(source_, false) : hr;
}

HRESULT MediaGraph::TryCodecs(bool splitter, Audio audio) {
  HRESULT hr = AddCommon();
  // Without a splitter, the branches start at the source filter's own outputs.
  if (SUCCEEDED(hr) && splitter)
    hr = LoadCodecFilter(L"LAVSplitter.ax", CLSID_CodecSplitter, &splitter_);
  if (SUCCEEDED(hr)) hr = LoadCodecFilter(L"LAVVideo.ax", CLSID_CodecVideo, &videoDecoder_);
  if (SUCCEEDED(hr)) {
    if (audio == Audio::kCodec)
      hr = LoadCodecFilter(L"LAVAudio.ax", CLSID_CodecAudio, &audioDecoder_);
    else
      hr = FindFilterByFriendlyName(
          CLSID_LegacyAmFilterCategory,
          audio == Audio::kMp3Dmo ? L"MP3 Decoder DMO" : L"MPEG Audio Codec", &audioDecoder_);
  }
  if (FAILED(hr)) return hr;
  if (splitter_ != nullptr) {
    hr = graph_->AddFilter(splitter_, L"AVI Splitter");
    // The splitter is fed from the source's first output and then takes the source's place as the
    // filter the branches start from.
    if (SUCCEEDED(hr)) hr = ConnectFilters(graph_, source_, splitter_);
    if (FAILED(hr)) return hr;
  }
  return ConnectBranches(splitter_ != nullptr ? static_cast<IBaseFilter*>(splitter_)
                                              : static_cast<IBaseFilter*>(source_),
                         true);
}

HRESULT MediaGraph::Build() {
  std::lock_guard<std::mutex> hold(lock_);
  Release();
  if (FILE* f = std::fopen(win32::ToUtf8(path_).c_str(), "rb")) {
    std::fclose(f);
  } else {
    return E_FAIL;
  }
  const Audio audios[] = {Audio::kCodec, Audio::kMp3Dmo, Audio::kMpegCodec};
  HRESULT hr = TryWmv();
  // After the WMV attempt come up to six codec attempts. Values i = 0 to 2 use the splitter with
  // the codec, MP3 DMO and MPEG audio decoders; i = 3 to 5 try the same three without it. The
  // first success ends the loop.
  for (int i = 0; FAILED(hr) && i < 6; ++i) {
    // Every attempt refills the same members from a new graph, so the previous attempt's graph and
    // filters are released first.
    Release();
    hr = TryCodecs(i < 3, audios[i % 3]);
  }
  if (FAILED(hr)) Release();
  return hr;
}

HRESULT MediaGraph::Run(HWND notify) {
  std::lock_guard<std::mutex> hold(lock_);
  // E_HANDLE means no graph has been built, so Run must follow a successful Build.
  if (graph_ == nullptr) return E_HANDLE;
  graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_));
  if (control_ == nullptr) return E_NOINTERFACE;
  HRESULT hr = control_->Run();
  if (FAILED(hr)) return hr;
  graph_->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events_));
  // Without the event interface the graph still runs; it just posts no kMsgMediaGraphEvent
  // messages.
  if (events_ != nullptr)
    events_->SetNotifyWindow(reinterpret_cast<OAHWND>(notify), kMsgMediaGraphEvent, 0);
  // Seeking and audio are optional here; without them the position and volume calls return E_FAIL.
  graph_->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking_));
  graph_->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio_));
  running_ = true;
  return S_OK;
}

HRESULT MediaGraph::GetVolume(long* v) {
  std::lock_guard<std::mutex> hold(lock_);
  if (graph_ == nullptr) return E_HANDLE;
  return audio_ != nullptr ? audio_->get_Volume(v) : E_FAIL;
}

HRESULT MediaGraph::SetVolume(long v) {
  std::lock_guard<std::mutex> hold(lock_);
  if (graph_ == nullptr) return E_HANDLE;
  long current = 0;
  // The new volume is set only after the current one could be read.
  if (audio_ == nullptr || FAILED(audio_->get_Volume(&current))) return E_FAIL;
  return audio_->put_Volume(v);
}

HRESULT MediaGraph::GetPosition(LONGLONG* pos) {
  std::lock_guard<std::mutex> hold(lock_);
  if (graph_ == nullptr) return E_HANDLE;
  return seeking_ != nullptr ? seeking_->GetCurrentPosition(pos) : E_FAIL;
}

HRESULT MediaGraph::GetDuration(LONGLONG* d) {
  std::lock_guard<std::mutex> hold(lock_);
  if (graph_ == nullptr) return E_HANDLE;
  return seeking_ != nullptr ? seeking_->GetDuration(d) : E_FAIL;
}

HRESULT MediaGraph::SetPosition(LONGLONG seconds) {
  std::lock_guard<std::mutex> hold(lock_);
  if (graph_ == nullptr) return E_HANDLE;
  if (seeking_ == nullptr) return E_FAIL;
  // Reference time counts 100-nanosecond units, so 3 seconds become 30,000,000. The stop position
  // is left unchanged.
  LONGLONG at = seconds * 10000000LL;
  return seeking_->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr,
                                AM_SEEKING_NoPositioning);
}

HRESULT MediaGraph::Pause() {
  std::lock_guard<std::mutex> hold(lock_);
  if (graph_ == nullptr) return S_OK;
  if (control_ == nullptr) return E_FAIL;
  OAFilterState state = State_Stopped;
  // A bounded read: the caller holds the window lock the writer thread needs.
  const HRESULT read = control_->GetState(100, &state);
  // The call acts as a toggle. A running graph is paused, while a paused or stopped one is run, as
  // is one whose state read did not return S_OK within the wait.
  if (read == S_OK && state == State_Running) return control_->Pause();
  return control_->Run();
}
