#pragma once
// A V4L2 device's controls as camera settings: each control the driver lists for a picture or
// lens setting, with the driver's range, step and default, read and written as the driver keeps
// them. The device's own "auto" control, where it has one, is the setting's automatic mode.
#include <functional>

#include "CameraSettings.h"

namespace dshow {

class V4l2Settings final : public CameraSettings {
 public:
  // The control requests go through `ioctl` (the device's descriptor bound in); it answers as
  // ioctl(2) does: 0, or -1 with errno set.
  using Ioctl = std::function<int(unsigned long request, void* arg)>;
  explicit V4l2Settings(Ioctl ioctl) : ioctl_(std::move(ioctl)) {}

  std::vector<CameraSetting> List() override;
  bool Get(SettingGroup group, long property, long* value, bool* automatic) override;
  bool Set(SettingGroup group, long property, long value, bool automatic) override;

 private:
  Ioctl ioctl_;
};

}  // namespace dshow
