#pragma once
// The recording-finished windows. Until they land none is shown.
#include "MgrPageBase.h"

class CMgrMyVideo;

class CMgrWndRecord : public CMgrPageBase {
 public:
  CMgrWndRecord(HWND* ownerWindow, VideoSource** videoSource, CMgrMyVideo* myVideo)
      : CMgrPageBase(ownerWindow, videoSource) {}
};
