#pragma once
// The idle picture: "begin.png" from the program folder, stretched to the frame once.
#include <mutex>
#include <vector>

#include "BaseSource.h"

class DefaultSource : public BaseSource {
 public:
  DefaultSource();
  const unsigned char* GetFrame(int* len, std::int64_t* start, std::int64_t* stop) override;
  bool Still() const override { return true; }

 private:
  void Load();

  std::once_flag loaded_;
  std::vector<unsigned char> frame_;
};
