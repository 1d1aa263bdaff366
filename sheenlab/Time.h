#pragma once
#include <cstdint>

namespace e {

// A millisecond stamp on the tick clock (32 bits, wrapping like GetTickCount).
class Time {
 public:
  Time();
  explicit Time(std::uint32_t ms) : ms_(ms) {}
  virtual ~Time() = default;
  Time(const Time&) = default;
  Time& operator=(const Time&) = default;

  std::uint32_t Milliseconds() const { return ms_; }
  Time operator-(const Time& other) const { return Time(ms_ - other.ms_); }
  Time operator+(const Time& other) const { return Time(ms_ + other.ms_); }

 private:
  std::uint32_t ms_;
};

}  // namespace e
