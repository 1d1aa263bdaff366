/*
 * Exported entry point: it hands every argument, unchanged and in order, to RunDetection and
 * returns that call's 1, 0 or -1 as it is.
 */
#include "Aurvel.h"

#include "Detector.h"

// Default visibility keeps the symbol exported even when the library is built with hidden
// visibility, so loaders can find it by its mangled name.
__attribute__((visibility("default"))) int AurvelDetect(short* reference, int referenceCount,
                                                        int referenceRate, int referenceChannels,
                                                        int referenceBits, short* recording,
                                                        int recordingCount, int recordingRate,
                                                        int recordingChannels, int recordingBits) {
  return RunDetection(reference, referenceCount, referenceRate, referenceChannels, referenceBits,
                      recording, recordingCount, recordingRate, recordingChannels, recordingBits);
}
