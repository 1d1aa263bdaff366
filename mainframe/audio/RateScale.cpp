#include "RateScale.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace e {

namespace {

short Saturate(int v) { return static_cast<short>(std::clamp(v, -32768, 32767)); }

}  // namespace

uint FIRFilter::evaluate(short* dest, const short* src, uint frames, uint channels) const {
  if (frames < length_) return 0;
  if (channels == 1) return evaluateMono(dest, src, frames);
  if (channels == 2) return evaluateStereo(dest, src, frames);
  return 0;
}

void FIRFilter::setCoefficients(const short* coeffs, uint length, uint resultShift) {
  if (length % 8 != 0) throw std::runtime_error("FIR filter length not divisible by 8");
  length_ = length;
  lengthDiv8_ = length / 8;
  resultShift_ = resultShift;
  resultDivider_ = 1 << resultShift;
  coeffs_.assign(coeffs, coeffs + length);
}

uint FIRFilter::evaluateMono(short* dest, const short* src, uint frames) const {
  const uint n = frames - length_;
  const short* c = coeffs_.data();
  for (uint j = 0; j < n; ++j) {
    int sum = 0;
    for (uint k = 0; k < length_; ++k) sum += c[k] * src[j + k];
    dest[j] = Saturate(sum >> resultShift_);
  }
  return n;
}

uint FIRFilter::evaluateStereo(short* dest, const short* src, uint frames) const {
  const uint n = frames - length_;
  const short* c = coeffs_.data();
  for (uint j = 0; j < n; ++j) {
    const short* s = src + 2 * j;
    int left = 0;
    int right = 0;
    for (uint k = 0; k < length_; ++k) {
      left += c[k] * s[2 * k];
      right += c[k] * s[2 * k + 1];
    }
    dest[2 * j] = Saturate(left >> resultShift_);
    dest[2 * j + 1] = Saturate(right >> resultShift_);
  }
  return n;
}

AAFilter::AAFilter(uint length) : length_(length), fir_(std::make_unique<FIRFilter>()) {
  calculateCoeffs(length_);
}

void AAFilter::setCutoffFreq(double cutoff) {
  cutoff_ = cutoff;
  calculateCoeffs(length_);
}

void AAFilter::setLength(uint length) {
  calculateCoeffs(length);  // throws, keeping the old filter, for a length it refuses
  length_ = length;
}

// Windowed sinc (Hamming), normalised to unity gain in 2.14 fixed point.
void AAFilter::calculateCoeffs(uint length) {
  if (length % 8 != 0) throw std::runtime_error("FIR filter length not divisible by 8");
  std::vector<double> c(length);
  const double wc = 6.28318530717958 * cutoff_;
  double sum = 0.0;
  for (uint i = 0; i < length; ++i) {
    const double x = static_cast<double>(static_cast<int>(i) - static_cast<int>(length / 2));
    const double t = x * wc;
    const double h = t != 0.0 ? std::sin(t) / t : 1.0;
    const double w = 0.54 + 0.46 * std::cos(x * 6.283185307179586 / length);
    c[i] = h * w;
    sum += c[i];
  }
  std::vector<short> coeffs(length);
  for (uint i = 0; i < length; ++i) {
    const double v = c[i] * 16384.0 / sum;
    coeffs[i] = static_cast<short>(v >= 0.0 ? v + 0.5 : v - 0.5);
  }
  fir_->setCoefficients(coeffs.data(), length, 14);
}

uint AAFilter::evaluate(SampleBuffer& dest, SampleBuffer& src) const {
  const uint frames = src.numSamples();
  const auto channels = static_cast<uint>(src.channels());
  short* out = dest.ptrEnd(frames);
  const uint done = fir_->evaluate(out, src.ptrBegin(), frames, channels);
  src.receiveSamples(done);
  dest.putSamples(done);
  return done;
}

void InterpolateImpl::setRate(float rate) {
  rate_ = rate;
  iRate_ = static_cast<int>(rate * 65536.0 + 0.5);
}

void InterpolateImpl::setChannels(int channels) {
  channels_ = channels;
  fract_ = 0;
}

uint InterpolateImpl::transpose(short* dest, const short* src, uint srcFrames, uint& consumed) {
  consumed = 0;
  if (channels_ == 1) return transposeChannels<1>(dest, src, srcFrames, consumed);
  if (channels_ == 2) return transposeChannels<2>(dest, src, srcFrames, consumed);
  return 0;
}

template <int kChannels>
uint InterpolateImpl::transposeChannels(short* dest, const short* src, uint srcFrames,
                                        uint& consumed) {
  if (srcFrames < 2) return 0;
  uint produced = 0;
  uint used = 0;
  while (used < srcFrames - 1) {
    const short* s = src + static_cast<size_t>(used) * kChannels;
    for (int c = 0; c < kChannels; ++c) {
      const int64_t v = static_cast<int64_t>(s[c]) * (65536 - fract_) +
                        static_cast<int64_t>(s[c + kChannels]) * fract_;
      dest[c] = static_cast<short>(v / 65536);
    }
    dest += kChannels;
    ++produced;
    fract_ += iRate_;
    used += static_cast<uint>(fract_ >> 16);
    fract_ &= 0xFFFF;
  }
  consumed = used;
  return produced;
}

RateScale::RateScale()
    : FIFOAdapter(nullptr),
      aaFilter_(std::make_unique<AAFilter>(64)),
      interpolate_(std::make_unique<Interpolate>()),
      input_(std::make_unique<SampleBuffer>(2)),
      mid_(std::make_unique<SampleBuffer>(2)),
      output_(std::make_unique<SampleBuffer>(2)) {
  setOutPipe(output_.get());
}

RateScale::~RateScale() = default;

void RateScale::setRate(float rate) {
  rate_ = rate;
  interpolate_->impl().setRate(rate);
  aaFilter_->setCutoffFreq(rate > 1.0f ? 0.5 / rate : 0.5 * rate);
}

void RateScale::setChannels(int channels) {
  if (interpolate_->impl().channels() == channels) return;
  interpolate_->impl().setChannels(channels);
  input_->setChannels(channels);
  mid_->setChannels(channels);
  output_->setChannels(channels);
}

void RateScale::transpose(SampleBuffer& dest, SampleBuffer& src) {
  const uint n = src.numSamples();
  short* out = dest.ptrEnd(static_cast<uint>(n / rate_) + 8);
  uint consumed = 0;
  const uint produced = interpolate_->impl().transpose(out, src.ptrBegin(), n, consumed);
  // Channel counts the interpolator does not handle produce nothing and drop the input.
  if (src.channels() > 2) consumed = n;
  dest.putSamples(produced);
  src.receiveSamples(consumed);
}

void RateScale::putSamples(const short* src, uint frames) {
  input_->putSamples(src, frames);
  if (!useAAFilter_) {
    transpose(*output_, *input_);
  } else if (rate_ < 1.0f) {
    // Slowing down: interpolate first, then cut what now lies above the new Nyquist.
    transpose(*mid_, *input_);
    aaFilter_->evaluate(*output_, *mid_);
  } else {
    aaFilter_->evaluate(*mid_, *input_);
    transpose(*output_, *mid_);
  }
}

int RateScale::isEmpty() const { return output_->isEmpty() || input_->isEmpty(); }

void RateScale::clear() {
  mid_->clear();
  input_->clear();
  output_->clear();
}

}  // namespace e
