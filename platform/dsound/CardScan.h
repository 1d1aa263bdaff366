#pragma once
// The sound cards PortAudio finds on the default host API, without the sound library's alias
// devices that only repeat a card under another name.
#include <vector>

#include "dsound/SoundDevices.h"

namespace dsound {

std::vector<SoundDevice> ScanSoundCards();

}  // namespace dsound
