// The capture graph builder: finds pins by category and type, and renders a capture stream
// through an optional intermediate filter into a sink (intelligent connection in between).
#include "SystemFilters.h"
#include "com/ComPtr.h"
#include "dshow/ComBase.h"
#include "dshow/MediaType.h"

namespace dshow {
namespace {

// A null category matches any pin; otherwise the pin must report its category through
// IKsPropertySet, and a pin that cannot report one never matches.
bool PinHasCategory(IPin* pin, const GUID* category) {
  if (category == nullptr) return true;
  CComPtr<IKsPropertySet> props;
  if (FAILED(pin->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&props))))
    return false;
  GUID have{};
  DWORD returned = 0;
  if (FAILED(props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &have, sizeof(have),
                        &returned)))
    return false;
  return have == *category;
}

// Null or GUID_NULL matches any pin; otherwise the media types are walked one by one, each freed
// after checking, until one has the major type or the list ends.
bool PinHasMajorType(IPin* pin, const GUID* type) {
  if (type == nullptr || *type == GUID_NULL) return true;
  CComPtr<IEnumMediaTypes> types;
  if (FAILED(pin->EnumMediaTypes(&types)) || types == nullptr) return false;
  for (;;) {
    AM_MEDIA_TYPE* mt = nullptr;
    if (types->Next(1, &mt, nullptr) != S_OK) return false;
    const bool match = mt->majortype == *type;
    DeleteMediaType(mt);
    if (match) return true;
  }
}

