#pragma once
// The multi-stage effect engine behind a flat interface; the engine is the last argument of
// every function. It keeps settings only: no function passes samples through it.
#include "ReverbStages.h"
#include "ReverbUnit.h"

struct ReverbEngine {
  static constexpr int kSwitches = 7;

  ReverbSampleQueue* queues[2] = {};
  ReverbBiquad lowPass[2];
  HarmonicShaper shapers[2];
  BandStage bandA;
  BandStage bandB;
  StereoStage stereo;
  ReverbUnit reverb1;
  ReverbUnit reverb2;
  ReverbHistory histories[4];
  int sampleRate = 44100;
  float filterFrequency = 8000.0f;
  unsigned char switches[kSwitches] = {};
};

// Switch ids of ReverbEngineSetSwitch.
enum ReverbSwitch {
  kReverbSwitch1001 = 0x1001,
  kReverbSwitch1002 = 0x1002,
  kReverbSwitch1003 = 0x1003,
  kReverbSwitch1004 = 0x1004,
  kReverbSwitch2001 = 0x2001,
  kReverbSwitch2002 = 0x2002,
  kReverbSwitch2003 = 0x2003,
};

// Index of a switch id in ReverbEngine::switches; -1 for an unknown id.
int ReverbSwitchIndex(int id);

// Null only when the record cannot be allocated.
ReverbEngine* ReverbEngineCreate();
// -1 below 22050 Hz (nothing changes); else 0. A new rate reaches every stage, then a reset.
int ReverbEngineSetSampleRate(int rate, ReverbEngine* engine);
// 0 for 2 channels, else -1; nothing is stored either way.
int ReverbEngineSetChannels(unsigned channels, ReverbEngine* engine);
// Stores flag != 0 under a known id, then resets the engine; returns 0.
int ReverbEngineSetSwitch(int id, int flag, ReverbEngine* engine);
void ReverbEngineSetBandStage(float x, float y, float z, ReverbEngine* engine);
void ReverbEngineSetStereoStage(float x, float y, ReverbEngine* engine);
void ReverbEngineSetReverb1(int preset, float gainA, float gainB, ReverbEngine* engine);
void ReverbEngineSetFilterFrequency(int hertz, ReverbEngine* engine);
void ReverbEngineSetHarmonics(const float* weights, ReverbEngine* engine);
void ReverbEngineSetBandStage2(float x, float y, float z, ReverbEngine* engine);
void ReverbEngineSetReverb2(int preset, float gainA, float gainB, ReverbEngine* engine);
int ReverbEngineReset(ReverbEngine* engine);
void ReverbEngineDestroy(ReverbEngine* engine);
