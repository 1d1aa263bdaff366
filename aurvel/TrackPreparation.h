#pragma once
// Turning a caller's track into mono 16-bit audio at 8000 Hz, in its own buffer.

// Mixes interleaved stereo down in place (each half rounded toward zero); returns the mono count.
int MixDownToMono(short* track, int count);

// True when the absolute sample values of the track add up to less than 1000.
bool IsSilentTrack(const short* track, int count);

// Resamples the track to 8000 Hz in place. The new count is the track's whole seconds at
// 8000 Hz; whatever the resampler has not delivered by then reads as silence.
bool ResampleTo8000(short* track, int count, int rate, int channels, int bits, int* newCount);

// The same, but done once the first `wanted` values of the new track are written: they are the
// values a full run writes. Past them the buffer holds whatever was there.
bool ResampleStartTo8000(short* track, int count, int rate, int channels, int bits, int wanted,
                         int* newCount);
