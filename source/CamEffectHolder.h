#pragma once
// State of the camera effects, shared by the compositor and every camera window. The effects
// themselves join with the camera path; the writer thread only tells the holder that it ends.
class CamEffectHolder {
 public:
  CamEffectHolder() = default;
  virtual ~CamEffectHolder() = default;
  CamEffectHolder(const CamEffectHolder&) = delete;
  CamEffectHolder& operator=(const CamEffectHolder&) = delete;

  // Called on the writer thread as it ends, so the beauty effect can drop its per-thread state.
  void ThreadEnd() {}
  // The effect pass over one camera frame (640 x 480, red, green, blue, alpha, bottom row
  // first), in place.
  void Apply(unsigned char* /*frame*/) {}
};
