#pragma once
// The settings window with no audio engine behind it: no devices, no reverb modes.
#include <string>
#include <vector>

#include "SettingWnd.h"

class QuietSettingWnd : public CSettingWnd {
 public:
  QuietSettingWnd() : CSettingWnd(nullptr) {}

 protected:
  bool IsAudioPlayerInit() override { return true; }
  void GetOutputDevices(std::vector<std::wstring>& names) override {}
  void GetReverbModes(std::vector<std::wstring>& names) override {}
};
