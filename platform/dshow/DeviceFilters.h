#pragma once
// Filters bound to a device of the sound-device layer: the audio renderer that plays on an
// output and the capture source that records from an input, both in real time.
#include <string>

#include "dshow/Interfaces.h"

namespace dshow {

// The renderer of an output chosen by any name of dsound::RendererNames() (or a plain output
// name); an unknown name plays on the default output.
HRESULT CreateAudioRenderer(const std::wstring& deviceName, IBaseFilter** filter);
// The capture source of an input named as in dsound::CaptureDevices().
HRESULT CreateAudioCapture(const std::wstring& deviceName, IBaseFilter** filter);

}  // namespace dshow
