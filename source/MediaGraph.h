#pragma once
// The playback graph of a media file: tries the decoder combinations in turn (the WMV decoders,
// then the codec folder's splitter and decoders with three audio decoders, then those decoders
// straight on the source) and ends in the library's media renderer and the chosen sound device.
#include <mutex>
#include <string>

#include "MediaRender.h"
#include "com/ComPtr.h"
#include "dshow/Interfaces.h"

inline constexpr UINT kMsgMediaGraphEvent = 2135;

// {171252A0-8820-4AFE-9DF8-5C92B2D66B04}, {EE30215D-164F-4A92-A4EB-9D4C13390F9F},
// {E8E73B6B-4CB3-44A4-BE99-4F7BCB96E491}: the codec folder's splitter, video and audio decoders.
inline constexpr CLSID CLSID_CodecSplitter = {
    0x171252A0, 0x8820, 0x4AFE, {0x9D, 0xF8, 0x5C, 0x92, 0xB2, 0xD6, 0x6B, 0x04}};
inline constexpr CLSID CLSID_CodecVideo = {
    0xEE30215D, 0x164F, 0x4A92, {0xA4, 0xEB, 0x9D, 0x4C, 0x13, 0x39, 0x0F, 0x9F}};
inline constexpr CLSID CLSID_CodecAudio = {
    0xE8E73B6B, 0x4CB3, 0x44A4, {0xBE, 0x99, 0x4F, 0x7B, 0xCB, 0x96, 0xE4, 0x91}};

// Creates a filter from a library in the per-user codec folder ("codec/<file>"); only that
// folder's files are ever loaded.
HRESULT LoadCodecFilter(const wchar_t* file, REFCLSID clsid, IBaseFilter** out);

class MediaGraph {
 public:
  MediaGraph() = default;
  ~MediaGraph();
  MediaGraph(const MediaGraph&) = delete;
  MediaGraph& operator=(const MediaGraph&) = delete;

  void SetPath(const std::wstring& path) { path_ = path.substr(0, 259); }
  void SetAudioDevice(const std::wstring& name) { audioDevice_ = name; }
  // S_OK when one combination connected.
  HRESULT Build();
  // Runs the graph; its notices go to the window as kMsgMediaGraphEvent.
  HRESULT Run(HWND notify);
  void TearDown();
  bool IsRunning() const { return running_; }
  CMediaRender* Renderer() { return renderer_; }

  HRESULT GetVolume(long* v);
  HRESULT SetVolume(long v);
  HRESULT GetPosition(LONGLONG* pos);
  HRESULT GetDuration(LONGLONG* d);
  HRESULT SetPosition(LONGLONG seconds);
  // Running pauses, anything else runs. The state is read with a short bound: a graph still
  // changing state counts as not running.
  HRESULT Pause();
  IMediaEventEx* Events() { return events_; }
  bool HasGraph() const { return graph_ != nullptr; }
  IGraphBuilder* Builder() { return graph_; }

 private:
  enum class Audio { kCodec, kMp3Dmo, kMpegCodec };
  HRESULT TryWmv();
  HRESULT TryCodecs(bool splitter, Audio audio);
  HRESULT AddCommon();
  HRESULT ConnectBranches(IBaseFilter* outputs, bool codecNames);
  void Release();

  std::mutex lock_;
  CComPtr<IGraphBuilder> graph_;
  CMediaRender* renderer_ = nullptr;  // one reference held while the graph stands
  CComPtr<IBaseFilter> rendererFilter_;
  CComPtr<IBaseFilter> videoDecoder_;
  CComPtr<IBaseFilter> audioDecoder_;
  CComPtr<IBaseFilter> audioRenderer_;
  CComPtr<IBaseFilter> source_;
  CComPtr<IBaseFilter> splitter_;
  std::wstring path_;
  CComPtr<IMediaEventEx> events_;
  CComPtr<IMediaControl> control_;
  CComPtr<IBasicAudio> audio_;
  CComPtr<IMediaSeeking> seeking_;
  std::wstring audioDevice_ = L"Default DirectSound Device";
  bool running_ = false;
};
