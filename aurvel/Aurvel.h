#pragma once
// The detector's one export, for callers that link the library rather than load it by hand.
// Loaders look it up by its mangled name, "_Z12AurvelDetectPsiiiiS_iiii": the argument types
// below are that name, so they never change.

// Both buffers are 16-bit PCM, channels interleaved; counts are values (all channels together).
// Both buffers are overwritten. Returns 1 when the recording holds singing over the reference,
// 0 when it does not, -1 when the input is rejected or a stage fails.
int AurvelDetect(short* reference, int referenceCount, int referenceRate, int referenceChannels,
                 int referenceBits, short* recording, int recordingCount, int recordingRate,
                 int recordingChannels, int recordingBits);
