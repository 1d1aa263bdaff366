#pragma once
// The pages the calling thread has brought in so far (its minor page faults): memory that is
// only reserved, never read or written, brings in none. Compare two readings around a step.
#include <sys/resource.h>

namespace testsupport {

inline long ThreadPagesBroughtIn() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// A sanitizer writes its own shadow of every allocation and mapping as it is made, so there
// the count says nothing about what the program touched.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kPagesTellWhatWasTouched = false;
#else
inline constexpr bool kPagesTellWhatWasTouched = true;
#endif

}  // namespace testsupport
