// The window's tests run without the audio engine: these weak definitions answer for it while
// its facade is not linked; a definition of the engine linked beside them wins.
#include "AudioManager.h"

__attribute__((weak)) long CAudioManager::InitSrc(IAudioManagerEvent* const& event) { return 0; }
__attribute__((weak)) bool CAudioManager::IsAudioPlayerInit() { return true; }
__attribute__((weak)) void CAudioManager::ReleaseSrc() {}
__attribute__((weak)) void CAudioManager::SetMusicPosition(const int64_t& position) {}
