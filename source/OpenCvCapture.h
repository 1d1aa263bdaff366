#pragma once
// The camera fall-back: a capture thread over OpenCV's video capture that keeps the newest
// picture as the camera frame (bytes red, green, blue, alpha, bottom row first), fitted into
// 640 x 480 with bars of the fill byte, at about 15 pictures a second.
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class OpenCvCapture {
 public:
  OpenCvCapture();
  ~OpenCvCapture();
  OpenCvCapture(const OpenCvCapture&) = delete;
  OpenCvCapture& operator=(const OpenCvCapture&) = delete;

  void SetParams(int deviceIndex, int width, int height, int fps);
  // False when the device does not open.
  bool Start();
  // Waits up to 10 s for the capture thread; one that is stuck in its device is left to finish
  // on its own with everything it uses.
  void Stop();
  bool IsRunning() const { return running_; }
  // A copy of the newest camera frame; false before the first picture.
  bool CopyFrame(std::uint8_t* out);

  // Tests open a file instead of a device (there is no camera here); empty restores devices.
  static void SetSourceFileForTests(const std::string& path);

 private:
  struct Run;  // what the capture thread uses, shared with it
  static void Loop(std::shared_ptr<Run> run);

  int width_ = 0;
  int height_ = 0;
  int fps_ = 15;
  int deviceIndex_ = 0;
  bool running_ = false;
  std::shared_ptr<Run> run_;
  std::thread thread_;
  std::uintptr_t previousMask_ = 0;
};
