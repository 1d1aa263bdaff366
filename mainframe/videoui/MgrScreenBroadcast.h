#pragma once
// The region-broadcast holder: region selector and broadcast frame. Until the screen broadcast
// lands it is never armed.
#include "win32/Types.h"

class CMgrScreenBroadcast {
 public:
  bool IsArmed() const { return m_bArmed; }
  void Arm() {}
  void OpenSelector(HWND* ownerWindow, const bool& idle) {}

 private:
  bool m_bArmed = false;
};
