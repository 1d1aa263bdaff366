#pragma once
// Lining the recording up with the reference from the peak of their circular cross-correlation.

constexpr int kCorrelationLength = 65536;
constexpr int kAlignedCapacity = 100000;
// How far into either track the alignment reads: the longest lag plus the aligned capacity.
constexpr int kAlignmentReach = kCorrelationLength / 2 + kAlignedCapacity;

// r[n] ~ sum over j of a[j + n] * b[j], indices modulo the length; a, b and r hold
// kCorrelationLength floats each.
void CrossCorrelate(const float* a, const float* b, float* r);

// Takes the absolute values of r in place and finds the lag of its peak; fails when a second
// peak reaches 0.7 of it.
bool FindCorrelationPeak(float* r, int* lag);

// Copies the overlapping parts of both tracks (at most kAlignedCapacity samples) so that sample i
// of one lines up with sample i of the other.
bool AlignTracks(const short* reference, const short* recording, int referenceCount,
                 int recordingCount, short* alignedReference, short* alignedRecording,
                 int* alignedCount);
