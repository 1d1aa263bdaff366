/*
 * Time-stretches interleaved 16-bit audio by waveform-similarity overlap-add. Input frames collect
 * in input_, and whenever sampleReq_ frames are present, processSamples finds the offset within
 * seekLength_ whose start best matches midBuffer_. It cross-fades midBuffer_ into that offset,
 * copies the sequence body to output_, keeps the sequence tail as the new midBuffer_, and drops
 * about nominalSkip_ frames from the input. setParameters derives every length from the
 * millisecond settings through calculateOverlapLength, calcSeqParameters and setTempo.
 */
#include "TimeScale.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace e {

namespace {

// Offsets tried by the quick seek, coarse to fine; each pass starts from the best so far.
constexpr int kScanOffsets[4][24] = {
    {124, 186, 248, 310,  372,  434,  496,  558,  620,  682,  744,  806,
     868, 930, 992, 1054, 1116, 1178, 1240, 1302, 1364, 1426, 1488, 0},
    {-100, -75, -50, -25, 25, 50, 75, 100, 0},
    {-20, -15, -10, -5, 5, 10, 15, 20, 0},
    {-4, -3, -2, -1, 1, 2, 3, 4, 0}};

// Clamps, then rounds to nearest by adding 0.5 and truncating, so 21.67 gives 22; the ranges used
// here are all positive.
int RoundedClamp(double v, double lo, double hi) {
  return static_cast<int>(std::clamp(v, lo, hi) + 0.5);
}

// Sum over `count` samples (a multiple of 8) of a[i] b[i], each pair of products scaled down
// by `bits` before it is added. Eight 16-bit products at a time where the processor has them,
// sixteen where it has AVX2; the scaling keeps each 32-bit lane of the sum in range.
int64_t ScaledDotPortable(const short* a, const short* b, int count, int bits) {
#if defined(__SSE2__)
  __m128i sum = _mm_setzero_si128();
  const __m128i shift = _mm_cvtsi32_si128(bits);
  for (int i = 0; i < count; i += 8) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    // _mm_madd_epi16 adds each pair of 16-bit products into a 32-bit lane, and that lane is
    // shifted right by bits before it joins the lane's running sum.
    sum = _mm_add_epi32(sum, _mm_sra_epi32(_mm_madd_epi16(va, vb), shift));
  }
  alignas(16) int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
  // The lane sums are widened only here, so only each lane's own total has to fit in 32 bits.
  return static_cast<int64_t>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
#else
  int64_t sum = 0;
  for (int i = 0; i < count; i += 2) {
    sum += (static_cast<int64_t>(a[i] * b[i]) + a[i + 1] * b[i + 1]) >> bits;
  }
  return sum;
#endif
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) int64_t ScaledDotAvx2(const short* a, const short* b, int count,
                                                      int bits) {
  __m256i sum = _mm256_setzero_si256();
  const __m128i shift = _mm_cvtsi32_si128(bits);
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    sum = _mm256_add_epi32(sum, _mm256_sra_epi32(_mm256_madd_epi16(va, vb), shift));
  }
  alignas(32) int32_t lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sum);
  int64_t total = 0;
  for (int32_t lane : lanes) total += lane;
  // A remainder shorter than 16 values, and a multiple of 8, goes to the 8-wide path.
  return i < count ? total + ScaledDotPortable(a + i, b + i, count - i, bits) : total;
}
#endif

int64_t ScaledDot(const short* a, const short* b, int count, int bits) {
#if defined(__x86_64__)
  // The processor is probed once, on the first call.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return ScaledDotAvx2(a, b, count, bits);
#endif
  return ScaledDotPortable(a, b, count, bits);
}

}  // namespace

TimeScale::TimeScale()
    : FIFOAdapter(nullptr),
      input_(std::make_unique<SampleBuffer>(2)),
      output_(std::make_unique<SampleBuffer>(2)) {
  // The base class is built with no output and pointed at output_ once it exists; parameters and
  // tempo are set before clear, which zeroes the mid buffer allocated by then.
  setOutPipe(output_.get());
  setParameters(44100, 0, 0, 8);
  setTempo(1.0f);
  clear();
}

TimeScale::~TimeScale() = default;

void TimeScale::setParameters(int sampleRate, int sequenceMs, int seekWindowMs, int overlapMs) {
  if (sampleRate > 0) sampleRate_ = sampleRate;
  if (overlapMs > 0) overlapMs_ = overlapMs;
  if (sequenceMs > 0) {
    sequenceMs_ = sequenceMs;
    autoSeqSetting_ = false;
  } else if (sequenceMs == 0) {
    autoSeqSetting_ = true;
  }
  if (seekWindowMs > 0) {
    seekWindowMs_ = seekWindowMs;
    autoSeekSetting_ = false;
  } else if (seekWindowMs == 0) {
    autoSeekSetting_ = true;
  }
  // calculateOverlapLength must run before setTempo: its calcSeqParameters call recomputes the
  // seek window, at least twice the overlap length, using the new overlap, while the call here
  // still sees the previous overlap.
  calcSeqParameters();
  calculateOverlapLength(overlapMs_);
  setTempo(tempo_);
}

