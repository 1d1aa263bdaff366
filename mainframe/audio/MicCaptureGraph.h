#pragma once
// The microphone capture graph of the audio tests. Until the tests land it captures nothing.
class CMicCaptureGraph {
 public:
  void Stop() {}
};
