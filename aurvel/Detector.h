#pragma once
// The detector's stages in order: checks, mix-down, resampling, alignment, suppression, pitch.

// 1 the recording holds singing, 0 it does not, -1 rejected or a stage failed. Both buffers
// are overwritten.
int RunDetection(short* reference, int referenceCount, int referenceRate, int referenceChannels,
                 int referenceBits, short* recording, int recordingCount, int recordingRate,
                 int recordingChannels, int recordingBits);

// Windows of 2048 samples every 256 whose pitch is above 100 Hz; the number of windows in
// *windows.
int CountVoicedWindows(const short* samples, int length, int* windows);

// Pitch detection over 8000 Hz samples: 1 when enough windows have a pitch above 100 Hz.
int DecideSinging(const short* samples, int length);

// The share of voiced windows that counts as singing.
bool EnoughVoiced(int voiced, int windows);
