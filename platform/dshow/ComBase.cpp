// Objects, class factories over template tables, and server registration.
#include "dshow/ComBase.h"

#include "com/ComPtr.h"
#include "com/Object.h"

namespace {

// Count of live CUnknown objects, raised in the constructor and lowered in the destructor;
// AMovieCanUnloadNow reports that the server can unload only when this and g_locks are both zero.
std::atomic<LONG> g_objects{0};
// Net LockServer count: each TRUE adds one and each FALSE takes one away.
std::atomic<LONG> g_locks{0};

// Class factory for one entry of a template table; it holds only a pointer to that entry, so the
// table must outlive every factory handed out.
class ClassFactory final : public ComObject<IClassFactory> {
 public:
  explicit ClassFactory(const CFactoryTemplate* t) : ComObject(IID_IClassFactory), template_(t) {}
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // An aggregating outer object may only ask for the inner identity.
    if (outer != nullptr && iid != IID_IUnknown) return E_NOINTERFACE;
    HRESULT hr = S_OK;
    // The template reports construction errors through hr; a null result with a successful hr is
    // reported as out of memory.
    CUnknown* made = template_->CreateInstance(outer, &hr);
    if (made == nullptr) return FAILED(hr) ? hr : E_OUTOFMEMORY;
    // The object was built but its construction failed, so it is deleted before any reference is
    // taken.
    if (FAILED(hr)) {
      delete made;
      return hr;
    }
    // The temporary reference keeps the object alive across the query: if the query fails, the
    // release drops the count back and deletes the object, and if it succeeds, the reference the
    // query added is the only one left, owned by the caller.
    made->NonDelegatingAddRef();
    hr = made->NonDelegatingQueryInterface(iid, object);
    made->NonDelegatingRelease();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    lock ? ++g_locks : --g_locks;
    return S_OK;
  }

 private:
  const CFactoryTemplate* template_;
};

}  // namespace

CUnknown::CUnknown(LPCWSTR, LPUNKNOWN outer, HRESULT*)
    : identity_(this), owner_(outer != nullptr ? outer : &identity_) {
  ++g_objects;
}

CUnknown::~CUnknown() { --g_objects; }

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  // Only IUnknown is answered here; subclasses answer their own interfaces and fall back to this.
  if (iid == IID_IUnknown) return GetInterface(&identity_, object);
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(++m_cRef); }

ULONG CUnknown::NonDelegatingRelease() {
  const LONG n = --m_cRef;
  if (n == 0) {
    m_cRef = 1;  // guards against re-entry while the destructor runs
    delete this;
    return 0;
  }
  return static_cast<ULONG>(n);
}

LONG CUnknown::ObjectCount() { return g_objects.load(); }

// Stores the pointer exactly as given and adds a reference through it, so callers must pass the
// pointer already cast to the requested interface.
HRESULT GetInterface(LPUNKNOWN unknown, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = unknown;
  unknown->AddRef();
  return S_OK;
}

HRESULT AMovieGetClassObject(const CFactoryTemplate* templates, int count, REFCLSID clsid,
                             REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
  // Linear search by class ID; the first matching template wins, so later entries with the same ID
  // are never reached.
  for (int i = 0; i < count; ++i) {
    if (!templates[i].IsClassID(clsid)) continue;
    *object = static_cast<IClassFactory*>(new ClassFactory(&templates[i]));
    return S_OK;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT AMovieCanUnloadNow() {
  return g_objects.load() == 0 && g_locks.load() == 0 ? S_OK : S_FALSE;
}

HRESULT AMovieSetupRegisterServer(CLSID clsServer, LPCWSTR description, LPCWSTR fileName,
                                  LPCWSTR threadingModel, LPCWSTR) {
  if (description == nullptr || fileName == nullptr) return E_POINTER;
  return com::RegisterInprocServer(clsServer, description, fileName,
                                   threadingModel != nullptr ? threadingModel : L"Both");
}

HRESULT AMovieSetupUnregisterServer(CLSID clsServer) {
  return com::UnregisterInprocServer(clsServer);
}

// Registering writes each template's COM server entry before its filter data; unregistering
// removes the filter data before the server entry, the reverse order. The first failure stops the
// loop, and templates already handled stay as they are.
HRESULT AMovieRegisterTemplates(const CFactoryTemplate* templates, int count, LPCWSTR path,
                                BOOL registering) {
  CComPtr<IFilterMapper2> mapper;
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFilterMapper2, reinterpret_cast<void**>(&mapper));
  if (FAILED(hr)) return hr;
  for (int i = 0; i < count; ++i) {
    const CFactoryTemplate& t = templates[i];
    if (registering) {
      hr = AMovieSetupRegisterServer(*t.m_ClsID, t.m_Name, path);
      if (FAILED(hr)) return hr;
    }
    if (const AMOVIESETUP_FILTER* setup = t.m_pAMovieSetup_Filter) {
      if (registering) {
        // Version 1 of REGFILTER2, carrying the merit and the pin array from the template's setup
        // data.
        REGFILTER2 data{1, setup->dwMerit, setup->nPins, setup->lpPin};
        hr =
            mapper->RegisterFilter(*setup->clsID, setup->strName, nullptr, nullptr, nullptr, &data);
      } else {
        hr = mapper->UnregisterFilter(nullptr, nullptr, *setup->clsID);
      }
      if (FAILED(hr)) return hr;
    }
    if (!registering) {
      hr = AMovieSetupUnregisterServer(*t.m_ClsID);
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}
