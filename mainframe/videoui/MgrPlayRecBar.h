#pragma once
// The play/record bar of recorded media. Until it lands it plays nothing.
#include "MgrPageBase.h"

class CMgrMyVideo;

class CMgrPlayRecBar : public CMgrPageBase {
 public:
  CMgrPlayRecBar(HWND* ownerWindow, VideoSource** videoSource, CMgrMyVideo* myVideo)
      : CMgrPageBase(ownerWindow, videoSource) {}
  void Stop() {}
  void OnPlayButton() {}
  void OnSpeakerButton() {}
};
