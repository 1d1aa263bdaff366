// The system device enumerator and the filter mapper. Categories are built when enumerated:
// sound devices from the sound-device layer, system filters from the layer's own table, and
// filters registered in the registry file under CLSID\{category}\Instance.
#include <functional>
#include <vector>

#include "DeviceFilters.h"
#include "SnapshotEnumerator.h"
#include "SystemFilters.h"
#include "com/ComPtr.h"
#include "com/Object.h"
#include "dshow/ComBase.h"
#include "dsound/SoundDevices.h"
#include "win32/Error.h"
#include "win32/Registry.h"

namespace dshow {
namespace {

using Binder = std::function<HRESULT(IBaseFilter**)>;

// One enumerated device or filter: the names its moniker reports and how to create its filter.
struct DeviceRecord {
  std::wstring friendlyName;
  std::wstring displayName;
  CLSID clsid = GUID_NULL;
  std::wstring devicePath;  // cameras only
  // Creates the filter when the moniker is bound; each binder captures its own copy of the name,
  // node or class it needs, so the record stays usable after the source list is gone.
  Binder bind;
};

HRESULT CreateByClass(REFCLSID clsid, IBaseFilter** filter) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void**>(filter));
}

// Read-only bag over a copy of the record, handed out by BindToStorage.
class PropertyBag final : public CUnknown, public IPropertyBag {
 public:
  explicit PropertyBag(const DeviceRecord& record)
      : CUnknown(L"device property bag", nullptr), record_(record) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IPropertyBag) return GetInterface(static_cast<IPropertyBag*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
    if (name == nullptr || value == nullptr) return E_POINTER;
    // The caller's VARIANT must be empty or already a string; any other type is refused rather
    // than converted.
    if (value->vt != VT_EMPTY && value->vt != VT_BSTR) return E_FAIL;
    const std::wstring key = name;
    std::wstring text;
    // FriendlyName is always answered, even when empty; CLSID only when the record has one, and
    // DevicePath only for records that carry a path. Any other name gives E_FAIL and leaves the
    // VARIANT untouched.
    if (key == L"FriendlyName")
      text = record_.friendlyName;
    else if (key == L"CLSID" && record_.clsid != GUID_NULL)
      text = com::GuidText(record_.clsid);
    else if (key == L"DevicePath" && !record_.devicePath.empty())
      text = record_.devicePath;
    else
      return E_FAIL;
    // Frees any string the caller passed in before it is overwritten.
    VariantClear(value);
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocString(text.c_str());
    return value->bstrVal != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT Write(LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }

 private:
  DeviceRecord record_;
};

class DeviceMoniker final : public CUnknown, public IMoniker {
 public:
  explicit DeviceMoniker(DeviceRecord record)
      : CUnknown(L"device moniker", nullptr), record_(std::move(record)) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IMoniker) return GetInterface(static_cast<IMoniker*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  // Each bind calls the record's binder, so every call creates a new filter; the local pointer
  // drops its own reference once the query has handed out the requested interface.
  HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    CComPtr<IBaseFilter> filter;
    const HRESULT hr = record_.bind(&filter);
    if (FAILED(hr)) return hr;
    // A binder that succeeds but leaves the pointer null is reported as a failure.
    if (filter == nullptr) return E_FAIL;
    return filter->QueryInterface(iid, out);
  }
  HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    return CreateObject<PropertyBag>(iid, out, record_);
  }
  HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override {
    if (name == nullptr) return E_POINTER;
    // Room for the text plus a terminator: an 18-character name takes 19 wide characters. The
    // caller frees the buffer with CoTaskMemFree.
    const size_t bytes = (record_.displayName.size() + 1) * sizeof(wchar_t);
    *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (*name == nullptr) return E_OUTOFMEMORY;
    std::copy(record_.displayName.begin(), record_.displayName.end(), *name);
    (*name)[record_.displayName.size()] = 0;
    return S_OK;
  }

 private:
  DeviceRecord record_;
};

// Adds the reference handed to the enumerator's caller for each moniker made from the snapshot.
IMoniker* NewMoniker(const DeviceRecord& record) {
  auto* moniker = new DeviceMoniker(record);
  moniker->NonDelegatingAddRef();
  return moniker;
}

