#pragma once
// Helpers for tests that need to know whether a reverb unit's lines hold sound.
#include <vector>

#include "ReverbUnit.h"

namespace reverbtest {

// Feeds a short burst into the unit's network so that its lines hold sound.
inline void Excite(ReverbUnit& unit) {
  std::vector<float> in(2048, 0.0f);
  in[0] = 1.0f;
  std::vector<float> out(in.size() * 2);
  unit.State()->Process(in.data(), in.size(), out.data());
}

// Whether the unit's lines still ring: its output on silence is not all zero.
inline bool Rings(ReverbUnit& unit) {
  std::vector<float> in(256, 0.0f);
  std::vector<float> out(in.size() * 2);
  unit.State()->Process(in.data(), in.size(), out.data());
  for (float v : out)
    if (v != 0.0f) return true;
  return false;
}

}  // namespace reverbtest
