#pragma once
// Holds the work on a picture stream near a target rate: each tick decides whether the picture
// that just came is processed or skipped, from the pictures accepted in the current one-second
// window and the measured share of time the accepted ones took.
#include <functional>

class FramePacer {
 public:
  // Seconds on a steady clock; tests pass their own.
  using Clock = std::function<double()>;
  explicit FramePacer(int target = 15, Clock clock = {});

  void Reset();
  // True: process this picture.
  bool Tick();

  // The statistics of the window that closed at the latest tick.
  bool WindowClosed() const { return windowClosed_; }
  double MeasuredRate() const { return measuredRate_; }
  double SkipRate() const { return skipRate_; }
  double Load() const { return load_; }

 private:
  double Now() const;

  int target_;
  Clock clock_;
  int accepted_ = 0;
  int skipped_ = 0;
  double busy_ = 0;
  double measuredRate_ = 0;
  double skipRate_ = 0;
  double windowStart_ = 0;
  int lastDecision_ = 0;
  double load_ = 1.0;
  double lastTick_ = 0;
  bool windowClosed_ = false;
};