using MonikerEnumerator = SnapshotEnumerator<IEnumMoniker, IMoniker, DeviceRecord, NewMoniker>;

// The first query fetches only the type and byte size; anything but a REG_SZ of at least one
// character gives an empty string.
std::wstring ReadString(HKEY key, LPCWSTR name) {
  DWORD size = 0, type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) !=
          static_cast<LONG>(ERROR_SUCCESS) ||
      type != REG_SZ || size < sizeof(wchar_t))
    return {};
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size) !=
      static_cast<LONG>(ERROR_SUCCESS))
    return {};
  // The stored size usually counts the terminator: "Cam" is 8 bytes, so 4 characters are read and
  // then trimmed to 3. A value stored without a terminator keeps its full length.
  text.resize(text.find(L'\0') == std::wstring::npos ? text.size() : text.find(L'\0'));
  return text;
}

struct RegisteredFilter {
  std::wstring instance;
  std::wstring name;
  CLSID clsid;
  DWORD merit;
};

// A category with no Instance key gives an empty list.
std::vector<RegisteredFilter> Registered(REFCLSID category) {
  std::vector<RegisteredFilter> out;
  HKEY root = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, CategoryInstanceKey(category).c_str(), 0, KEY_READ, &root) !=
      static_cast<LONG>(ERROR_SUCCESS))
    return out;
  // Subkeys are enumerated by index until RegEnumKeyExW reports an error, which includes running
  // out of subkeys.
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    // Reset on each pass, because RegEnumKeyExW overwrites it with the length of the name it
    // returned.
    DWORD length = 256;
    if (RegEnumKeyExW(root, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        static_cast<LONG>(ERROR_SUCCESS))
      break;
    HKEY key = nullptr;
    // A subkey that cannot be opened is skipped, and the index still advances.
    if (RegOpenKeyExW(root, name, 0, KEY_READ, &key) != static_cast<LONG>(ERROR_SUCCESS)) continue;
    // Merit starts as MERIT_DO_NOT_USE and is replaced only by a Merit value of type REG_DWORD.
    RegisteredFilter f{name, ReadString(key, L"FriendlyName"), GUID_NULL, MERIT_DO_NOT_USE};
    const std::wstring clsid = ReadString(key, L"CLSID");
    DWORD merit = 0, size = sizeof(merit), type = 0;
    if (RegQueryValueExW(key, L"Merit", nullptr, &type, reinterpret_cast<LPBYTE>(&merit), &size) ==
            static_cast<LONG>(ERROR_SUCCESS) &&
        type == REG_DWORD)
      f.merit = merit;
    RegCloseKey(key);
    // Entries whose CLSID value is missing or does not parse are dropped.
    if (SUCCEEDED(CLSIDFromString(clsid.c_str(), &f.clsid))) out.push_back(f);
  }
  RegCloseKey(root);
  return out;
}

DeviceRecord SoftwareRecord(REFCLSID category, const std::wstring& name, REFCLSID clsid,
                            const std::wstring& instance) {
  DeviceRecord r;
  r.friendlyName = name;
  r.clsid = clsid;
  // Category {A} with instance Foo gives "@device:sw:{A}\Foo".
  r.displayName = L"@device:sw:" + com::GuidText(category) + L"\\" + instance;
  r.bind = [clsid](IBaseFilter** filter) { return CreateByClass(clsid, filter); };
  return r;
}

void AddRegistered(REFCLSID category, std::vector<DeviceRecord>* records) {
  for (const RegisteredFilter& f : Registered(category))
    records->push_back(SoftwareRecord(category, f.name, f.clsid, f.instance));
}

