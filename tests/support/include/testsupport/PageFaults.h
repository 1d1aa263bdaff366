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

}  // namespace testsupport
