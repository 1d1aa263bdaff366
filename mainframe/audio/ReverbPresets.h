#pragma once
// The 27 environmental-reverb properties and the standard table of reverb presets.

struct ReverbProperties {
  float density;
  float diffusion;
  float gain;
  float gainHF;
  float gainLF;
  float decayTime;
  float decayHFRatio;
  float decayLFRatio;
  float reflectionsGain;
  float reflectionsDelay;
  float reflectionsPan[3];
  float lateReverbGain;
  float lateReverbDelay;
  float lateReverbPan[3];
  float echoTime;
  float echoDepth;
  float modulationTime;
  float modulationDepth;
  float airAbsorptionGainHF;
  float hfReference;
  float lfReference;
  float roomRolloffFactor;
  int decayHFLimit;
};

constexpr int kReverbPresetCount = 113;

// Row 0 to kReverbPresetCount - 1; any other row gives row 0.
const ReverbProperties& ReverbPresetRow(int row);

// Every property moved into its documented range (pan vectors to at most unit length, the limit
// flag to 0 or 1). Out-of-range values would otherwise index past the delay lines.
ReverbProperties ClampReverbProperties(const ReverbProperties& props);