// Built-in entries come first for the four known categories, then the category's registry entries
// are appended; any other category yields only registry entries.
std::vector<DeviceRecord> CategoryRecords(REFCLSID category) {
  std::vector<DeviceRecord> records;
  if (category == CLSID_AudioRendererCategory) {
    for (const std::wstring& name : dsound::RendererNames()) {
      DeviceRecord r;
      r.friendlyName = name;
      r.clsid = CLSID_DSoundRender;
      r.displayName = L"@device:cm:" + com::GuidText(category) + L"\\" + name;
      // The renderer is created by device name when the moniker is bound, not while enumerating.
      r.bind = [name](IBaseFilter** filter) { return CreateAudioRenderer(name, filter); };
      records.push_back(std::move(r));
    }
  } else if (category == CLSID_AudioInputDeviceCategory) {
    for (const dsound::SoundDevice& device : dsound::CaptureDevices()) {
      const std::wstring name = device.name;
      DeviceRecord r;
      r.friendlyName = name;
      r.clsid = CLSID_AudioRecord;
      r.displayName = L"@device:cm:" + com::GuidText(category) + L"\\" + name;
      r.bind = [name](IBaseFilter** filter) { return CreateAudioCapture(name, filter); };
      records.push_back(std::move(r));
    }
  } else if (category == CLSID_VideoInputDeviceCategory) {
    for (const CameraNode& node : V4l2Cameras()) {
      DeviceRecord r;
      r.friendlyName = node.name;
      r.clsid = CLSID_V4l2Camera;
      r.devicePath = node.devicePath;
      // Camera display names are "@device:pnp:", then the device path, a backslash and the video
      // input category GUID.
      r.displayName =
          L"@device:pnp:" + node.devicePath + L"\\" + com::GuidText(CLSID_VideoInputDeviceCategory);
      r.bind = [node](IBaseFilter** filter) { return CreateV4l2Camera(node, filter); };
      records.push_back(std::move(r));
    }
    // The test camera is listed after the real cameras, and only when it is enabled.
    if (TestCameraEnabled()) {
      DeviceRecord r;
      r.friendlyName = kTestCameraName;
      r.clsid = CLSID_TestPatternCamera;
      r.devicePath = kTestCameraPath;
      r.displayName = std::wstring(L"@device:pnp:") + kTestCameraPath + L"\\" +
                      com::GuidText(CLSID_VideoInputDeviceCategory);
      r.bind = [](IBaseFilter** filter) {
        return CreateTestCamera(IID_IBaseFilter, reinterpret_cast<void**>(filter));
      };
      records.push_back(std::move(r));
    }
    for (const ExtraTestCamera& camera : ExtraTestCameras()) {
      DeviceRecord r;
      r.friendlyName = camera.name;
      r.clsid = CLSID_TestPatternCamera;
      r.devicePath = camera.devicePath;
      r.displayName = L"@device:pnp:" + camera.devicePath + L"\\" +
                      com::GuidText(CLSID_VideoInputDeviceCategory);
      r.bind = [camera](IBaseFilter** filter) { return CreateExtraTestCamera(camera, filter); };
      records.push_back(std::move(r));
    }
  } else if (category == CLSID_LegacyAmFilterCategory) {
    for (const FilterCandidate& f : LegacySystemFilters())
      records.push_back(SoftwareRecord(category, f.name, f.clsid, com::GuidText(f.clsid)));
  }
  AddRegistered(category, &records);
  return records;
}

class DeviceEnumerator final : public CUnknown, public ICreateDevEnum {
 public:
  DeviceEnumerator() : CUnknown(L"system device enumerator", nullptr) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_ICreateDevEnum) return GetInterface(static_cast<ICreateDevEnum*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  // The flags argument is ignored.
  HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** monikers, DWORD) override {
    if (monikers == nullptr) return E_POINTER;
    *monikers = nullptr;
    std::vector<DeviceRecord> records = CategoryRecords(category);
    // An empty category returns S_FALSE with a null enumerator, so callers must check for S_FALSE
    // before using it.
    if (records.empty()) return S_FALSE;
    *monikers = new MonikerEnumerator(IID_IEnumMoniker, std::move(records));
    return S_OK;
  }
};

