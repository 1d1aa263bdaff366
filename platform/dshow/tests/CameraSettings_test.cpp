// A camera's settings: the V4L2 control mapping (over a stand-in for the driver, as this machine
// has no camera) and the setting interfaces and pages the camera filters answer with.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <map>
#include <utility>
#include <vector>

#include "../SystemFilters.h"
#include "../V4l2Settings.h"
#include "com/Com.h"
#include "com/ComPtr.h"
#include "dshow/Interfaces.h"
#include "dshow/TestCamera.h"

namespace {

using dshow::SettingGroup;

// A driver's controls: queried, read and written as the ioctls do.
struct FakeDriver {
  // One control as the driver reports it: value is the current setting, and flags may mark the
  // control disabled.
  struct Control {
    uint32_t type;
    int32_t min, max, step, def, value;
    uint32_t flags = 0;
  };
  std::map<uint32_t, Control> controls;
  std::vector<int32_t> refusedAutoExposure;  // menu items the driver does not have
  // Each accepted S_CTRL as (id, value) in order, so tests can see exactly which writes a setting
  // caused.
  std::vector<std::pair<uint32_t, int32_t>> writes;

  // Serves the three control ioctls as a real call does, returning -1 with errno set on failure:
  // unknown ids and other requests give EINVAL, and out-of-range values give ERANGE.
  int operator()(unsigned long request, void* arg) {
    if (request == VIDIOC_QUERYCTRL) {
      auto* q = static_cast<v4l2_queryctrl*>(arg);
      const auto it = controls.find(q->id);
      if (it == controls.end()) return Fail();
      q->type = it->second.type;
      q->minimum = it->second.min;
      q->maximum = it->second.max;
      q->step = it->second.step;
      q->default_value = it->second.def;
      q->flags = it->second.flags;
      return 0;
    }
    auto* c = static_cast<v4l2_control*>(arg);
    const auto it = controls.find(c->id);
    if (it == controls.end()) return Fail();
    if (request == VIDIOC_G_CTRL) {
      c->value = it->second.value;
      return 0;
    }
    if (request != VIDIOC_S_CTRL) return Fail();
    if (c->value < it->second.min || c->value > it->second.max) return Fail(ERANGE);
    // Refused exposure modes fail only after the range check passes, so to the caller those menu
    // items look absent.
    for (int32_t refused : refusedAutoExposure)
      if (c->id == V4L2_CID_EXPOSURE_AUTO && c->value == refused) return Fail();
    writes.emplace_back(c->id, c->value);
    it->second.value = c->value;
    return 0;
  }
  static int Fail(int code = EINVAL) {
    errno = code;
    return -1;
  }
};

// Brightness reads 12 against a default of 0, contrast is disabled, auto white balance is on, and
// auto exposure sits at menu item 3, V4L2_EXPOSURE_APERTURE_PRIORITY.
FakeDriver AWebcam() {
  FakeDriver d;
  d.controls = {
      {V4L2_CID_BRIGHTNESS, {V4L2_CTRL_TYPE_INTEGER, -64, 64, 1, 0, 12}},
      {V4L2_CID_CONTRAST, {V4L2_CTRL_TYPE_INTEGER, 0, 95, 1, 32, 32, V4L2_CTRL_FLAG_DISABLED}},
      {V4L2_CID_HUE, {V4L2_CTRL_TYPE_INTEGER, -2000, 2000, 1, 0, 0}},
      {V4L2_CID_AUTO_WHITE_BALANCE, {V4L2_CTRL_TYPE_BOOLEAN, 0, 1, 1, 1, 1}},
      {V4L2_CID_WHITE_BALANCE_TEMPERATURE, {V4L2_CTRL_TYPE_INTEGER, 2800, 6500, 10, 4600, 4600}},
      {V4L2_CID_POWER_LINE_FREQUENCY, {V4L2_CTRL_TYPE_MENU, 0, 2, 1, 1, 1}},
      {V4L2_CID_EXPOSURE_AUTO, {V4L2_CTRL_TYPE_MENU, 0, 3, 1, 3, 3}},
      {V4L2_CID_EXPOSURE_ABSOLUTE, {V4L2_CTRL_TYPE_INTEGER, 3, 2047, 1, 250, 250}},
  };
  return d;
}

TEST(V4l2Settings, TheDriversControlsAreListedWithTheirRangesAndAutoModes) {
  FakeDriver driver = AWebcam();
  // std::ref passes the driver by reference, so the writes and values changed through settings can
  // be read back from driver.
  dshow::V4l2Settings settings(std::ref(driver));
  const std::vector<dshow::CameraSetting> list = settings.List();
  // The disabled contrast and the power-line menu are left out.
  ASSERT_EQ(list.size(), 4u);
  // Expected in list order; white balance and exposure have an auto switch in the driver, so both
  // report canAuto.
  const struct {
    SettingGroup group;
    long property, min, max, step, def;
    bool canAuto;
  } expected[] = {
      {SettingGroup::kVideoProcAmp, VideoProcAmp_Brightness, -64, 64, 1, 0, false},
      {SettingGroup::kVideoProcAmp, VideoProcAmp_Hue, -2000, 2000, 1, 0, false},
      {SettingGroup::kVideoProcAmp, VideoProcAmp_WhiteBalance, 2800, 6500, 10, 4600, true},
      {SettingGroup::kCameraControl, CameraControl_Exposure, 3, 2047, 1, 250, true},
  };
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].group, expected[i].group) << i;
    EXPECT_EQ(list[i].property, expected[i].property) << i;
    EXPECT_EQ(list[i].min, expected[i].min) << i;
    EXPECT_EQ(list[i].max, expected[i].max) << i;
    EXPECT_EQ(list[i].step, expected[i].step) << i;
    EXPECT_EQ(list[i].defaultValue, expected[i].def) << i;
    EXPECT_EQ(list[i].canAuto, expected[i].canAuto) << i;
  }
  long value = 0;
  bool automatic = true;
  ASSERT_TRUE(
      settings.Get(SettingGroup::kVideoProcAmp, VideoProcAmp_Brightness, &value, &automatic));
  // Get returns the driver's current value, 12, not its default of 0.
  EXPECT_EQ(value, 12);
  EXPECT_FALSE(automatic);
  ASSERT_TRUE(
      settings.Get(SettingGroup::kCameraControl, CameraControl_Exposure, &value, &automatic));
  EXPECT_TRUE(automatic) << "aperture priority lets the camera choose";
}

