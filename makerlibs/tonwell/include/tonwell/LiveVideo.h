#pragma once
// The live-room library's video hand-off. No live room exists here: the stand-in is not live
// unless a test makes it so, and it records what it is handed.
#include <functional>

// True while a broadcast is live.
bool IsLiving();
// The live room's frame rate; 0 is a possible answer (before a broadcast).
int GetFps();
// The live picture size.
bool GetCaptureSize(int& width, int& height);
// One live frame: width x height x 3 packed bytes in the composed frame's byte and row order.
void OnVideoFrame(unsigned char* data, unsigned int length, int width, int height, long long start,
                  long long stop);
void SetCameraStatus(bool on);
void StatCameraFrameCount();

namespace tonwell {

// The live state and values the stand-in answers with (not live, 15 fps, 640 x 480).
void SetLiving(bool living);
void SetFps(int fps);
void SetCaptureSize(int width, int height);

// Receives every frame handed to OnVideoFrame (on the caller's thread); empty removes it.
using VideoFrameSink = std::function<void(const unsigned char* data, unsigned int length, int width,
                                          int height, long long start, long long stop)>;
void SetVideoFrameSink(VideoFrameSink sink);
int FramesReceived();

bool CameraStatus();
unsigned long CameraFrameCount();

}  // namespace tonwell