class FilterMapper final : public CUnknown, public IFilterMapper2 {
 public:
  FilterMapper() : CUnknown(L"filter mapper", nullptr) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IFilterMapper2) return GetInterface(static_cast<IFilterMapper2*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  // Creates CLSID\{category}\Instance, or opens it if it already exists; the merit and description
  // arguments are not stored.
  HRESULT CreateCategory(REFCLSID category, DWORD, LPCWSTR) override {
    HKEY key = nullptr;
    const LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, CategoryInstanceKey(category).c_str(), 0,
                                    nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != static_cast<LONG>(ERROR_SUCCESS)) return HRESULT_FROM_WIN32(rc);
    RegCloseKey(key);
    return S_OK;
  }
  HRESULT UnregisterFilter(const CLSID* category, LPCOLESTR instance, REFCLSID filter) override {
    const std::wstring key = InstanceKey(category, instance, filter);
    // Deletes the instance key and everything under it; a missing key comes back as its Win32
    // error wrapped in an HRESULT.
    const LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    if (rc == static_cast<LONG>(ERROR_SUCCESS)) return S_OK;
    return HRESULT_FROM_WIN32(rc);
  }
  HRESULT RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker, const CLSID* category,
                         LPCOLESTR instance, const REGFILTER2* data) override {
    if (name == nullptr || data == nullptr) return E_POINTER;
    // No moniker is ever returned; a supplied slot is only cleared.
    if (moniker != nullptr) *moniker = nullptr;
    HKEY key = nullptr;
    // RegCreateKeyExW creates any missing parent keys along the path.
    LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, InstanceKey(category, instance, filter).c_str(), 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != static_cast<LONG>(ERROR_SUCCESS)) return HRESULT_FROM_WIN32(rc);
    const std::wstring clsid = com::GuidText(filter);
    const std::wstring friendly = name;
    rc = RegSetValueExW(key, L"FriendlyName", 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(friendly.c_str()),
                        static_cast<DWORD>((friendly.size() + 1) * sizeof(wchar_t)));
    // Each write runs only if the one before it succeeded; the first failure is returned, and
    // values already written stay. Only the merit is taken from data.
    if (rc == static_cast<LONG>(ERROR_SUCCESS))
      rc = RegSetValueExW(key, L"CLSID", 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid.c_str()),
                          static_cast<DWORD>((clsid.size() + 1) * sizeof(wchar_t)));
    if (rc == static_cast<LONG>(ERROR_SUCCESS))
      rc = RegSetValueExW(key, L"Merit", 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&data->dwMerit), sizeof(DWORD));
    RegCloseKey(key);
    return rc == static_cast<LONG>(ERROR_SUCCESS) ? S_OK : HRESULT_FROM_WIN32(rc);
  }

 private:
  // A null category means the legacy filter category, and a null instance means the filter's GUID
  // text: null, null and filter F give CLSID\{legacy category}\Instance\{F}.
  static std::wstring InstanceKey(const CLSID* category, LPCOLESTR instance, REFCLSID filter) {
    const CLSID& cat = category != nullptr ? *category : CLSID_LegacyAmFilterCategory;
    return CategoryInstanceKey(cat) + L"\\" +
           (instance != nullptr ? std::wstring(instance) : com::GuidText(filter));
  }
};

}  // namespace

// The key under HKEY_CLASSES_ROOT that Registered reads and FilterMapper writes.
std::wstring CategoryInstanceKey(REFCLSID category) {
  return L"CLSID\\" + com::GuidText(category) + L"\\Instance";
}

HRESULT CreateDeviceEnumerator(REFIID iid, void** object) {
  return CreateObject<DeviceEnumerator>(iid, object);
}

HRESULT CreateFilterMapper(REFIID iid, void** object) {
  return CreateObject<FilterMapper>(iid, object);
}

// Only legacy-category filters with a merit above MERIT_DO_NOT_USE become candidates, so entries
// without a Merit value are left out. Their input list is empty, so Accepts treats them as taking
// any type, and none is marked as a renderer.
std::vector<FilterCandidate> RegisteredCandidates() {
  std::vector<FilterCandidate> out;
  for (const RegisteredFilter& f : Registered(CLSID_LegacyAmFilterCategory))
    if (f.merit > MERIT_DO_NOT_USE) out.push_back({f.clsid, f.name, f.merit, {}, false});
  return out;
}

}  // namespace dshow
