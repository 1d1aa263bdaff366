/*
 * Tests the COM runtime: GUID text round trips, BSTR length and VARIANT copying, per-thread
 * CoInitialize counting, and CoCreateInstance. CoCreateInstance is tested through
 * process-registered class factories and through registry-entered in-process servers. Thing counts
 * live instances in a static so the tests can see when the last reference frees an object.
 * ThingFactory serves Thing objects through GetThingFactory, which is registered with
 * com::RegisterClassFactory for kThing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "com/Com.h"
#include "com/ComPtr.h"
#include "com/OleAuto.h"
#include "win32/Registry.h"

namespace {

constexpr CLSID kThing = {
    0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

TEST(GuidTextTest, RoundTripsThroughTheBracedForm) {
  wchar_t text[39];
  // The braced form needs 38 characters plus the terminator; a 38-character buffer gets 0 and no
  // text.
  EXPECT_EQ(StringFromGUID2(kThing, text, 38), 0);  // one short of the terminator
  ASSERT_EQ(StringFromGUID2(kThing, text, 39), 39);
  EXPECT_STREQ(text, L"{12345678-9ABC-DEF0-0123-456789ABCDEF}");
  CLSID back{};
  ASSERT_EQ(CLSIDFromString(text, &back), S_OK);
  EXPECT_EQ(back, kThing);
  // Each string fails in one way: empty, missing closing brace, no braces, a non-hex digit G, and
  // trailing text after the brace.
  for (const wchar_t* bad :
       {L"", L"{12345678-9ABC-DEF0-0123-456789ABCDEF", L"12345678",
        L"{12345678-9ABC-DEF0-0123-456789ABCDEG}", L"{12345678-9ABC-DEF0-0123-456789ABCDEF}x"})
    EXPECT_EQ(CLSIDFromString(bad, &back), E_INVALIDARG) << bad;
}

TEST(BstrTest, KeepsLengthAndEmbeddedZeros) {
  // Three characters with a zero in the middle: the stored length keeps all three, and a
  // terminator still follows at index 3.
  BSTR s = SysAllocStringLen(L"a\0b", 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 3u);
  EXPECT_EQ(s[3], L'\0');
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = s;
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
  // The copy gets its own string, so clearing both variants frees two separate strings.
  EXPECT_NE(copy.bstrVal, s);
  EXPECT_EQ(SysStringLen(copy.bstrVal), 3u);
  VariantClear(&v);
  VariantClear(&copy);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
}

TEST(CoInitializeTest, CountsPerThreadAndRefusesAnotherModel) {
  // Runs on its own thread so the per-thread initialisation state starts fresh and does not carry
  // into other tests.
  std::thread([] {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    // A different threading model is refused while the thread is initialised, and the refused call
    // adds no count.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    // Two calls match the S_OK and S_FALSE initialisations; only then does the count reach zero.
    CoUninitialize();
    CoUninitialize();
    // With the count back at zero, the other model is accepted.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
  }).join();
}

class Thing final : public IUnknown {
 public:
  static std::atomic<int> alive;
  Thing() { ++alive; }
  // Hands out only IUnknown, adding the reference the caller will release.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 private:
  ~Thing() { --alive; }
  std::atomic<ULONG> refs_{1};
};
std::atomic<int> Thing::alive{0};

// A single static instance: AddRef and Release return fixed numbers and never delete it.
class ThingFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *out = this;
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    // The new Thing starts with one reference; QueryInterface adds the caller's, and Release drops
    // the creator's. The caller then holds the only reference, and on a failed query the Release
    // deletes the object.
    auto* t = new Thing;
    const HRESULT hr = t->QueryInterface(iid, out);
    t->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// Matches the factory-getter form RegisterClassFactory takes; the class id is ignored because only
// kThing is registered with it.
HRESULT GetThingFactory(REFCLSID, REFIID iid, void** out) {
  static ThingFactory factory;
  return factory.QueryInterface(iid, out);
}

TEST(CoCreateInstanceTest, ServesProcessFactoriesAndReleasesThroughTheSmartPointer) {
  com::RegisterClassFactory(kThing, GetThingFactory);
  {
    CComPtr<IUnknown> thing;
    ASSERT_EQ(CoCreateInstance(kThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&thing)),
              S_OK);
    EXPECT_EQ(Thing::alive.load(), 1);
    CComPtr<IUnknown> copy = thing;
    // The copy still holds a reference, so the object stays alive until the scope ends.
    thing.Release();
    EXPECT_EQ(Thing::alive.load(), 1);
  }
  EXPECT_EQ(Thing::alive.load(), 0);
  IUnknown* none = nullptr;
  // Process factories serve only the in-process context; asking for a local server finds no class.
  EXPECT_EQ(CoCreateInstance(kThing, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&none)),
            REGDB_E_CLASSNOTREG);
  // Registering a null getter removes the class.
  com::RegisterClassFactory(kThing, nullptr);
  EXPECT_EQ(CoCreateInstance(kThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&none)),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(none, nullptr);
}

TEST(CoCreateInstanceTest, LoadsServersOnlyByAbsolutePath) {
  // A bare library name is not searched for; only an absolute path is loaded.
  ASSERT_EQ(com::RegisterInprocServer(kThing, L"thing", L"libcom.so", L"Both"), S_OK);
  IUnknown* none = nullptr;
  EXPECT_EQ(CoCreateInstance(kThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&none)),
            CO_E_DLLNOTFOUND);
  // An absolute path to a missing file fails the same way.
  ASSERT_EQ(com::RegisterInprocServer(kThing, L"thing", L"/nonexistent/libthing.so", L"Both"),
            S_OK);
  EXPECT_EQ(CoCreateInstance(kThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&none)),
            CO_E_DLLNOTFOUND);
  // Once unregistered, the class is unknown rather than its library missing.
  ASSERT_EQ(com::UnregisterInprocServer(kThing), S_OK);
  EXPECT_EQ(CoCreateInstance(kThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&none)),
            REGDB_E_CLASSNOTREG);
}

}  // namespace
