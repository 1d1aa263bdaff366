#include "MicCaptureGraph.h"

#include "AudioDataReceiver.h"
#include "GraphUtils.h"
#include "com/ComPtr.h"
#include "tools/Tools.h"
#include "utility/Devices.h"
#include "win32/Error.h"

namespace {

constexpr long kAudioBufferBytes = 8192;

// The graph and its capture graph builder, bound together; failures are logged.
bool CreateGraph(IGraphBuilder** graph, ICaptureGraphBuilder2** builder) {
  CoInitialize(nullptr);
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                              reinterpret_cast<void**>(graph)))) {
    *graph = nullptr;
    Log(LOG_ERROR, "create fg fail.last error:%d", GetLastError());
    return false;
  }
  if (FAILED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                              IID_ICaptureGraphBuilder2, reinterpret_cast<void**>(builder)))) {
    *builder = nullptr;
    Log(LOG_ERROR, "create cgb fail.last error:%d", GetLastError());
    return false;
  }
  (*builder)->SetFiltergraph(*graph);
  return true;
}

bool RunGraph(IGraphBuilder* graph, IMediaControl** control) {
  if (graph == nullptr ||
      FAILED(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(control))) ||
      *control == nullptr) {
    *control = nullptr;
    return false;
  }
  return SUCCEEDED((*control)->Run());
}

}  // namespace

CMicCaptureGraph::CMicCaptureGraph() { Init(); }

CMicCaptureGraph::~CMicCaptureGraph() {
  ReleaseAndNull(m_receiver);
  ReleaseAndNull(m_control);
  ReleaseAndNull(m_builder);
  ReleaseAndNull(m_graph);
}

bool CMicCaptureGraph::Init() { return CreateGraph(&m_graph, &m_builder); }

bool CMicCaptureGraph::Start(const std::wstring& device, IWaveDataReceiver* sink, int source) {
  Log(LOG_INFO, L"mwdg start mic:%s", device.c_str());
  if (m_graph == nullptr || m_builder == nullptr || m_receiver != nullptr) return false;
  CComPtr<IBaseFilter> capture;
  capture.Attach(CreateAudioCapture(device));
  if (capture == nullptr) return false;
  m_graph->AddFilter(capture, L"audio source filter");
  CComPtr<IPin> pin;
  if (FAILED(m_builder->FindPin(capture, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio,
                                FALSE, 0, &pin)) ||
      pin == nullptr)
    return false;
  CComPtr<IAMBufferNegotiation> negotiation;
  if (SUCCEEDED(
          pin->QueryInterface(IID_IAMBufferNegotiation, reinterpret_cast<void**>(&negotiation))) &&
      negotiation != nullptr) {
    ALLOCATOR_PROPERTIES props{-1, kAudioBufferBytes, -1, -1};
    if (FAILED(negotiation->SuggestAllocatorProperties(&props)))
      Log(LOG_WARNING, "audio SuggestAllocatorProperties fail");
  }
  m_receiver = CreateAudioDataReceiver(L"audio receiver", sink, source);
  if (m_receiver == nullptr) return false;
  m_graph->AddFilter(m_receiver, L"audio receiver filter");
  if (FAILED(m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, nullptr, capture, nullptr, m_receiver)))
    return false;
  return RunGraph(m_graph, &m_control);
}

void CMicCaptureGraph::Stop() {
  if (m_control != nullptr) m_control->Stop();
}

CWaveFilePlayerWithDynamicVolume::CWaveFilePlayerWithDynamicVolume() { Init(); }

CWaveFilePlayerWithDynamicVolume::~CWaveFilePlayerWithDynamicVolume() {
  ReleaseAndNull(m_renderer);
  ReleaseAndNull(m_tee);
  ReleaseAndNull(m_parser);
  ReleaseAndNull(m_source);
  ReleaseAndNull(m_receiver);
  ReleaseAndNull(m_control);
  ReleaseAndNull(m_builder);
  ReleaseAndNull(m_graph);
}

bool CWaveFilePlayerWithDynamicVolume::Init() { return CreateGraph(&m_graph, &m_builder); }

bool CWaveFilePlayerWithDynamicVolume::PlayFile(const std::wstring& file,
                                                const std::wstring& device, IWaveDataReceiver* sink,
                                                int source) {
  if (m_graph == nullptr || m_builder == nullptr || m_renderer != nullptr) return false;
  m_renderer = CreateDeviceFilter(device, CLSID_AudioRendererCategory);
  if (m_renderer == nullptr) return false;
  // Only the renderer and the run decide the result: a file the receiver refuses still plays.
  m_graph->AddFilter(m_renderer, (device + L" wfpwdv").c_str());
  CComPtr<IPin> sourceOut;
  if (SUCCEEDED(m_graph->AddSourceFilter(file.c_str(), nullptr, &m_source)) && m_source != nullptr)
    m_builder->FindPin(m_source, PINDIR_OUTPUT, nullptr, nullptr, FALSE, 0, &sourceOut);
  auto input = [this](IBaseFilter* filter, IPin** pin) {
    if (filter != nullptr)
      m_builder->FindPin(filter, PINDIR_INPUT, nullptr, nullptr, FALSE, 0, pin);
  };
  auto output = [this](IBaseFilter* filter, int index, IPin** pin) {
    if (filter != nullptr)
      m_builder->FindPin(filter, PINDIR_OUTPUT, nullptr, nullptr, FALSE, index, pin);
  };
  if (FAILED(CoCreateInstance(CLSID_WAVEParser, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&m_parser))))
    m_parser = nullptr;
  CComPtr<IPin> parserIn, parserOut, teeIn, teeOut1, teeOut2, receiverIn;
  if (m_parser != nullptr) {
    m_graph->AddFilter(m_parser, L"my wave parser");
    input(m_parser, &parserIn);
    if (sourceOut != nullptr && parserIn != nullptr) m_graph->Connect(sourceOut, parserIn);
    output(m_parser, 0, &parserOut);
  }
  if (FAILED(CoCreateInstance(CLSID_InfTee, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&m_tee))))
    m_tee = nullptr;
  if (m_tee != nullptr) {
    m_graph->AddFilter(m_tee, L"my smart tee");
    input(m_tee, &teeIn);
    if (parserOut != nullptr && teeIn != nullptr) m_graph->Connect(parserOut, teeIn);
  }
  m_receiver = CreateAudioDataReceiver(L"my audio receiver", sink, source);
  if (m_receiver != nullptr) {
    m_graph->AddFilter(m_receiver, L"my audio receiver");
    output(m_tee, 0, &teeOut1);
    input(m_receiver, &receiverIn);
    if (teeOut1 != nullptr && receiverIn != nullptr) m_graph->Connect(teeOut1, receiverIn);
  }
  output(m_tee, 1, &teeOut2);
  if (teeOut2 != nullptr) m_graph->Render(teeOut2);
  return RunGraph(m_graph, &m_control);
}

void CWaveFilePlayerWithDynamicVolume::Stop() {
  if (m_control != nullptr) m_control->Stop();
}