TEST(V4l2Settings, AValueIsWrittenInManualModeAndAutoHandsTheSettingBack) {
  FakeDriver driver = AWebcam();
  driver.refusedAutoExposure = {V4L2_EXPOSURE_APERTURE_PRIORITY};
  // The camera starts in manual exposure, with aperture priority unavailable.
  driver.controls[V4L2_CID_EXPOSURE_AUTO].value = V4L2_EXPOSURE_MANUAL;
  dshow::V4l2Settings settings(std::ref(driver));
  using Writes = std::vector<std::pair<uint32_t, int32_t>>;

  EXPECT_TRUE(settings.Set(SettingGroup::kVideoProcAmp, VideoProcAmp_Brightness, -20, false));
  EXPECT_EQ(driver.writes, (Writes{{V4L2_CID_BRIGHTNESS, -20}}));

  driver.writes.clear();
  EXPECT_TRUE(settings.Set(SettingGroup::kVideoProcAmp, VideoProcAmp_WhiteBalance, 5000, false));
  // A manual white balance first turns the auto switch off and then writes the temperature, in
  // that order.
  EXPECT_EQ(driver.writes,
            (Writes{{V4L2_CID_AUTO_WHITE_BALANCE, 0}, {V4L2_CID_WHITE_BALANCE_TEMPERATURE, 5000}}));
  driver.writes.clear();
  EXPECT_TRUE(settings.Set(SettingGroup::kVideoProcAmp, VideoProcAmp_WhiteBalance, 0, true));
  // Choosing auto only turns the switch on; the value passed is not written.
  EXPECT_EQ(driver.writes, (Writes{{V4L2_CID_AUTO_WHITE_BALANCE, 1}}));

  // A camera without aperture priority chooses its exposure in its plain auto mode.
  driver.writes.clear();
  EXPECT_TRUE(settings.Set(SettingGroup::kCameraControl, CameraControl_Exposure, 0, true));
  // Only accepted writes are recorded, so a refused mode never shows up in this list.
  EXPECT_EQ(driver.writes, (Writes{{V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_AUTO}}));

  // Refusals reach the caller.
  EXPECT_FALSE(settings.Set(SettingGroup::kVideoProcAmp, VideoProcAmp_Brightness, 99, false));
  // 99 is past the brightness maximum of 64, hue has no auto switch, and gain has no driver
  // control.
  EXPECT_FALSE(settings.Set(SettingGroup::kVideoProcAmp, VideoProcAmp_Hue, 0, true));
  EXPECT_FALSE(settings.Set(SettingGroup::kVideoProcAmp, VideoProcAmp_Gain, 1, false));
}

