/*
 * Tests the device-moniker lookups, the choice of a pin by direction and the removal of filters
 * downstream of a given one. A fake device scanner supplies three input devices in a fixed order,
 * so every name lookup has a known result. Box is a minimal filter: its pins accept only audio,
 * and its output pins can report a pin category through IKsPropertySet. Each Box adds its label to
 * a shared vector when it leaves its graph, which lets a test see the order of removal. MakeBox
 * hands a Box out as an IBaseFilter and can also return the raw pointer, so tests can reach pins
 * by name.
 */
#include "GraphUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "com/ComPtr.h"
#include "dshow/BaseFilter.h"
#include "dsound/SoundDevices.h"

namespace {

// Binds the moniker's property bag and copies its FriendlyName string out before VariantClear
// frees the BSTR.
std::wstring FriendlyName(IMoniker* moniker) {
  CComPtr<IPropertyBag> bag;
  moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
  VARIANT v;
  VariantInit(&v);
  bag->Read(L"FriendlyName", &v, nullptr);
  std::wstring name = v.bstrVal;
  VariantClear(&v);
  return name;
}

// Installs a scanner that returns "USB Mic Pro", "USB Mic" and "Line In" in that order, each with
// two input channels. The order decides which device wins when several match, and TearDown clears
// the scanner so later tests see the real one.
class DeviceLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dsound::SetDeviceScanner([] {
      std::vector<dsound::SoundDevice> cards;
      for (const wchar_t* name : {L"USB Mic Pro", L"USB Mic", L"Line In"}) {
        dsound::SoundDevice d;
        d.name = name;
        d.backend = dsound::DeviceBackend::kPortAudio;
        d.inputChannels = 2;
        cards.push_back(d);
      }
      return cards;
    });
  }
  void TearDown() override { dsound::SetDeviceScanner(nullptr); }
};

// Everything before the first '?' is kept. A leading '?' leaves an empty name, and a name without
// '?' is unchanged.
TEST(StripDeviceNameSuffixTest, KeepsTheNameBeforeTheFirstQuestionMark) {
  EXPECT_EQ(StripDeviceNameSuffix(L"Mic1?USB#2?x"), L"Mic1");
  EXPECT_EQ(StripDeviceNameSuffix(L"?Mic"), L"");
  EXPECT_EQ(StripDeviceNameSuffix(L"Line In"), L"Line In");
}

// The cases show the matching rule: a device matches when either name is a prefix of the other,
// the first device enumerated wins, and case counts. For example, "USB Mic" is a prefix of "USB
// Mic Pro", which comes first, so it beats the exact "USB Mic".
TEST_F(DeviceLookupTest, FindsByTheShorterOfTheTwoNames) {
  struct Case {
    const wchar_t* wanted;
    const wchar_t* found;  // null: none
  };
  const Case cases[] = {
      {L"USB Mic Pro (2 channels)", L"USB Mic Pro"},  // the friendly name starts the wanted one
      {L"Line", L"Line In"},                          // the wanted name starts the friendly one
      {L"USB Mic", L"USB Mic Pro"},                   // two match: the first enumerated wins
      {L"", L"USB Mic Pro"},                          // empty matches the first device
      {L"usb mic", nullptr},                          // case counts
      {L"Headset", nullptr},
  };
  for (const Case& c : cases) {
    CComPtr<IMoniker> moniker;
    const HRESULT hr = FindDeviceMonikerByName(CLSID_AudioInputDeviceCategory, c.wanted, &moniker);
    // A lookup that finds nothing must also leave the output moniker empty.
    if (c.found == nullptr) {
      EXPECT_EQ(hr, E_FAIL) << c.wanted;
      EXPECT_EQ(moniker, nullptr) << c.wanted;
    } else {
      ASSERT_EQ(hr, S_OK) << c.wanted;
      EXPECT_EQ(FriendlyName(moniker), c.found) << c.wanted;
    }
  }
  // A stripped name that became empty finds the first device too.
  CComPtr<IMoniker> first;
  // "?USB" strips to "", and an empty name is a prefix of every friendly name, so the first device
  // matches.
  ASSERT_EQ(FindDeviceMonikerByName(CLSID_AudioInputDeviceCategory,
                                    StripDeviceNameSuffix(L"?USB").c_str(), &first),
            S_OK);
  EXPECT_EQ(FriendlyName(first), L"USB Mic Pro");
}

// GetFirstDeviceMoniker returns the first device enumerated. A category with no scanned devices
// makes both lookups fail with E_FAIL and leaves the output null.
TEST_F(DeviceLookupTest, FirstDeviceOfACategoryOrFailure) {
  CComPtr<IMoniker> moniker;
  ASSERT_EQ(GetFirstDeviceMoniker(CLSID_AudioInputDeviceCategory, &moniker), S_OK);
  EXPECT_EQ(FriendlyName(moniker), L"USB Mic Pro");
  const CLSID empty = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
  CComPtr<IMoniker> none;
  EXPECT_EQ(GetFirstDeviceMoniker(empty, &none), E_FAIL);
  EXPECT_EQ(FindDeviceMonikerByName(empty, L"x", &none), E_FAIL);
  EXPECT_EQ(none, nullptr);
}

