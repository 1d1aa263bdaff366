#pragma once
// The live-stream audio gatherer: receives the processed music for the live stream and for
// recordings. Until it lands there is nothing to capture or stop.
class CAudioGather {
 public:
  static CAudioGather* GetInstance() {
    static CAudioGather instance;
    return &instance;
  }
  void StopSynthCapture() {}
};
