/*
 * Keeps the live state, frame rate, capture size and camera counters in atomics that the tonwell
 * setters write and the global queries read, so either side may call from any thread. Each frame
 * given to OnVideoFrame is counted, then handed to the sink under the lock that SetVideoFrameSink
 * also takes, so a sink is never replaced while it runs.
 */
#include "tonwell/LiveVideo.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<bool> g_living{false};
std::atomic<int> g_fps{15};
std::atomic<int> g_width{640};
std::atomic<int> g_height{480};
std::atomic<bool> g_cameraOn{false};
std::atomic<unsigned long> g_cameraFrames{0};
std::atomic<int> g_frames{0};

// Function-local statics are built on first use, so the lock and sink exist even when a frame
// arrives during another file's static start-up.
std::mutex& SinkLock() {
  static std::mutex lock;
  return lock;
}
tonwell::VideoFrameSink& Sink() {
  static tonwell::VideoFrameSink sink;
  return sink;
}

}  // namespace

bool IsLiving() { return g_living; }

int GetFps() { return g_fps; }

bool GetCaptureSize(int& width, int& height) {
  width = g_width;
  height = g_height;
  return true;
}

void OnVideoFrame(unsigned char* data, unsigned int length, int width, int height, long long start,
                  long long stop) {
  // Counted before the lock and the sink test, so frames are counted even when no sink is set.
  ++g_frames;
  std::lock_guard<std::mutex> guard(SinkLock());
  if (Sink()) Sink()(data, length, width, height, start, stop);
}

void SetCameraStatus(bool on) { g_cameraOn = on; }

void StatCameraFrameCount() { ++g_cameraFrames; }

namespace tonwell {

void SetLiving(bool living) { g_living = living; }
void SetFps(int fps) { g_fps = fps; }
void SetCaptureSize(int width, int height) {
  g_width = width;
  g_height = height;
}
void SetVideoFrameSink(VideoFrameSink sink) {
  std::lock_guard<std::mutex> guard(SinkLock());
  Sink() = std::move(sink);
}
bool CameraStatus() { return g_cameraOn; }
unsigned long CameraFrameCount() { return g_cameraFrames; }
int FramesReceived() { return g_frames; }

}  // namespace tonwell