class CaptureGraphBuilder final : public CUnknown, public ICaptureGraphBuilder2 {
 public:
  CaptureGraphBuilder() : CUnknown(L"capture graph builder", nullptr) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_ICaptureGraphBuilder2)
      return GetInterface(static_cast<ICaptureGraphBuilder2*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }

  // The graph can be set once only; the reference QueryInterface takes is released in the
  // destructor.
  HRESULT SetFiltergraph(IGraphBuilder* graph) override {
    if (graph == nullptr) return E_POINTER;
    if (graph_ != nullptr) return E_UNEXPECTED;
    // Callers may hand over any interface of the graph.
    return graph->QueryInterface(IID_IGraphBuilder, reinterpret_cast<void**>(&graph_));
  }

  HRESULT GetFiltergraph(IGraphBuilder** graph) override {
    if (graph == nullptr) return E_POINTER;
    *graph = graph_;
    if (graph_ == nullptr) return E_UNEXPECTED;
    graph_->AddRef();
    return S_OK;
  }

  HRESULT SetOutputFileName(const GUID*, LPCOLESTR, IBaseFilter**, IUnknown**) override {
    return E_NOTIMPL;
  }

  HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID iid,
                        void** out) override {
    if (filter == nullptr || out == nullptr) return E_POINTER;
    *out = nullptr;
    // Without a category the filter itself is asked first; with one, matching output pins come
    // first and the filter is the fallback at the end.
    if (category == nullptr && SUCCEEDED(filter->QueryInterface(iid, out))) return S_OK;
    // Then the filter's output pins of the category and type.
    for (int i = 0;; ++i) {
      CComPtr<IPin> pin;
      // Connected pins count too, and the loop stops at the first index with no matching pin.
      if (FAILED(FindPin(filter, PINDIR_OUTPUT, category, type, FALSE, i, &pin))) break;
      if (SUCCEEDED(pin->QueryInterface(iid, out))) return S_OK;
    }
    if (category != nullptr && SUCCEEDED(filter->QueryInterface(iid, out))) return S_OK;
    return E_NOINTERFACE;
  }

  HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                       IBaseFilter* intermediate, IBaseFilter* sink) override {
    if (source == nullptr) return E_POINTER;
    if (graph_ == nullptr) return E_UNEXPECTED;
    CComPtr<IPin> out;
    HRESULT hr = StartPin(source, category, type, &out);
    if (FAILED(hr)) return hr;
    // The source output goes into the first free input of the intermediate that accepts it; with a
    // sink, that filter's first unconnected output then carries on to the sink.
    if (intermediate != nullptr) {
      hr = ConnectToFilter(out, intermediate);
      if (FAILED(hr)) return hr;
      if (sink == nullptr) return S_OK;
      out.Release();
      hr = FindPin(intermediate, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, &out);
      if (FAILED(hr)) return hr;
    }
    // Without a sink the graph builds its own default chain from the pin.
    if (sink == nullptr) return graph_->Render(out);
    return ConnectToFilter(out, sink);
  }

  HRESULT ControlStream(const GUID*, const GUID*, IBaseFilter*, REFERENCE_TIME*, REFERENCE_TIME*,
                        WORD, WORD) override {
    return E_NOTIMPL;
  }
  HRESULT AllocCapFile(LPCOLESTR, ULONGLONG) override { return E_NOTIMPL; }
  HRESULT CopyCaptureFile(LPOLESTR, LPOLESTR, int, IUnknown*) override { return E_NOTIMPL; }

  HRESULT FindPin(IUnknown* source, PIN_DIRECTION dir, const GUID* category, const GUID* type,
                  BOOL unconnected, int index, IPin** pin) override {
    if (source == nullptr || pin == nullptr) return E_POINTER;
    *pin = nullptr;
    CComPtr<IBaseFilter> filter;
    if (FAILED(source->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)))) {
      // A pin given as the source stands for itself.
      CComPtr<IPin> self;
      if (FAILED(source->QueryInterface(IID_IPin, reinterpret_cast<void**>(&self))))
        return E_NOINTERFACE;
      // A pin passed as the source is the only candidate, so only index 0 can match; its direction
      // and connection state are not checked.
      if (index != 0 || !PinHasCategory(self, category) || !PinHasMajorType(self, type))
        return E_FAIL;
      *pin = self.Detach();
      return S_OK;
    }
    CComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins)) || pins == nullptr) return E_FAIL;
    int seen = 0;
    for (;;) {
      CComPtr<IPin> p;
      // Running out of pins before reaching the index ends in E_FAIL.
      if (pins->Next(1, &p, nullptr) != S_OK) return E_FAIL;
      PIN_DIRECTION d;
      if (FAILED(p->QueryDirection(&d)) || d != dir) continue;
      if (unconnected) {
        CComPtr<IPin> peer;
        if (SUCCEEDED(p->ConnectedTo(&peer)) && peer != nullptr) continue;
      }
      if (!PinHasCategory(p, category) || !PinHasMajorType(p, type)) continue;
      // Only pins passing every test are counted: with outputs A connected, then B and C free, and
      // unconnected set, index 1 yields C.
      if (seen++ == index) {
        *pin = p.Detach();
        return S_OK;
      }
    }
  }

 private:
  ~CaptureGraphBuilder() override {
    if (graph_ != nullptr) graph_->Release();
  }

  // Takes the first free output pin. Any failure, including one after the retry, is reported as
  // E_FAIL.
  HRESULT StartPin(IUnknown* source, const GUID* category, const GUID* type, IPin** out) {
    HRESULT hr = FindPin(source, PINDIR_OUTPUT, category, type, TRUE, 0, out);
    // A capture filter without a category on its pins still has its one stream.
    if (FAILED(hr) && category != nullptr && *category == PIN_CATEGORY_CAPTURE)
      hr = FindPin(source, PINDIR_OUTPUT, nullptr, type, TRUE, 0, out);
    return FAILED(hr) ? E_FAIL : S_OK;
  }

  // Tries each unconnected input in turn and returns the first success. Otherwise it returns the
  // last Connect error, or VFW_E_CANNOT_CONNECT when the filter has no free input.
  HRESULT ConnectToFilter(IPin* out, IBaseFilter* filter) {
    HRESULT last = VFW_E_CANNOT_CONNECT;
    for (int i = 0;; ++i) {
      CComPtr<IPin> in;
      if (FAILED(FindPin(filter, PINDIR_INPUT, nullptr, nullptr, TRUE, i, &in))) return last;
      last = graph_->Connect(out, in);
      if (SUCCEEDED(last)) return last;
    }
  }

  IGraphBuilder* graph_ = nullptr;
};

}  // namespace

HRESULT CreateCaptureGraphBuilder(REFIID iid, void** object) {
  return CreateObject<CaptureGraphBuilder>(iid, object);
}

}  // namespace dshow