void TimeScale::getParameters(int* sampleRate, int* sequenceMs, int* seekWindowMs,
                              int* overlapMs) const {
  if (sampleRate) *sampleRate = sampleRate_;
  if (sequenceMs) *sequenceMs = autoSeqSetting_ ? 0 : sequenceMs_;
  if (seekWindowMs) *seekWindowMs = autoSeekSetting_ ? 0 : seekWindowMs_;
  if (overlapMs) *overlapMs = overlapMs_;
}

void TimeScale::calcSeqParameters() {
  // At tempo 1 this gives 100 ms sequences and a 22 ms seek window, which at 44100 Hz are 4410 and
  // 970 frames.
  if (autoSeqSetting_) sequenceMs_ = RoundedClamp(150.0 - 50.0 * tempo_, 50.0, 125.0);
  if (autoSeekSetting_) {
    seekWindowMs_ = RoundedClamp(28.333333333333332 - 6.666666666666667 * tempo_, 15.0, 25.0);
  }
  seekWindowLength_ = std::max(sampleRate_ * sequenceMs_ / 1000, 2 * overlapLength_);
  seekLength_ = sampleRate_ * seekWindowMs_ / 1000;
}

void TimeScale::calculateOverlapLength(int overlapMs) {
  // The overlap length is a power of two near the requested time. For example, 8 ms at 44100 Hz is
  // 352.8 frames; log2 is 8.46, plus 0.5 truncates to 8, so bits is 7. That gives length 1 << 8 =
  // 256 and slopingDivider (65536 - 1) / 3 = 21845.
  int bits = static_cast<int>(std::log(overlapMs * sampleRate_ / 1000.0) / std::log(2.0) + 0.5) - 1;
  bits = std::clamp(bits, 3, 9);
  const int length = 1 << (bits + 1);
  overlapDividerBits_ = bits;
  slopingDivider_ = (length * length - 1) / 3;
  // The buffer only grows; a shorter overlap keeps the larger allocation.
  if (length > overlapLength_) {
    const size_t samples = static_cast<size_t>(length) * channels_;
    // Eight extra shorts leave room to round the start up to a 16-byte boundary.
    std::unique_ptr<short[]> raw(new (std::nothrow) short[samples + 8]);
    if (!raw) throw std::runtime_error("TimeScale realloc failed!!!");
    midBuffer_ = reinterpret_cast<short*>((reinterpret_cast<uintptr_t>(raw.get()) + 15) &
                                          ~static_cast<uintptr_t>(15));
    std::memset(midBuffer_, 0, samples * sizeof(short));
    midRaw_ = std::move(raw);
  }
  overlapLength_ = length;
}

void TimeScale::setTempo(float tempo) {
  tempo_ = tempo;
  calcSeqParameters();
  // At tempo 1 and 44100 Hz, the skip is 1 x (4410 - 256) = 4154 frames and sampleReq_ is max(4154
  // + 256, 4410) + 970 = 5380.
  nominalSkip_ = tempo_ * static_cast<float>(seekWindowLength_ - overlapLength_);
  const int skip = static_cast<int>(nominalSkip_ + 0.5f);
  sampleReq_ = std::max(skip + overlapLength_, seekWindowLength_) + seekLength_;
}

void TimeScale::setChannels(int channels) {
  if (channels == channels_) return;
  channels_ = channels;
  input_->setChannels(channels);
  output_->setChannels(channels);
  // A zero length makes the next computation size the mid buffer for the new channel count.
  overlapLength_ = 0;
  setParameters(sampleRate_, -1, -1, -1);
}

void TimeScale::clear() {
  input_->clear();
  output_->clear();
  std::memset(midBuffer_, 0, sizeof(short) * static_cast<size_t>(overlapLength_) * channels_);
}

void TimeScale::putSamples(const short* src, uint frames) {
  input_->putSamples(src, frames);
  processSamples();
}

void TimeScale::overlap(short* out, const short* in) const {
  const int length = overlapLength_;
  for (int i = 0; i < length; ++i) {
    for (int c = 0; c < channels_; ++c) {
      const int k = i * channels_ + c;
      // Linear cross-fade: frame 0 is all mid buffer, and the input's weight rises by 1 / length
      // per frame.
      out[k] = static_cast<short>((in[k] * i + midBuffer_[k] * (length - i)) / length);
    }
  }
}

