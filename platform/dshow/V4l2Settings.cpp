/*
 * Maps DirectShow VideoProcAmp and CameraControl properties to V4L2 integer controls, with some of
 * them paired with the control that lets the camera choose the value. Every device call goes
 * through the ioctl_ callback, so the class never handles the descriptor itself. List reports only
 * mapped controls that exist, are enabled and are integers. Get and Set translate one property at
 * a time through kMappings.
 */
#include "V4l2Settings.h"

#include <linux/videodev2.h>

namespace dshow {
namespace {

// Each row links a group and property pair to the V4L2 control that holds the value.
struct Mapping {
  SettingGroup group;
  long property;
  uint32_t id;
  uint32_t autoId;  // 0: the device cannot choose the value itself
};
constexpr Mapping kMappings[] = {
    {SettingGroup::kVideoProcAmp, VideoProcAmp_Brightness, V4L2_CID_BRIGHTNESS, 0},
    {SettingGroup::kVideoProcAmp, VideoProcAmp_Contrast, V4L2_CID_CONTRAST, 0},
    {SettingGroup::kVideoProcAmp, VideoProcAmp_Hue, V4L2_CID_HUE, V4L2_CID_HUE_AUTO},
    {SettingGroup::kVideoProcAmp, VideoProcAmp_Saturation, V4L2_CID_SATURATION, 0},
    {SettingGroup::kVideoProcAmp, VideoProcAmp_Sharpness, V4L2_CID_SHARPNESS, 0},
    {SettingGroup::kVideoProcAmp, VideoProcAmp_Gamma, V4L2_CID_GAMMA, 0},
    {SettingGroup::kVideoProcAmp, VideoProcAmp_WhiteBalance, V4L2_CID_WHITE_BALANCE_TEMPERATURE,
     V4L2_CID_AUTO_WHITE_BALANCE},
    {SettingGroup::kVideoProcAmp, VideoProcAmp_BacklightCompensation,
     V4L2_CID_BACKLIGHT_COMPENSATION, 0},
    {SettingGroup::kVideoProcAmp, VideoProcAmp_Gain, V4L2_CID_GAIN, V4L2_CID_AUTOGAIN},
    {SettingGroup::kCameraControl, CameraControl_Pan, V4L2_CID_PAN_ABSOLUTE, 0},
    {SettingGroup::kCameraControl, CameraControl_Tilt, V4L2_CID_TILT_ABSOLUTE, 0},
    {SettingGroup::kCameraControl, CameraControl_Zoom, V4L2_CID_ZOOM_ABSOLUTE, 0},
    {SettingGroup::kCameraControl, CameraControl_Exposure, V4L2_CID_EXPOSURE_ABSOLUTE,
     V4L2_CID_EXPOSURE_AUTO},
    {SettingGroup::kCameraControl, CameraControl_Iris, V4L2_CID_IRIS_ABSOLUTE, 0},
    {SettingGroup::kCameraControl, CameraControl_Focus, V4L2_CID_FOCUS_ABSOLUTE,
     V4L2_CID_FOCUS_AUTO},
};

// This is a linear search of kMappings, and a property with no row gives nullptr.
const Mapping* MappingOf(SettingGroup group, long property) {
  for (const Mapping& m : kMappings)
    if (m.group == group && m.property == property) return &m;
  return nullptr;
}

// Exposure's "auto" control is a menu: manual is one of its items, any other lets the camera
// choose (cameras commonly offer manual and aperture priority).
bool IsAutoValue(uint32_t autoId, int32_t value) {
  return autoId == V4L2_CID_EXPOSURE_AUTO ? value != V4L2_EXPOSURE_MANUAL : value != 0;
}

}  // namespace

std::vector<CameraSetting> V4l2Settings::List() {
  std::vector<CameraSetting> out;
  // A control counts as usable only when QUERYCTRL succeeds and the control is not flagged
  // disabled.
  auto usable = [&](uint32_t id, v4l2_queryctrl* q) {
    *q = {};
    q->id = id;
    return ioctl_(VIDIOC_QUERYCTRL, q) == 0 && (q->flags & V4L2_CTRL_FLAG_DISABLED) == 0;
  };
  for (const Mapping& m : kMappings) {
    v4l2_queryctrl q{}, a{};
    // Menu, boolean and other non-integer controls are left out, because a setting carries an
    // integer range and step.
    if (!usable(m.id, &q) || q.type != V4L2_CTRL_TYPE_INTEGER) continue;
    out.push_back({m.group, m.property, q.minimum, q.maximum, q.step, q.default_value,
                   m.autoId != 0 && usable(m.autoId, &a)});
  }
  return out;
}

bool V4l2Settings::Get(SettingGroup group, long property, long* value, bool* automatic) {
  const Mapping* m = MappingOf(group, property);
  if (m == nullptr) return false;
  v4l2_control c{m->id, 0};
  if (ioctl_(VIDIOC_G_CTRL, &c) != 0) return false;
  *value = c.value;
  v4l2_control a{m->autoId, 0};
  *automatic = m->autoId != 0 && ioctl_(VIDIOC_G_CTRL, &a) == 0 && IsAutoValue(m->autoId, a.value);
  return true;
}

bool V4l2Settings::Set(SettingGroup group, long property, long value, bool automatic) {
  const Mapping* m = MappingOf(group, property);
  if (m == nullptr) return false;
  if (automatic) {
    // A property with no auto control cannot be set to automatic, and the value is ignored on this
    // path.
    if (m->autoId == 0) return false;
    v4l2_control a{m->autoId, 1};
    if (m->autoId != V4L2_CID_EXPOSURE_AUTO) return ioctl_(VIDIOC_S_CTRL, &a) == 0;
    // Aperture priority is tried first, and full auto only when the camera refuses it.
    a.value = V4L2_EXPOSURE_APERTURE_PRIORITY;
    if (ioctl_(VIDIOC_S_CTRL, &a) == 0) return true;
    a.value = V4L2_EXPOSURE_AUTO;
    return ioctl_(VIDIOC_S_CTRL, &a) == 0;
  }
  if (m->autoId != 0) {
    // The device takes a value only in manual mode; one without the auto control has no other.
    v4l2_control a{m->autoId, m->autoId == V4L2_CID_EXPOSURE_AUTO ? V4L2_EXPOSURE_MANUAL : 0};
    // The result is not checked, so the value is still written even if leaving auto mode fails.
    ioctl_(VIDIOC_S_CTRL, &a);
  }
  v4l2_control c{m->id, static_cast<int32_t>(value)};
  return ioctl_(VIDIOC_S_CTRL, &c) == 0;
}

}  // namespace dshow
