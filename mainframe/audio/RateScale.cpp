/*
 * Changes the rate of 16-bit mono or stereo audio by linear interpolation in 16.16 fixed point,
 * with an optional windowed-sinc low-pass FIR filter before or after it. putSamples appends to
 * input_ and passes frames through the filter and the interpolator into output_, going via mid_
 * when both run. Each stage removes from its source only what it used, so leftovers wait for the
 * next call. The interpolator starts with zero channels and produces nothing until setChannels
 * sets 1 or 2.
 */
#include "RateScale.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace e {

namespace {

// Clamps to the 16-bit range: 40000 becomes 32767 and -40000 becomes -32768.
short Saturate(int v) { return static_cast<short>(std::clamp(v, -32768, 32767)); }

// Sum over `count` 16-bit samples (a multiple of 8) of a[i] b[i], eight products at a time
// where the processor has them.
int Dot(const short* a, const short* b, uint count) {
#if defined(__SSE2__)
  // _mm_madd_epi16 multiplies eight pairs and adds neighbouring products into four 32-bit lanes,
  // so sum gathers four partial totals.
  __m128i sum = _mm_setzero_si128();
  for (uint i = 0; i < count; i += 8) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    sum = _mm_add_epi32(sum, _mm_madd_epi16(va, vb));
  }
  // Swapping the 64-bit halves and adding, then swapping neighbouring lanes and adding, leaves the
  // full total in every lane; lane 0 is returned.
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(sum);
#else
  int sum = 0;
  for (uint i = 0; i < count; ++i) sum += a[i] * b[i];
  return sum;
#endif
}

#if defined(__SSE2__)
// Lane 0 of each sum holds its whole once the four lanes are folded.
void FoldSums(__m128i l, __m128i r, int& sumLeft, int& sumRight) {
  const __m128i lo = _mm_unpacklo_epi64(l, r);
  const __m128i hi = _mm_unpackhi_epi64(l, r);
  const __m128i half = _mm_add_epi32(lo, hi);  // l0+l2, l1+l3, r0+r2, r1+r3
  // Swapping neighbouring lanes and adding leaves the left total in lane 0 and the right total in
  // lane 2, which the last shuffle moves to lane 0.
  const __m128i folded = _mm_add_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(2, 3, 0, 1)));
  sumLeft = _mm_cvtsi128_si32(folded);
  sumRight = _mm_cvtsi128_si32(_mm_shuffle_epi32(folded, _MM_SHUFFLE(1, 0, 3, 2)));
}
#endif

// Both sides of interleaved stereo in one pass over the samples.
void StereoDot(const short* left, const short* right, const short* s, uint count, int& sumLeft,
               int& sumRight) {
#if defined(__SSE2__)
  __m128i l = _mm_setzero_si128();
  __m128i r = _mm_setzero_si128();
  for (uint i = 0; i < count; i += 8) {
    // One load of the interleaved samples feeds both sides; the zeros in each coefficient array
    // cancel the other channel's samples.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    l = _mm_add_epi32(
        l, _mm_madd_epi16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + i))));
    r = _mm_add_epi32(
        r, _mm_madd_epi16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + i))));
  }
  FoldSums(l, r, sumLeft, sumRight);
#else
  sumLeft = Dot(left, s, count);
  sumRight = Dot(right, s, count);
#endif
}

#if defined(__x86_64__)
// The same sixteen samples at a time (count is a multiple of 16: the filter length of 8 or
// more, twice); integer sums, so both give the same result.
__attribute__((target("avx2"))) void StereoDotAvx2(const short* left, const short* right,
                                                   const short* s, uint count, int& sumLeft,
                                                   int& sumRight) {
  __m256i l = _mm256_setzero_si256();
  __m256i r = _mm256_setzero_si256();
  for (uint i = 0; i < count; i += 16) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    l = _mm256_add_epi32(
        l, _mm256_madd_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + i))));
    r = _mm256_add_epi32(
        r, _mm256_madd_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + i))));
  }
  FoldSums(_mm_add_epi32(_mm256_castsi256_si128(l), _mm256_extracti128_si256(l, 1)),
           _mm_add_epi32(_mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1)), sumLeft,
           sumRight);
}
#endif

using StereoDotFunction = void (*)(const short*, const short*, const short*, uint, int&, int&);

