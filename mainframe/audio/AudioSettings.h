#pragma once
// Hand the audio settings stored in CorvaneBobo.ini to the engine.

// "AUDIOOUT" (default -1) and "AUDIOOUT_DIRECTSOUND_DEVICE_FIRST" (only "1" is true).
void ApplyAudioOutputSetting();
// "REVERBMODE" (default 0).
void ApplyReverbModeSetting();
// "MICVOLUME" (default 100), or 0 while "ISMICMUTE" is not 0.
void ApplyMicVolumeSetting();