// The pages a camera names, freed as the caller frees them.
std::vector<GUID> PagesOf(IBaseFilter* camera) {
  // A camera without ISpecifyPropertyPages, or whose GetPages call fails, names no pages.
  CComPtr<ISpecifyPropertyPages> pages;
  camera->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages));
  if (pages == nullptr) return {};
  CAUUID list{};
  if (FAILED(pages->GetPages(&list))) return {};
  std::vector<GUID> out(list.pElems, list.pElems + list.cElems);
  // The array from GetPages belongs to the caller, so it is freed after the GUIDs are copied.
  CoTaskMemFree(list.pElems);
  return out;
}

TEST(CameraFilterSettings, TheTestCameraAnswersForItsPictureSettingsOnly) {
  CComPtr<IBaseFilter> camera;
  ASSERT_EQ(dshow::CreateTestCamera(IID_IBaseFilter, reinterpret_cast<void**>(&camera)), S_OK);
  EXPECT_EQ(PagesOf(camera), std::vector<GUID>{CLSID_VideoProcAmpPropertyPage});

  CComPtr<IAMVideoProcAmp> amp;
  ASSERT_EQ(camera->QueryInterface(IID_IAMVideoProcAmp, reinterpret_cast<void**>(&amp)), S_OK);
  long min = 0, max = 0, step = 0, def = 0, caps = 0, value = 0, flags = 0;
  // The test camera reports the webcam's brightness range and offers manual control only.
  ASSERT_EQ(amp->GetRange(VideoProcAmp_Brightness, &min, &max, &step, &def, &caps), S_OK);
  EXPECT_EQ(std::vector<long>({min, max, step, def, caps}),
            std::vector<long>({-64, 64, 1, 0, VideoProcAmp_Flags_Manual}));
  // 65 is one past the maximum, and auto is refused because the caps offer manual only.
  EXPECT_EQ(amp->Set(VideoProcAmp_Brightness, 65, VideoProcAmp_Flags_Manual), E_INVALIDARG);
  EXPECT_EQ(amp->Set(VideoProcAmp_Brightness, 0, VideoProcAmp_Flags_Auto), E_INVALIDARG);
  EXPECT_EQ(amp->Set(VideoProcAmp_Brightness, -7, VideoProcAmp_Flags_Manual), S_OK);
  ASSERT_EQ(amp->Get(VideoProcAmp_Brightness, &value, &flags), S_OK);
  EXPECT_EQ(value, -7);
  EXPECT_EQ(flags, VideoProcAmp_Flags_Manual);
  // Gain is not a setting this camera has.
  EXPECT_EQ(amp->GetRange(VideoProcAmp_Gain, &min, &max, &step, &def, &caps),
            E_PROP_ID_UNSUPPORTED);

  CComPtr<IAMCameraControl> lens;
  ASSERT_EQ(camera->QueryInterface(IID_IAMCameraControl, reinterpret_cast<void**>(&lens)), S_OK);
  // The camera-control interface is answered, but exposure is not supported on it.
  EXPECT_EQ(lens->GetRange(CameraControl_Exposure, &min, &max, &step, &def, &caps),
            E_PROP_ID_UNSUPPORTED);

  CComPtr<IBaseFilter> bare;
  // A camera built with the no-settings kind, from a name, a device path and that kind, names no
  // property pages.
  ASSERT_EQ(dshow::CreateExtraTestCamera({L"无设置", L"\\\\?\\cvtb#testpattern#9",
                                          static_cast<int>(dshow::TestCameraKind::kNoSettings)},
                                         &bare),
            S_OK);
  EXPECT_TRUE(PagesOf(bare).empty());
}

}  // namespace
