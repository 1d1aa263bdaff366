/*
 * Decides for each incoming picture whether to process it, keeping the accepted count near target
 * times the elapsed part of a one-second window, closed early once target pictures were accepted.
 */
#include "FramePacer.h"

#include <chrono>

FramePacer::FramePacer(int target, Clock clock) : target_(target), clock_(std::move(clock)) {
  Reset();
}

double FramePacer::Now() const {
  if (clock_) return clock_();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void FramePacer::Reset() {
  accepted_ = skipped_ = 0;
  busy_ = measuredRate_ = skipRate_ = 0;
  windowStart_ = lastTick_ = Now();
  lastDecision_ = 0;
  load_ = 1.0;
  windowClosed_ = false;
}

bool FramePacer::Tick() {
  const double now = Now();
  // busy_ sums the time from each accepted tick to the tick after it.
  if (lastDecision_ == 1) busy_ += now - lastTick_;
  double elapsed = now - windowStart_;
  if (accepted_ >= target_ || elapsed >= 1.0) {
    if (elapsed > 0) {
      measuredRate_ = accepted_ / elapsed;
      skipRate_ = skipped_ / elapsed;
      if (accepted_ > 0) load_ = busy_ * target_ / elapsed / accepted_;
    }
    windowStart_ = now;
    accepted_ = skipped_ = 0;
    busy_ = 0;
    windowClosed_ = true;
    elapsed = 0;
  } else {
    windowClosed_ = false;
    if (elapsed < 0) {
      windowStart_ = now;
      elapsed = 0;
    }
  }
  lastTick_ = now;
  // Worked: target 15 and load 0.5 give a margin of 0.6*0.375 = 0.225; at 0.4 s with 6 accepted,
  // 6.225 > 6 skips. With load under 1.1 the first tick of each window skips.
  if ((1.1 - load_) * 0.375 + accepted_ > target_ * elapsed) {
    ++skipped_;
    lastDecision_ = 0;
    return false;
  }
  ++accepted_;
  lastDecision_ = 1;
  return true;
}
