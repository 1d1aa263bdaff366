#pragma once
// The test-pattern camera comes and goes at run time as a plugged camera would: the device
// enumerator lists it or not, and windows registered for capture devices hear of it.
namespace dshow {
void SetTestCameraPresent(bool present);
}  // namespace dshow
