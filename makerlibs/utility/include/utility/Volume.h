#pragma once
// The level of a block of PCM samples, for level meters.
#include "win32/Types.h"

// Peak of the block as a percentage of full scale (0 to 100). count is the number of samples
// over all channels; bytesPerSample 1 (unsigned), 2, 3 or 4 (signed, little-endian). Anything
// else, or no data, gives 0.
int UpdateVolume(const void* pcm, int count, int bytesPerSample, int channels);
