#include "Time.h"

#include <time.h>

namespace e {

Time::Time() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  ms_ = static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                   static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
}

}  // namespace e