// Filters with the pins a test asks for: inputs and outputs of one type, outputs optionally
// in a pin category. Each records in `removed` when it leaves its graph.
constexpr CLSID kBoxClass = {
    0x3D6A4C30, 0x3333, 0x4C6C, {0xA2, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x01}};

class Box;

// Accepts a connection only for audio major types; S_FALSE rejects any other.
class BoxIn final : public CBaseInputPin {
 public:
  BoxIn(CBaseFilter* f, CCritSec* lock, LPCWSTR name)
      : CBaseInputPin(L"in", f, lock, nullptr, name) {}
  HRESULT CheckMediaType(const CMediaType* mt) override {
    return mt->majortype == MEDIATYPE_Audio ? S_OK : S_FALSE;
  }
};

// Output pin that offers a single audio media type. Only when it has a category does it also
// expose IKsPropertySet, so the category lookup sees it.
class BoxOut final : public CBaseOutputPin, public IKsPropertySet {
 public:
  BoxOut(CBaseFilter* f, CCritSec* lock, LPCWSTR name, const GUID* category)
      : CBaseOutputPin(L"out", f, lock, nullptr, name), category_(category) {}
  // Both bases declare the IUnknown methods, so these route all three to the nondelegating
  // versions and the object keeps one reference count.
  HRESULT QueryInterface(REFIID iid, void** o) override {
    return NonDelegatingQueryInterface(iid, o);
  }
  ULONG AddRef() override { return NonDelegatingAddRef(); }
  ULONG Release() override { return NonDelegatingRelease(); }
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** o) override {
    if (iid == IID_IKsPropertySet && category_ != nullptr)
      return GetInterface(static_cast<IKsPropertySet*>(this), o);
    return CBaseOutputPin::NonDelegatingQueryInterface(iid, o);
  }
  HRESULT CheckMediaType(const CMediaType* mt) override {
    return mt->majortype == MEDIATYPE_Audio ? S_OK : S_FALSE;
  }
  HRESULT GetMediaType(int position, CMediaType* mt) override {
    // Only position 0 is offered; VFW_S_NO_MORE_ITEMS ends the enumeration.
    if (position != 0) return VFW_S_NO_MORE_ITEMS;
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Audio);
    return S_OK;
  }
  // Asks for one 16-byte buffer. The values the allocator actually grants are discarded.
  HRESULT DecideBufferSize(IMemAllocator* a, ALLOCATOR_PROPERTIES* p) override {
    p->cBuffers = 1;
    p->cbBuffer = 16;
    ALLOCATOR_PROPERTIES actual{};
    return a->SetProperties(p, &actual);
  }
  HRESULT Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_NOTIMPL; }
  // Writes the category whatever property set or id is asked for, so the caller's buffer must hold
  // a GUID.
  HRESULT Get(REFGUID, DWORD, LPVOID, DWORD, LPVOID data, DWORD, DWORD* got) override {
    *static_cast<GUID*>(data) = *category_;
    if (got != nullptr) *got = sizeof(GUID);
    return S_OK;
  }
  HRESULT QuerySupported(REFGUID, DWORD, DWORD* s) override {
    *s = KSPROPERTY_SUPPORT_GET;
    return S_OK;
  }

 private:
  // Null means no IKsPropertySet. The pointer is borrowed; the tests pass the addresses of global
  // GUIDs.
  const GUID* category_;
};

// Creates the input pins In0, In1, … first and then the output pins Out0, Out1, …, so pin indexes
// list the inputs before the outputs.
class Box final : public CBaseFilter {
 public:
  Box(const wchar_t* name, int inputs, std::vector<const GUID*> outputs,
      std::vector<std::wstring>* removed)
      : CBaseFilter(name, nullptr, &lock_, kBoxClass), label_(name), removed_(removed) {
    for (int i = 0; i < inputs; ++i)
      pins_.push_back(std::make_unique<BoxIn>(this, &lock_, (L"In" + std::to_wstring(i)).c_str()));
    for (size_t i = 0; i < outputs.size(); ++i)
      pins_.push_back(std::make_unique<BoxOut>(this, &lock_, (L"Out" + std::to_wstring(i)).c_str(),
                                               outputs[i]));
  }
  int GetPinCount() override { return static_cast<int>(pins_.size()); }
  // An index out of range gives nullptr rather than failing.
  CBasePin* GetPin(int n) override {
    return n >= 0 && n < GetPinCount() ? pins_[static_cast<size_t>(n)].get() : nullptr;
  }
  // A null graph means the filter is leaving its graph. The label is recorded before the base
  // call, so the vector follows the order of removal.
  HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override {
    if (graph == nullptr && removed_ != nullptr) removed_->push_back(label_);
    return CBaseFilter::JoinFilterGraph(graph, name);
  }
  CBasePin* Pin(const std::wstring& name) {
    for (auto& p : pins_)
      if (p->Name() == name) return p.get();
    return nullptr;
  }