void TimeScale::processSamples() {
  const int length = overlapLength_;
  // Each round writes seekWindowLength_ - overlapLength_ frames and consumes nominalSkip_ on
  // average, so the output is 1 / tempo times the input; at tempo 1 that is 4154 frames out per
  // 4154 in.
  while (static_cast<int>(input_->numSamples()) >= sampleReq_) {
    const int offset = seekBestOverlapPosition(input_->ptrBegin());
    const short* in = input_->ptrBegin() + static_cast<size_t>(offset) * channels_;
    overlap(output_->ptrEnd(static_cast<uint>(length)), in);
    output_->putSamples(static_cast<uint>(length));
    // The body lies between the cross-faded head and the tail held back, for example 4410 - 512 =
    // 3898 frames.
    const int body = seekWindowLength_ - 2 * length;
    if (body > 0) {
      output_->putSamples(in + static_cast<size_t>(length) * channels_, static_cast<uint>(body));
    }
    // The last overlapLength_ frames of the chosen sequence become the next round's mid buffer.
    std::memcpy(midBuffer_, in + static_cast<size_t>(seekWindowLength_ - length) * channels_,
                sizeof(short) * static_cast<size_t>(length) * channels_);
    // The fractional skip carries over between rounds. At tempo 1.5 the sequence is 75 ms or 3307
    // frames, so the skip is 1.5 x 3051 = 4576.5 and rounds alternate between 4576 and 4577
    // frames.
    skipFract_ += nominalSkip_;
    const int skip = static_cast<int>(skipFract_);
    skipFract_ -= static_cast<float>(skip);
    input_->receiveSamples(static_cast<uint>(skip));
  }
}

int TimeScale::seekBestOverlapPosition(const short* ref) {
  return quickSeek_ ? seekBestOverlapPositionQuick(ref) : seekBestOverlapPositionFull(ref);
}

// Correlation of the mid buffer with the input at `mixing`.
double TimeScale::calcCrossCorr(const short* mixing, const short* compare, double& norm) const {
  const int count = channels_ * overlapLength_;
  const int bits = overlapDividerBits_;
  const int64_t corr = ScaledDot(mixing, compare, count, bits);
  norm = static_cast<double>(ScaledDot(mixing, mixing, count, bits));
  return static_cast<double>(corr) / std::sqrt(norm < 1e-9 ? 1.0 : norm);
}

// As calcCrossCorr, with the norm carried over from the previous position: one frame leaves
// the window at the front and one enters at the back.
double TimeScale::calcCrossCorrAccumulate(const short* mixing, const short* compare,
                                          double& norm) const {
  const int count = channels_ * overlapLength_;
  const int bits = overlapDividerBits_;
  int64_t lost = 0;
  int64_t gained = 0;
  for (int c = 0; c < channels_; ++c) {
    // Reads the frame just before mixing, so the caller must have a previous position; the full
    // seek meets this by starting at offset 1.
    lost += mixing[c - channels_] * mixing[c - channels_];
    gained += mixing[count - channels_ + c] * mixing[count - channels_ + c];
  }
  norm += static_cast<double>((gained >> bits) - (lost >> bits));
  const int64_t corr = ScaledDot(mixing, compare, count, bits);
  return static_cast<double>(corr) / std::sqrt(norm < 1e-9 ? 1.0 : norm);
}

// A slight preference for the middle of the seek range; only a strictly better value wins.
void TimeScale::takeIfBetter(double corr, int offset, double& best, int& bestOffset) const {
  // t runs from -1 at offset 0 to nearly 1 at the end of the range. The weight is 1 at the middle
  // and 0.75 at the ends, applied after the correlation is shifted up by 0.1.
  const double t = static_cast<double>(2 * offset - seekLength_) / seekLength_;
  const double weighted = (corr + 0.1) * (1.0 - 0.25 * t * t);
  if (weighted > best) {
    best = weighted;
    bestOffset = offset;
  }
}

int TimeScale::seekBestOverlapPositionFull(const short* ref) {
  double norm = 0.0;
  // Offset 0 starts the search unweighted and also fills norm for the running updates.
  double best = calcCrossCorr(ref, midBuffer_, norm);
  int bestOffset = 0;
  for (int i = 1; i < seekLength_; ++i) {
    const double corr =
        calcCrossCorrAccumulate(ref + static_cast<size_t>(i) * channels_, midBuffer_, norm);
    takeIfBetter(corr, i, best, bestOffset);
  }
  return bestOffset;
}

int TimeScale::seekBestOverlapPositionQuick(const short* ref) {
  // Starts at the first coarse offset with a near-zero best, so any positive weighted correlation
  // replaces it.
  int bestOffset = kScanOffsets[0][0];
  double best = FLT_MIN;
  int base = 0;
  for (const auto& pass : kScanOffsets) {
    // Each pass ends at its 0 entry, and the offsets in a pass ascend, so the first offset past
    // the range ends the pass.
    for (int j = 0; pass[j] != 0; ++j) {
      const int offset = base + pass[j];
      if (offset >= seekLength_) break;
      if (offset < 0) continue;
      double norm = 0.0;
      const double corr =
          calcCrossCorr(ref + static_cast<size_t>(offset) * channels_, midBuffer_, norm);
      takeIfBetter(corr, offset, best, bestOffset);
    }
    // The next pass refines around the best offset found so far.
    base = bestOffset;
  }
  // The first guess may lie beyond a short seek range; the input holds no more than that.
  return std::clamp(bestOffset, 0, std::max(seekLength_ - 1, 0));
}

}  // namespace e
