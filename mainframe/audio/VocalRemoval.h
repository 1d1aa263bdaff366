#pragma once
// Vocal removal: the centre of a stereo mix (what left and right share in phase and level,
// usually the lead voice) is estimated per frequency and taken out of both sides.
#include <array>
#include <memory>

#include "SpectrumTransform.h"

class CenterCut {
 public:
  static constexpr int kWindow = SpectrumTransform::kSize;
  static constexpr int kOverlapCount = 4;
  static constexpr int kStep = kWindow / kOverlapCount;
  static constexpr int kHalfWindow = kWindow / 2;
  static constexpr int kMaxOutputBlocks = 32;

  CenterCut();
  virtual ~CenterCut();

  bool Start();
  // Processes frames in place; the output lags the input by three steps plus one. Returns the
  // frames written back; blocks it cannot handle (not stereo, odd sample sizes) stay as they
  // are and count as written.
  int Process(void* data, int frames, int bitsPerSample, int channels, int sampleRate);

 private:
  using Bin = SpectrumTransform::Bin;

  int Separate(unsigned char* data, int frames, int bytesPerSample, int sampleRate);
  void RunTransform(int sampleRate);
  double* FreeOutputBlock();

  // Rings of the last kWindow input frames.
  alignas(64) std::array<double, kWindow> inputLeft_{};
  alignas(64) std::array<double, kWindow> inputRight_{};
  alignas(64) std::array<double, kWindow> preWindow_{};
  alignas(64) std::array<double, kWindow> postWindow_{};
  std::array<std::array<double, kStep>, kOverlapCount - 1> overlap_{};
  // Transform work areas: the windowed sides, their spectra, the centre.
  alignas(64) std::array<double, kWindow> left_{};
  alignas(64) std::array<double, kWindow> right_{};
  alignas(64) std::array<Bin, SpectrumTransform::kBins> leftBins_{};
  alignas(64) std::array<Bin, SpectrumTransform::kBins> rightBins_{};
  alignas(64) std::array<double, kWindow> centre_{};
  std::array<std::unique_ptr<double[]>, kMaxOutputBlocks> outputBlocks_{};
  int blockFrames_ = kStep;
  int queuedBlocks_ = 0;
  int readOffset_ = 0;
  int framesNeeded_ = 0;
  int inputPos_ = 0;
  int discardBlocks_ = 0;
  int sampleRate_ = 0;
  bool bassToSides_ = false;
  bool outputCentre_ = false;
  bool started_ = false;
  SpectrumTransform transform_;
  int mode_ = 2;
};

class VocalRemoval {
 public:
  VocalRemoval();
  virtual ~VocalRemoval();

  // `samples` counts the samples of all channels.
  int Process(void* data, int samples, int bitsPerSample, int channels, int sampleRate);

 private:
  std::unique_ptr<CenterCut> cut_;
};
