#pragma once
// The camera's capture graph: the device found by its path, set to the chosen subtype and
// size, rendered into the library's renderer (through the motion-JPEG decompressor for "MJPG").
#include <string>

#include "RenderFilter.h"
#include "com/ComPtr.h"
#include "dshow/Interfaces.h"

class CFilterGraphManager {
 public:
  CFilterGraphManager() = default;
  virtual ~CFilterGraphManager();
  CFilterGraphManager(const CFilterGraphManager&) = delete;
  CFilterGraphManager& operator=(const CFilterGraphManager&) = delete;

  // S_OK when the graph stands paused; any failure tears it down.
  HRESULT BuildCaptureGraph();
  // Runs the graph and waits for the camera to start, at most `waitMs`; false tears it down.
  bool Run(DWORD waitMs = 5000);
  void TearDown();
  bool IsRunning() const { return running_; }

  void SetDevDataType(const std::wstring& subtypeName) { subtype_ = subtypeName; }
  void SetResolution(int width, int height) {
    width_ = width;
    height_ = height;
  }
  void SetDevicePath(const std::wstring& path) { path_ = path.substr(0, 259); }
  // Applied to the device only while a graph exists.
  bool SetFrameRate(int fps);
  // The device whose property pages the camera shows: the running graph's capture filter.
  HRESULT PropertyPageDevice(IBaseFilter** device);
  // Opens the device's property pages owned by the window (a modal frame captioned with the
  // device's name in the graph).
  static HRESULT ShowPropertyPages(IBaseFilter* device, HWND owner);

  // The newest camera frame of the running graph.
  bool CopyNewestFrame(std::uint8_t* out, std::int64_t* start, std::int64_t* stop);

 private:
  HRESULT SetCaptureFormat();

  CComPtr<IGraphBuilder> graph_;
  CComPtr<ICaptureGraphBuilder2> builder_;
  CRenderFilter* renderer_ = nullptr;  // one reference held while the graph stands
  CComPtr<IBaseFilter> rendererFilter_;
  CComPtr<IBaseFilter> device_;
  CComPtr<IBaseFilter> decompressor_;
  int width_ = 640;
  int height_ = 480;
  int fps_ = 15;
  std::wstring subtype_;
  std::wstring path_;
  bool running_ = false;
};
