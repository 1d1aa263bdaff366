#pragma once
// The stored reverb mode handed to the audio engine at start. Until the setting lands the
// engine keeps its own mode.
inline void ApplyReverbModeSetting() {}
