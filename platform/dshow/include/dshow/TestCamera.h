#pragma once
// The test-pattern cameras come and go at run time as plugged cameras would: the device
// enumerator lists them or not, and windows registered for capture devices hear of it.
#include <string>

namespace dshow {

// The first test camera, "Tembra Test Pattern".
void SetTestCameraPresent(bool present);

// How a further test camera behaves: moving bars as the first one; busy, listing its formats but
// never running (another program holds it); listing no format at all; or moving bars without
// any setting to adjust.
enum class TestCameraKind { kPattern, kBusy, kNoFormats, kNoSettings };
// Further test cameras, listed after the first one in the order they were added (a name already
// listed is not added again).
void AddTestCamera(const std::wstring& name, TestCameraKind kind);
void RemoveTestCamera(const std::wstring& name);
void RemoveTestCameras();

}  // namespace dshow
