#pragma once
// What a host does to reach the camera: a device by its friendly name, a filter's pin.
#include "testsupport/DeviceLookup.h"

namespace vcamtest {

using testsupport::FindDevice;
using testsupport::PinOf;

}  // namespace vcamtest
