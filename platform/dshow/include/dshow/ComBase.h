#pragma once
// The base classes' object model: an object whose identity may belong to an outer object
// (aggregation), a count of live objects for unloading, and the class-factory template table a
// filter server declares.
#include <atomic>
#include <utility>

#include "dshow/Interfaces.h"

struct INonDelegatingUnknown {
  virtual HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG NonDelegatingAddRef() = 0;
  virtual ULONG NonDelegatingRelease() = 0;

 protected:
  ~INonDelegatingUnknown() = default;
};

class CUnknown : public INonDelegatingUnknown {
 public:
  CUnknown(LPCWSTR name, LPUNKNOWN outer, HRESULT* result = nullptr);
  virtual ~CUnknown();
  CUnknown(const CUnknown&) = delete;
  CUnknown& operator=(const CUnknown&) = delete;

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
  ULONG NonDelegatingAddRef() override;
  ULONG NonDelegatingRelease() override;
  // The identity that answers QueryInterface: the outer object when aggregated.
  LPUNKNOWN GetOwner() const { return owner_; }

  // Objects alive in this process (class factories' DllCanUnloadNow asks for zero).
  static LONG ObjectCount();

 protected:
  std::atomic<LONG> m_cRef{0};

 private:
  // The object's own IUnknown: it answers through the non-delegating methods.
  class Identity final : public IUnknown {
   public:
    explicit Identity(CUnknown* self) : self_(self) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
      return self_->NonDelegatingQueryInterface(iid, object);
    }
    ULONG AddRef() override { return self_->NonDelegatingAddRef(); }
    ULONG Release() override { return self_->NonDelegatingRelease(); }

   private:
    CUnknown* self_;
  };

  Identity identity_;
  LPUNKNOWN owner_;
};

// Makes an object of a type derived from CUnknown and hands out its interface `iid`; the object
// lives as long as that reference.
template <class T, class... Args>
HRESULT CreateObject(REFIID iid, void** object, Args&&... args) {
  auto* made = new T(std::forward<Args>(args)...);
  made->NonDelegatingAddRef();
  const HRESULT hr = made->NonDelegatingQueryInterface(iid, object);
  made->NonDelegatingRelease();
  return hr;
}

// Hands out `unknown` (already the right interface pointer) with a reference.
HRESULT GetInterface(LPUNKNOWN unknown, void** object);

// The IUnknown methods of a class derived from CUnknown and from interfaces.
#define DECLARE_IUNKNOWN                                       \
  HRESULT QueryInterface(REFIID iid, void** object) override { \
    return GetOwner()->QueryInterface(iid, object);            \
  }                                                            \
  ULONG AddRef() override { return GetOwner()->AddRef(); }     \
  ULONG Release() override { return GetOwner()->Release(); }

// An automation interface served to early-bound callers only: its IDispatch half has no type
// information and knows no names.
template <class Interface>
class NoDispatch : public Interface {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
};

using LPFNNewCOMObject = CUnknown* (*)(LPUNKNOWN outer, HRESULT* result);
using LPFNInitRoutine = void (*)(BOOL loading, const CLSID* clsid);

using AMOVIESETUP_MEDIATYPE = REGPINTYPES;
using AMOVIESETUP_PIN = REGFILTERPINS;

struct AMOVIESETUP_FILTER {
  const CLSID* clsID;
  LPCWSTR strName;
  DWORD dwMerit;
  UINT nPins;
  const AMOVIESETUP_PIN* lpPin;
};

class CFactoryTemplate {
 public:
  LPCWSTR m_Name;
  const CLSID* m_ClsID;
  LPFNNewCOMObject m_lpfnNew;
  LPFNInitRoutine m_lpfnInit;
  const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

  bool IsClassID(REFCLSID clsid) const { return *m_ClsID == clsid; }
  CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* result) const {
    return m_lpfnNew(outer, result);
  }
};

// The class factory over a table of templates: what a filter server's DllGetClassObject
// serves, and what DllCanUnloadNow answers (no live objects and no locks).
HRESULT AMovieGetClassObject(const CFactoryTemplate* templates, int count, REFCLSID clsid,
                             REFIID iid, void** object);
HRESULT AMovieCanUnloadNow();

// Registration of COM servers and filters.
HRESULT AMovieSetupRegisterServer(CLSID clsServer, LPCWSTR description, LPCWSTR fileName,
                                  LPCWSTR threadingModel = L"Both",
                                  LPCWSTR serverType = L"InprocServer32");
HRESULT AMovieSetupUnregisterServer(CLSID clsServer);
// Enters every template's server (the library at `path`) and, for templates with a setup
// record, the filter in the legacy filter category; or removes both.
HRESULT AMovieRegisterTemplates(const CFactoryTemplate* templates, int count, LPCWSTR path,
                                BOOL registering);
