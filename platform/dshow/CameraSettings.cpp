// The camera property pages: one slider per setting the camera answers for, applied through the
// camera's own interface, so a page shows and moves exactly what the device offers.
#include "CameraSettings.h"

#include <mutex>

#include "com/ComPtr.h"
#include "com/Ole.h"

namespace dshow {
namespace {

// Entry p labels property number p, since FillPage passes the array index as the property, so the
// order here fixes which name goes with which setting.
const wchar_t* const kProcAmpNames[] = {L"亮度", L"对比度",   L"色调",   L"饱和度",   L"清晰度",
                                        L"伽玛", L"启用颜色", L"白平衡", L"逆光对比", L"增益"};
const wchar_t* const kCameraNames[] = {L"全景", L"倾斜", L"滚动", L"缩放",
                                       L"曝光", L"光圈", L"焦点"};

// Both setting interfaces share their calls; Auto is 1 and Manual 2 in both.
template <class Interface, size_t kCount>
bool FillPage(IUnknown* const* objects, ULONG count, REFIID iid, const wchar_t* title,
              const wchar_t* const (&names)[kCount], win32::PropertyPage& page) {
  // Only the first object is consulted; with no objects, or a null first one, no page is filled.
  if (count == 0 || objects == nullptr || objects[0] == nullptr) return false;
  CComPtr<Interface> settings;
  if (FAILED(objects[0]->QueryInterface(iid, reinterpret_cast<void**>(&settings))) ||
      settings == nullptr)
    return false;
  page.title = title;
  // Each property number from 0 to kCount-1 is probed; one whose range the device does not report
  // is skipped, so the page lists only answered settings.
  for (size_t p = 0; p < kCount; ++p) {
    const long property = static_cast<long>(p);
    long min = 0, max = 0, step = 0, def = 0, caps = 0, value = 0, flags = 0;
    if (FAILED(settings->GetRange(property, &min, &max, &step, &def, &caps))) continue;
    // When the current value cannot be read, the slider starts at the device's default.
    if (FAILED(settings->Get(property, &value, &flags))) value = def;
    win32::PropertySetting s;
    s.name = names[p];
    s.min = min;
    s.max = max;
    s.step = step;
    s.defaultValue = def;
    s.value = value;
    // Bit 1 means automatic in both the caps and the flags, matching the 1 passed for auto in
    // apply.
    s.canAuto = (caps & 1) != 0;
    s.automatic = (flags & 1) != 0;
    // Each closure holds its own reference, so apply keeps working after `settings` goes out of
    // scope.
    CComPtr<Interface> held = settings;
    s.apply = [held, property](LONG v, bool automatic) {
      return SUCCEEDED(held->Set(property, v, automatic ? 1 : 2));
    };
    page.settings.push_back(std::move(s));
  }
  return !page.settings.empty();
}

}  // namespace

void RegisterCameraPages() {
  // call_once registers both page classes exactly once, even under concurrent calls.
  static std::once_flag once;
  std::call_once(once, [] {
    com::RegisterPropertyPageClass(
        CLSID_VideoProcAmpPropertyPage,
        [](IUnknown* const* objects, ULONG count, win32::PropertyPage& page) {
          return FillPage<IAMVideoProcAmp>(objects, count, IID_IAMVideoProcAmp, L"视频处理",
                                           kProcAmpNames, page);
        });
    com::RegisterPropertyPageClass(
        CLSID_CameraControlPropertyPage,
        [](IUnknown* const* objects, ULONG count, win32::PropertyPage& page) {
          return FillPage<IAMCameraControl>(objects, count, IID_IAMCameraControl, L"摄像机控制",
                                            kCameraNames, page);
        });
  });
}

}  // namespace dshow
