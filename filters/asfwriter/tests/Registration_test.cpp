// The server library registers itself, is found among the legacy filters, creates the filter
// through the moniker, and unregisters without a trace.
#include "AsfTestSupport.h"
#include "com/Com.h"
#include "testsupport/DeviceLookup.h"
#include "testsupport/Sandbox.h"
#include "win32/Error.h"
#include "win32/Module.h"
#include "win32/Path.h"
#include "win32/Registry.h"

using namespace asftest;

namespace {

std::wstring TextValue(const std::wstring& keyName, LPCWSTR value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_READ, &key) !=
      static_cast<LONG>(ERROR_SUCCESS))
    return L"<none>";
  wchar_t buffer[1024] = {};
  DWORD size = sizeof(buffer) - sizeof(wchar_t), type = 0;
  RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
  RegCloseKey(key);
  return buffer;
}

// Returns 0 when the key cannot be opened.
DWORD DwordValue(const std::wstring& keyName, LPCWSTR value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_READ, &key) !=
      static_cast<LONG>(ERROR_SUCCESS))
    return 0;
  DWORD data = 0, size = sizeof(data), type = 0;
  RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &size);
  RegCloseKey(key);
  return data;
}

TEST(RegistrationTest, RegisteredListedCreatedUnregisteredGone) {
  const std::wstring path = win32::FromPath(testsupport::ProgramDir() / "libAsfScribe.so");
  HMODULE server = LoadLibraryW(path.c_str());
  ASSERT_NE(server, nullptr);
  using Entry = HRESULT (*)();
  auto reg = reinterpret_cast<Entry>(GetProcAddress(server, "DllRegisterServer"));
  auto unreg = reinterpret_cast<Entry>(GetProcAddress(server, "DllUnregisterServer"));
  ASSERT_NE(reg, nullptr);
  ASSERT_NE(unreg, nullptr);
  EXPECT_NE(GetProcAddress(server, "DllGetClassObject"), nullptr);
  EXPECT_NE(GetProcAddress(server, "DllCanUnloadNow"), nullptr);
  ASSERT_EQ(reg(), S_OK);

  const std::wstring serverKey = L"CLSID\\{DCB753B5-EABB-4E0E-8544-E018CD32F327}\\InprocServer32";
  // The server key's default value must be the very path the library was loaded from.
  EXPECT_EQ(TextValue(serverKey, L""), path);
  EXPECT_EQ(TextValue(serverKey, L"ThreadingModel"), L"Both");
  {
    CComPtr<IMoniker> m = testsupport::FindDevice(CLSID_LegacyAmFilterCategory, L"Tarn ASF Writer");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(DwordValue(L"CLSID\\" + com::GuidText(CLSID_LegacyAmFilterCategory) +
                             L"\\Instance\\{DCB753B5-EABB-4E0E-8544-E018CD32F327}",
                         L"Merit"),
              0x200000u);
    CComPtr<IBaseFilter> filter;
    ASSERT_EQ(m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)),
              S_OK);
    CLSID clsid{};
    filter->GetClassID(&clsid);
    EXPECT_EQ(clsid, CLSID_AsfScribe);
    CComPtr<IPin> video, audio;
    EXPECT_EQ(filter->FindPin(L"Video In", &video), S_OK);
    EXPECT_EQ(filter->FindPin(L"Audio In", &audio), S_OK);
    CComPtr<IFileSinkFilter> sink;
    EXPECT_EQ(filter->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink)), S_OK);
  }
  CoFreeUnusedLibraries();

  // After unregistration the filter is no longer listed, the server key is gone, and creating the
  // class fails as not registered.
  ASSERT_EQ(unreg(), S_OK);
  EXPECT_EQ(testsupport::FindDevice(CLSID_LegacyAmFilterCategory, L"Tarn ASF Writer"), nullptr);
  EXPECT_EQ(TextValue(serverKey, L"ThreadingModel"), L"<none>");
  IUnknown* none = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_AsfScribe, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&none)),
            REGDB_E_CLASSNOTREG);
  // The library is freed only after its unregister entry has run.
  FreeLibrary(server);
}

}  // namespace
