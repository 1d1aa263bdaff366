/*
 * Runs the whole detection behind the exported call. It rejects unsupported formats and lengths,
 * mixes stereo down to mono, rejects silent tracks and resamples the start of each track to 8000
 * Hz. It then aligns the two tracks by cross-correlation, removes the reference from the recording
 * and counts pitched YIN windows in what remains. Both caller buffers are rewritten in place along
 * the way, and a failure at any stage returns -1.
 */
#include "Detector.h"

#include <cstdint>
#include <vector>

#include "ReferenceSuppressor.h"
#include "TrackAlignment.h"
#include "TrackPreparation.h"
#include "Yin.h"

namespace {

constexpr int kYinBuffer = 2048;
constexpr int kYinHop = 256;

bool FormatAccepted(int rate, int channels, int bits) {
  return rate >= 8000 && bits == 16 && (channels == 1 || channels == 2);
}

// The division is done in 64 bits so that rate times channels cannot overflow; for example, 441000
// values at 44100 Hz stereo give 5 seconds.
int64_t WholeSeconds(int count, int rate, int channels) {
  return count / (static_cast<int64_t>(rate) * channels);
}

}  // namespace

// Example: 32 windows need at least 11.2 voiced windows, so 12 are required.
bool EnoughVoiced(int voiced, int windows) {
  // No window at all is no evidence of singing.
  return windows > 0 && voiced >= 0.35 * windows;
}

// Example: 10000 samples give (10000 - 2048) / 256 + 1 = 32 windows, the last one starting at 7936
// and ending at 9983.
int CountVoicedWindows(const short* samples, int length, int* windows) {
  // Too short for one whole window: none, rather than one reading past the end.
  const int count = length >= kYinBuffer ? (length - kYinBuffer) / kYinHop + 1 : 0;
  const Yin yin(kYinBuffer, 8000, 0.15, true);
  std::vector<double> window(kYinBuffer);
  int voiced = 0;
  for (int w = 0; w < count; ++w) {
    const short* start = samples + kYinHop * w;
    for (int i = 0; i < kYinBuffer; ++i) window[i] = start[i] / 32768.0;
    // Yin reports 8000 / lag, so a pitch above 100 Hz means a period under 80 samples. A negative
    // pitch, which flags a window with no dip under the threshold, never counts as voiced.
    if (yin.getPitch(window.data()).pitch > 100.0) ++voiced;
  }
  *windows = count;
  return voiced;
}

int DecideSinging(const short* samples, int length) {
  int windows = 0;
  const int voiced = CountVoicedWindows(samples, length, &windows);
  return EnoughVoiced(voiced, windows) ? 1 : 0;
}

int RunDetection(short* reference, int referenceCount, int referenceRate, int referenceChannels,
                 int referenceBits, short* recording, int recordingCount, int recordingRate,
                 int recordingChannels, int recordingBits) {
  if (reference == nullptr || recording == nullptr) return -1;
  if (!FormatAccepted(referenceRate, referenceChannels, referenceBits) ||
      !FormatAccepted(recordingRate, recordingChannels, recordingBits)) {
    return -1;
  }
  const int64_t referenceSeconds = WholeSeconds(referenceCount, referenceRate, referenceChannels);
  const int64_t recordingSeconds = WholeSeconds(recordingCount, recordingRate, recordingChannels);
  // Each track needs five whole seconds, and the two may differ by at most three. The resampler
  // further requires eight seconds of input, so tracks of five to seven seconds pass here but come
  // back -1 at the resampling step.
  if (referenceSeconds < 5 || recordingSeconds < 5) return -1;
  if (referenceSeconds - recordingSeconds > 3 || recordingSeconds - referenceSeconds > 3) {
    return -1;
  }

  if (referenceChannels == 2) referenceCount = MixDownToMono(reference, referenceCount);
  if (recordingChannels == 2) recordingCount = MixDownToMono(recording, recordingCount);
  if (IsSilentTrack(reference, referenceCount) || IsSilentTrack(recording, recordingCount)) {
    return -1;
  }

  // The later stages read no further than the alignment reaches.
  if (!ResampleStartTo8000(reference, referenceCount, referenceRate, 1, 16, kAlignmentReach,
                           &referenceCount) ||
      !ResampleStartTo8000(recording, recordingCount, recordingRate, 1, 16, kAlignmentReach,
                           &recordingCount)) {
    return -1;
  }

  // These buffers are sized to kAlignedCapacity because AlignTracks clamps its count to that
  // value.
  std::vector<short> alignedReference(kAlignedCapacity);
  std::vector<short> alignedRecording(kAlignedCapacity);
  int alignedCount = 0;
  if (!AlignTracks(reference, recording, referenceCount, recordingCount, alignedReference.data(),
                   alignedRecording.data(), &alignedCount)) {
    return -1;
  }

  // A fresh suppressor is made for each call, since its energies, priors and smoothed reference
  // carry over from one process call to the next.
  ReferenceSuppressor suppressor;
  const int length =
      suppressor.process(alignedRecording.data(), alignedReference.data(), alignedCount);
  return DecideSinging(alignedRecording.data(), length);
}
