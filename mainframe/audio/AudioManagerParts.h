#pragma once
// The facade's own parts that the program does not export: the reverb holder lives from
// CAudioManager::InitSrc to CAudioManager::ReleaseSrc.
class CAudioEffectReverb;

extern CAudioEffectReverb* g_pAudioEffectReverb;
