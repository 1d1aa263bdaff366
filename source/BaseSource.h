#pragma once
// A producer of composed-format frames for one display window. The window calls it under its
// lock, from the writer thread (frames) and the caller thread (everything else).
#include <cstdint>

#include "VideoType.h"

class BaseSource {
 public:
  BaseSource() = default;
  virtual ~BaseSource() = default;
  BaseSource(const BaseSource&) = delete;
  BaseSource& operator=(const BaseSource&) = delete;

  // The current frame and its length, or null when there is nothing new to show. Start and
  // stop are sample times in 100 ns units, -1 when the source has none.
  virtual const unsigned char* GetFrame(int* len, std::int64_t* start, std::int64_t* stop) = 0;
  videotype GetType() const { return type_; }

 protected:
  videotype type_ = kVideoNone;
};
