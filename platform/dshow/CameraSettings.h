#pragma once
// A camera's adjustable settings as its device lists them. The camera filters serve them through
// the picture and lens setting interfaces and name the two property pages that show them.
#include <vector>

#include "dshow/Interfaces.h"

namespace dshow {

enum class SettingGroup { kVideoProcAmp, kCameraControl };

struct CameraSetting {
  SettingGroup group;
  long property;  // a VideoProcAmpProperty or CameraControlProperty
  long min, max, step, defaultValue;
  bool canAuto;
};

class CameraSettings {
 public:
  virtual ~CameraSettings() = default;
  virtual std::vector<CameraSetting> List() = 0;
  // The value and whether the device chooses it; false when the device does not answer.
  virtual bool Get(SettingGroup group, long property, long* value, bool* automatic) = 0;
  virtual bool Set(SettingGroup group, long property, long value, bool automatic) = 0;
};

// Makes the two pages known to the property frame; any number of calls.
void RegisterCameraPages();

}  // namespace dshow