 private:
  CCritSec lock_;
  std::wstring label_;
  // Borrowed and may be null, in which case removals are not recorded.
  std::vector<std::wstring>* removed_;
  std::vector<std::unique_ptr<CBasePin>> pins_;
};

// The explicit reference around the query keeps the count from touching zero while the interface
// is obtained. Afterwards the returned pointer holds the only reference, so *raw stays valid only
// as long as that pointer lives.
CComPtr<IBaseFilter> MakeBox(const wchar_t* name, int inputs, std::vector<const GUID*> outputs,
                             std::vector<std::wstring>* removed = nullptr, Box** raw = nullptr) {
  auto* box = new Box(name, inputs, std::move(outputs), removed);
  if (raw != nullptr) *raw = box;
  CComPtr<IBaseFilter> filter;
  box->NonDelegatingAddRef();
  box->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
  box->NonDelegatingRelease();
  return filter;
}

// With a preview pin and a capture pin, the capture pin Out1 is chosen. A filter with a single
// output gets that pin whatever its category. A direction with no pins gives E_FAIL. Two outputs
// where none reports capture (one without a category, one preview) give E_NOTIMPL and leave the
// pin null.
TEST(PinByDirectionTest, OnePinOrTheCapturePin) {
  const GUID& capture = PIN_CATEGORY_CAPTURE;
  const GUID& preview = PIN_CATEGORY_PREVIEW;
  Box* two = nullptr;
  auto twoOut = MakeBox(L"two", 0, {&preview, &capture}, nullptr, &two);
  int count = -1;
  EXPECT_EQ(CountPinsByDirection(twoOut, PINDIR_OUTPUT, &count), S_OK);
  EXPECT_EQ(count, 2);
  CComPtr<IPin> pin;
  ASSERT_EQ(GetPinByDirection(twoOut, PINDIR_OUTPUT, &pin), S_OK);
  EXPECT_EQ(pin.get(), static_cast<IPin*>(two->Pin(L"Out1")));

  Box* one = nullptr;
  auto oneOut = MakeBox(L"one", 1, {&preview}, nullptr, &one);
  pin.Release();
  ASSERT_EQ(GetPinByDirection(oneOut, PINDIR_OUTPUT, &pin), S_OK);
  EXPECT_EQ(pin.get(), static_cast<IPin*>(one->Pin(L"Out0")));

  pin.Release();
  EXPECT_EQ(GetPinByDirection(twoOut, PINDIR_INPUT, &pin), E_FAIL);
  auto noCapture = MakeBox(L"plain", 0, {nullptr, &preview});
  EXPECT_EQ(GetPinByDirection(noCapture, PINDIR_OUTPUT, &pin), E_NOTIMPL);
  EXPECT_EQ(pin, nullptr);
}

// Builds the chain source → A → B. Removal must reach B before A, keep the source in the graph and
// leave its output pin unconnected.
TEST(RemoveDownstreamFiltersTest, RemovesDepthFirstAndKeepsTheFilter) {
  std::vector<std::wstring> removed;
  Box *source = nullptr, *a = nullptr, *b = nullptr;
  auto s = MakeBox(L"source", 0, {nullptr}, &removed, &source);
  auto fa = MakeBox(L"A", 1, {nullptr}, &removed, &a);
  auto fb = MakeBox(L"B", 1, {}, &removed, &b);
  CComPtr<IGraphBuilder> graph;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(&graph)),
            S_OK);
  graph->AddFilter(s, L"source");
  graph->AddFilter(fa, L"A");
  graph->AddFilter(fb, L"B");
  ASSERT_EQ(graph->ConnectDirect(source->Pin(L"Out0"), a->Pin(L"In0"), nullptr), S_OK);
  ASSERT_EQ(graph->ConnectDirect(a->Pin(L"Out0"), b->Pin(L"In0"), nullptr), S_OK);

  RemoveDownstreamFilters(graph, s);
  EXPECT_EQ(removed, (std::vector<std::wstring>{L"B", L"A"}));
  CComPtr<IBaseFilter> still;
  EXPECT_EQ(graph->FindFilterByName(L"source", &still), S_OK);
  EXPECT_FALSE(source->Pin(L"Out0")->IsConnected());
  RemoveDownstreamFilters(graph, nullptr);  // nothing happens
}

}  // namespace
