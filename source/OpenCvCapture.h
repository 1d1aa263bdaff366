#pragma once
// The camera fall-back: a capture thread over OpenCV's video capture that keeps the newest
// picture as the camera frame (bytes red, green, blue, alpha, bottom row first), fitted into
// 640 x 480 with bars of the fill byte, at about 15 pictures a second.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FramePacer.h"
#include "FrameScaler.h"

class OpenCvCapture {
 public:
  OpenCvCapture();
  ~OpenCvCapture();
  OpenCvCapture(const OpenCvCapture&) = delete;
  OpenCvCapture& operator=(const OpenCvCapture&) = delete;

  void SetParams(int deviceIndex, int width, int height, int fps);
  // False when the device does not open.
  bool Start();
  void Stop();
  bool IsRunning() const { return !stopRequested_; }
  // A copy of the newest camera frame; false before the first picture.
  bool CopyFrame(std::uint8_t* out);

  // Tests open a file instead of a device (there is no camera here); empty restores devices.
  static void SetSourceFileForTests(const std::string& path);

 private:
  struct Device;  // the OpenCV capture object, known only to the implementation
  void Loop();

  std::atomic<bool> stopRequested_{true};
  int width_ = 0;
  int height_ = 0;
  int fps_ = 15;
  int deviceIndex_ = 0;
  int fitWidth_ = 0;
  int fitHeight_ = 0;
  FramePacer pacer_;
  std::mutex lock_;
  std::thread thread_;
  FrameScaler scaler_;
  std::vector<std::uint8_t> fit_;
  std::vector<std::uint8_t> frame_;
  bool haveFrame_ = false;
  std::uintptr_t previousMask_ = 0;
  std::unique_ptr<Device> device_;
};
