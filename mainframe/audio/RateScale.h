#pragma once
// The pitch shifter's sample-rate transposer: linear interpolation in 16.16 fixed point behind
// an anti-alias low-pass FIR filter, all on 16-bit samples. Mono and stereo only.
#include <memory>
#include <vector>

#include "SampleBuffer.h"

namespace e {

class FIRFilter {
 public:
  virtual ~FIRFilter() = default;
  // Filters frames - length frames of src into dest; 0 when src is shorter than the filter.
  virtual uint evaluate(short* dest, const short* src, uint frames, uint channels) const;
  // Throws for a length that is not a multiple of 8.
  virtual void setCoefficients(const short* coeffs, uint length, uint resultShift);
  uint getLength() const { return length_; }

 protected:
  virtual uint evaluateMono(short* dest, const short* src, uint frames) const;
  virtual uint evaluateStereo(short* dest, const short* src, uint frames) const;

 private:
  uint length_ = 0;
  uint lengthDiv8_ = 0;
  uint resultShift_ = 0;
  int resultDivider_ = 1;
  std::vector<short> coeffs_;
  std::vector<short> leftCoeffs_;   // (c0, 0, c1, 0, ...) against interleaved stereo
  std::vector<short> rightCoeffs_;  // (0, c0, 0, c1, ...)
};

class AAFilter {
 public:
  explicit AAFilter(uint length);
  virtual ~AAFilter() = default;
  // Cutoff as a fraction of the sample rate.
  void setCutoffFreq(double cutoff);
  void setLength(uint length);
  uint getLength() const { return length_; }
  double getCutoffFreq() const { return cutoff_; }
  // Moves the filtered frames from src to dest; the last `length` frames stay in src.
  uint evaluate(SampleBuffer& dest, SampleBuffer& src) const;

 private:
  void calculateCoeffs(uint length);

  uint length_;
  double cutoff_ = 0.5;
  std::unique_ptr<FIRFilter> fir_;
};

class InterpolateImpl {
 public:
  virtual ~InterpolateImpl() = default;
  void setRate(float rate);
  void setChannels(int channels);
  int channels() const { return channels_; }
  // Interpolates from src (srcFrames) into dest; returns the frames produced and sets consumed.
  uint transpose(short* dest, const short* src, uint srcFrames, uint& consumed);

 private:
  template <int kChannels>
  uint transposeChannels(short* dest, const short* src, uint srcFrames, uint& consumed);

  float rate_ = 1.0f;
  int channels_ = 0;
  int iRate_ = 65536;
  int fract_ = 0;
};

class Interpolate {
 public:
  Interpolate() : impl_(std::make_unique<InterpolateImpl>()) {}
  virtual ~Interpolate() = default;
  InterpolateImpl& impl() { return *impl_; }

 private:
  std::unique_ptr<InterpolateImpl> impl_;
};

class RateScale final : public FIFOAdapter {
 public:
  RateScale();
  ~RateScale() override;

  void putSamples(const short* src, uint frames) override;
  int isEmpty() const override;
  void clear() override;

  void setRate(float rate);
  void setChannels(int channels);
  void enableAAFilter(bool enable) { useAAFilter_ = enable; }
  bool isAAFilterEnabled() const { return useAAFilter_; }
  AAFilter& getAAFilter() { return *aaFilter_; }
  SampleBuffer& getInput() { return *input_; }
  SampleBuffer& getOutput() { return *output_; }

 private:
  void transpose(SampleBuffer& dest, SampleBuffer& src);

  std::unique_ptr<AAFilter> aaFilter_;
  std::unique_ptr<Interpolate> interpolate_;
  std::unique_ptr<SampleBuffer> input_;
  std::unique_ptr<SampleBuffer> mid_;
  std::unique_ptr<SampleBuffer> output_;
  bool useAAFilter_ = true;
  float rate_ = 1.0f;
};

}  // namespace e
