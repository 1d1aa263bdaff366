#pragma once
// Filters bound to a device of the sound-device layer: the audio renderer that plays on an
// output and the capture source that records from an input, both in real time.
#include <string>
#include <vector>

#include "VideoCaptureStream.h"
#include "dshow/Interfaces.h"

namespace dshow {

// The renderer of an output chosen by any name of dsound::RendererNames(); an unknown name
// plays on the default output.
HRESULT CreateAudioRenderer(const std::wstring& deviceName, IBaseFilter** filter);
// The capture source of an input named as in dsound::CaptureDevices().
HRESULT CreateAudioCapture(const std::wstring& deviceName, IBaseFilter** filter);

// A V4L2 capture device node and the formats it offers.
struct CameraNode {
  std::wstring name;        // the card's name
  std::string path;         // /dev/videoN
  std::wstring devicePath;  // \\?\v4l2#<bus>#/dev/videoN
  std::vector<VideoFormat> formats;
};

// The machine's cameras, in node order.
std::vector<CameraNode> V4l2Cameras();
HRESULT CreateV4l2Camera(const CameraNode& node, IBaseFilter** filter);

}  // namespace dshow