StereoDotFunction PickStereoDot() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) return StereoDotAvx2;
#endif
  return StereoDot;
}

}  // namespace

uint FIRFilter::evaluate(short* dest, const short* src, uint frames, uint channels) const {
  // Shorter sources and channel counts other than 1 or 2 give 0; a source exactly as long as the
  // filter gives zero outputs too.
  if (frames < length_) return 0;
  if (channels == 1) return evaluateMono(dest, src, frames);
  if (channels == 2) return evaluateStereo(dest, src, frames);
  return 0;
}

void FIRFilter::setCoefficients(const short* coeffs, uint length, uint resultShift) {
  // Throws before any member changes, so a refused length leaves the previous filter in use.
  if (length % 8 != 0) throw std::runtime_error("FIR filter length not divisible by 8");
  length_ = length;
  lengthDiv8_ = length / 8;
  resultShift_ = resultShift;
  resultDivider_ = 1 << resultShift;
  coeffs_.assign(coeffs, coeffs + length);
  // For coefficients (a, b) the left copy is (a, 0, b, 0) and the right copy is (0, a, 0, b),
  // matching interleaved left/right samples.
  leftCoeffs_.assign(2 * static_cast<size_t>(length), 0);
  rightCoeffs_.assign(2 * static_cast<size_t>(length), 0);
  for (uint k = 0; k < length; ++k) {
    leftCoeffs_[2 * k] = coeffs[k];
    rightCoeffs_[2 * k + 1] = coeffs[k];
  }
}

uint FIRFilter::evaluateMono(short* dest, const short* src, uint frames) const {
  // Output j sums src[j .. j+length_-1], so 100 frames through 64 taps give 36 outputs.
  const uint n = frames - length_;
  for (uint j = 0; j < n; ++j) {
    dest[j] = Saturate(Dot(coeffs_.data(), src + j, length_) >> resultShift_);
  }
  return n;
}

// Interleaved stereo against the coefficients spread over one side's slots, the other's zero.
uint FIRFilter::evaluateStereo(short* dest, const short* src, uint frames) const {
  // A function-local static, so the processor check runs once, on the first stereo call, and C++
  // makes its initialisation thread-safe.
  static const StereoDotFunction stereoDot = PickStereoDot();
  const uint n = frames - length_;
  for (uint j = 0; j < n; ++j) {
    int left = 0;
    int right = 0;
    stereoDot(leftCoeffs_.data(), rightCoeffs_.data(), src + 2 * j, 2 * length_, left, right);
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
    // x is centred on the middle tap: for length 64 it runs from -32 to 31.
    const double x = static_cast<double>(static_cast<int>(i) - static_cast<int>(length / 2));
    const double t = x * wc;
    const double h = t != 0.0 ? std::sin(t) / t : 1.0;
    // Hamming window: 1 at x = 0, falling to 0.08 at x = -length/2, where the cosine is -1.
    const double w = 0.54 + 0.46 * std::cos(x * 6.283185307179586 / length);
    c[i] = h * w;
    sum += c[i];
  }
  std::vector<short> coeffs(length);
  for (uint i = 0; i < length; ++i) {
    // Dividing by sum makes the rounded coefficients add up to about 16384, which is 1.0 with 14
    // fraction bits, so a steady signal passes at nearly unchanged level.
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
  // Only the filtered count leaves src and joins dest, so frames that still lack a full window
  // wait for more input.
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
      // Weights the two neighbours by the fraction: with fract_ at 16384 (a quarter), the result
      // is 0.75 of this frame plus 0.25 of the next.
      const int64_t v = static_cast<int64_t>(s[c]) * (65536 - fract_) +
                        static_cast<int64_t>(s[c + kChannels]) * fract_;
      dest[c] = static_cast<short>(v / 65536);
    }
    dest += kChannels;
    ++produced;
    // The step carries into whole frames. At rate 0.5, fract_ goes 0, then 32768, then wraps to 0
    // with used + 1, so each input frame yields two outputs. fract_ keeps its remainder across
    // calls.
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
  // Rate 2 and rate 0.5 both give a cutoff of 0.25 of the rate the filter runs at.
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
    // Speeding up: filtering first removes content above the output's Nyquist before interpolation
    // could fold it down. A rate of exactly 1 also takes this path.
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
