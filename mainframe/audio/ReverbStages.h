#pragma once
// The small stages the reverb engine holds beside its two reverb units: sample queues, biquad
// filters, harmonic shapers, band stages, the stereo stage and the history records.
#include <cstddef>

// A block of channels x 1024 float samples with a fill count.
struct ReverbSampleQueue {
  static constexpr int kFrames = 1024;

  // Null when the block cannot be allocated or the channel count is not positive.
  static ReverbSampleQueue* Create(int channels);
  static void Destroy(ReverbSampleQueue* queue);

  void Reset() { fill = 0; }

  float* samples = nullptr;
  int capacity = 0;
  int fill = 0;
  int channels = 0;
};

// RBJ cookbook biquad; the coefficients are normalised by a0 and the feedback pair is negated.
struct ReverbBiquad {
  enum Type {
    kLowPass = 0,
    kHighPass = 1,
    kBandPass = 2,  // 0 dB peak
    kNotch = 3,
    kAllPass = 4,
    kPeaking = 5,
    kLowShelf = 6,
    kHighShelf = 7,
  };

  // q is the shelf slope for the shelves, a bandwidth in octaves when `bandwidth` is set, else
  // the quality factor. An unknown type gives a pass-through.
  void Design(int type, float gainDb, float frequency, float sampleRate, float q, bool bandwidth);
  // Band-pass with constant skirt gain (peak gain q).
  void DesignBandPass(float frequency, float sampleRate, float q);
  void ClearState();

  float b1 = 0.0f;
  float b2 = 0.0f;
  float a1 = 0.0f;  // -a1 / a0
  float a2 = 0.0f;  // -a2 / a0
  float b0 = 1.0f;
  float state[4] = {};
};

// Waveshaper polynomial whose response to a full-scale cosine holds the given harmonic weights.
struct HarmonicShaper {
  static constexpr int kHarmonics = 10;

  HarmonicShaper();
  void Configure(const float weights[kHarmonics]);
  void ClearState();

  float coefficients[kHarmonics + 1] = {};  // power series, degree 0 to 10
  float state[3] = {};
  int peak = 0;  // largest |weight| x 10000, truncated
};

struct BandStage {
  static constexpr float kBandFrequency = 2200.0f;
  static constexpr float kBandQ = 0.33f;

  BandStage();
  void Set(float x, float y, float z);
  // A different rate is stored and resets the stage.
  void SetSampleRate(int rate);
  void Reset();

  int sampleRate = 44100;
  float g = 0.0f;
  float inverseG = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float state = 0.0f;
  float gains[2] = {1.0f, 1.0f};
  ReverbBiquad bands[2];
};

struct StereoStage {
  void SetX(float value);
  void SetY(float value);

  float x = 0.0f;
  float y = 1.0f;
  float s = 1.0f;
  float d = 0.5f;
  float dy = 0.5f;
  float sd = 0.5f;

 private:
  void Recompute();
};

struct ReverbHistory {
  ReverbHistory() { Reset(); }
  void Reset();

  float coefficient = 0.9999f;
  float gains[3] = {1.0f, 1.0f, 1.0f};
  float shortHistory[256] = {};
  float longHistory[512] = {};
  int counters[2] = {};
};
