#pragma once
// The song-name label and its scrolling. Until the scroller lands the label keeps its text.
#include <cstdint>

#include "MgrPageBase.h"

class CMgrLoopSongname : public CMgrPageBase {
 public:
  using CMgrPageBase::CMgrPageBase;
  void ShowBuffering(int64_t percent) {}
  void ShowSongName() {}
  void OnTimer() {}
};
