#pragma once
// The camera source: the capture graph's newest picture, or the OpenCV fall-back's when the
// graph cannot run, through the camera effects into the composed frame.
#include <memory>
#include <string>
#include <vector>

#include "BaseSource.h"
#include "FilterGraphManager.h"
#include "OpenCvCapture.h"

class CamEffectHolder;

class CCamSourse : public BaseSource {
 public:
  explicit CCamSourse(CamEffectHolder* effects);
  ~CCamSourse() override;

  const unsigned char* GetFrame(int* len, std::int64_t* start, std::int64_t* stop) override;

  bool StartCap(const wchar_t* devicePath, const wchar_t* subtypeName, int deviceIndex, int width,
                int height);
  bool SetDevDataTypeAndResolution(const wchar_t* subtypeName, int width, int height);
  bool SetDevName(const wchar_t* devicePath);
  bool SetDevFrameRate(int fps);
  void StopCam();
  HRESULT PropertyPageDevice(IBaseFilter** device) { return graph_.PropertyPageDevice(device); }
  bool UsesFallback() const { return useOpenCv_; }

 private:
  bool StoreFormat(const wchar_t* subtypeName, int width, int height, const char* prefix);
  bool Start();
  void StopFallback();

  std::vector<unsigned char> frame_;
  std::vector<unsigned char> camCopy_;
  CFilterGraphManager graph_;
  bool stopped_ = true;
  int fps_ = 12;
  CamEffectHolder* effects_;  // not owned
  bool useOpenCv_ = false;
  OpenCvCapture fallback_;
  std::wstring subtype_;
  int width_ = 0;
  int height_ = 0;
  int deviceIndex_ = 0;
};
