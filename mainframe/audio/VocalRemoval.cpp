#include "VocalRemoval.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <new>
#include <numbers>

namespace {

// Samples sit in the top bits of a 32-bit word (8-bit ones are unsigned), so every depth
// shares one scale.
inline double SampleToDouble(const unsigned char* p, int bytes) {
  if (bytes == 2) return static_cast<short>(p[0] | (p[1] << 8)) * 2.0;  // the common case
  uint32_t word = 0;
  for (int b = 0; b < bytes; ++b) word |= static_cast<uint32_t>(p[b]) << (8 * (4 - bytes + b));
  if (bytes == 1) word ^= 0x80000000u;
  return static_cast<int32_t>(word) * (1.0 / 32768.0);
}

inline void DoubleToSample(double d, unsigned char* p, int bytes) {
  // Rounded half away from zero, then clamped; branch-free, since the sign of music is a coin
  // toss for the branch predictor.
  const double v = d * 32768.0;
  const double rounded = std::min(std::max(v + std::copysign(0.5, v), -2147483648.0), 2147483647.0);
  const uint32_t word =
      static_cast<uint32_t>(static_cast<int32_t>(rounded)) ^ (bytes == 1 ? 0x80000000u : 0u);
  for (int b = 0; b < bytes; ++b) p[b] = static_cast<unsigned char>(word >> (8 * (4 - bytes + b)));
}

// The common 16-bit case of the conversions above, four samples at a time: `frames` stereo
// frames into the two rings, and doubles back into samples.
void ShortsToRings(const unsigned char* data, int frames, double* left, double* right) {
  const __m128d scale = _mm_set1_pd(2.0);
  int i = 0;
  for (; i + 2 <= frames; i += 2) {
    const __m128i pcm = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + 4 * i));
    const __m128i wide = _mm_srai_epi32(_mm_unpacklo_epi16(pcm, pcm), 16);  // L0 R0 L1 R1
    const __m128d first = _mm_mul_pd(_mm_cvtepi32_pd(wide), scale);
    const __m128d second = _mm_mul_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(wide, wide)), scale);
    _mm_storeu_pd(left + i, _mm_unpacklo_pd(first, second));
    _mm_storeu_pd(right + i, _mm_unpackhi_pd(first, second));
  }
  for (; i < frames; ++i) {
    left[i] = SampleToDouble(data + 4 * i, 2);
    right[i] = SampleToDouble(data + 4 * i + 2, 2);
  }
}

void DoublesToShorts(const double* in, int samples, unsigned char* out) {
  const __m128d scale = _mm_set1_pd(32768.0);
  const __m128d half = _mm_set1_pd(0.5);
  const __m128d sign = _mm_set1_pd(-0.0);
  const __m128d lowest = _mm_set1_pd(-2147483648.0);
  const __m128d highest = _mm_set1_pd(2147483647.0);
  const auto word = [&](__m128d d) {
    const __m128d v = _mm_mul_pd(d, scale);
    const __m128d rounded = _mm_add_pd(v, _mm_or_pd(_mm_and_pd(v, sign), half));
    return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(rounded, lowest), highest));
  };
  int i = 0;
  for (; i + 4 <= samples; i += 4) {
    const __m128i words =
        _mm_unpacklo_epi64(word(_mm_loadu_pd(in + i)), word(_mm_loadu_pd(in + i + 2)));
    const __m128i shorts = _mm_srai_epi32(words, 16);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * i), _mm_packs_epi32(shorts, shorts));
  }
  for (; i < samples; ++i) DoubleToSample(in[i], out + 2 * i, 2);
}

// Fixed-length loops over arrays that do not overlap, so that the compiler can use vectors.
void MultiplyStep(const double* __restrict a, const double* __restrict b, double* __restrict out) {
  for (int i = 0; i < CenterCut::kStep; ++i) out[i] = a[i] * b[i];
}

void ScaleStep(double* __restrict x, const double* __restrict by) {
  for (int i = 0; i < CenterCut::kStep; ++i) x[i] *= by[i];
}

void AccumulateStep(double* __restrict sum, const double* __restrict add) {
  for (int i = 0; i < CenterCut::kStep; ++i) sum[i] += add[i];
}

void AddStep(const double* __restrict a, const double* __restrict b, double* __restrict out) {
  for (int i = 0; i < CenterCut::kStep; ++i) out[i] = a[i] + b[i];
}

// Interleaved frames of the sides less the centre.
void SidesStep(const double* __restrict left, const double* __restrict right,
               const double* __restrict centre, double* __restrict block) {
  for (int i = 0; i < CenterCut::kStep; ++i) {
    block[2 * i] = left[i] - centre[i];
    block[2 * i + 1] = right[i] - centre[i];
  }
}

void CentreStep(const double* __restrict centre, double* __restrict block) {
  for (int i = 0; i < CenterCut::kStep; ++i) {
    block[2 * i] = centre[i];
    block[2 * i + 1] = centre[i];
  }
}

// What both sides share of each bin, written over the left bin: their sum, weighted by 0.5 when
// they are equal down to 0 when one is silent. Two bins at a time.
void SharedPart(std::complex<double>* left, const std::complex<double>* right, int count) {
  const __m128d half = _mm_set1_pd(0.5);
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d silence = _mm_set1_pd(1e-15);
  auto* l = reinterpret_cast<double*>(left);
  const auto* r = reinterpret_cast<const double*>(right);
  for (int i = 0; i < count; i += 2) {
    const bool pair = i + 1 < count;
    const __m128d l0 = _mm_loadu_pd(l + 2 * i);
    const __m128d r0 = _mm_loadu_pd(r + 2 * i);
    const __m128d l1 = pair ? _mm_loadu_pd(l + 2 * i + 2) : l0;
    const __m128d r1 = pair ? _mm_loadu_pd(r + 2 * i + 2) : r0;
    const __m128d sum0 = _mm_add_pd(l0, r0);
    const __m128d sum1 = _mm_add_pd(l1, r1);
    const __m128d diff0 = _mm_sub_pd(l0, r0);
    const __m128d diff1 = _mm_sub_pd(l1, r1);
    // Squared magnitudes of both bins side by side.
    const __m128d s0 = _mm_mul_pd(sum0, sum0);
    const __m128d s1 = _mm_mul_pd(sum1, sum1);
    const __m128d d0 = _mm_mul_pd(diff0, diff0);
    const __m128d d1 = _mm_mul_pd(diff1, diff1);
    const __m128d sumSq = _mm_add_pd(_mm_unpacklo_pd(s0, s1), _mm_unpackhi_pd(s0, s1));
    const __m128d diffSq = _mm_add_pd(_mm_unpacklo_pd(d0, d1), _mm_unpackhi_pd(d0, d1));
    // A silent sum counts as nothing shared: the ratio 1 gives a weight of exactly 0.
    const __m128d loud = _mm_cmpgt_pd(sumSq, silence);
    const __m128d ratio =
        _mm_or_pd(_mm_and_pd(loud, _mm_div_pd(diffSq, sumSq)), _mm_andnot_pd(loud, one));
    const __m128d alpha = _mm_sub_pd(half, _mm_mul_pd(_mm_sqrt_pd(ratio), half));
    _mm_storeu_pd(l + 2 * i, _mm_mul_pd(sum0, _mm_unpacklo_pd(alpha, alpha)));
    if (pair) _mm_storeu_pd(l + 2 * i + 2, _mm_mul_pd(sum1, _mm_unpackhi_pd(alpha, alpha)));
  }
}

}  // namespace

CenterCut::CenterCut() = default;
CenterCut::~CenterCut() = default;

bool CenterCut::Start() {
  inputLeft_.fill(0.0);
  inputRight_.fill(0.0);
  for (auto& o : overlap_) o.fill(0.0);
  centre_.fill(0.0);
  framesNeeded_ = kStep;
  inputPos_ = 0;
  discardBlocks_ = kOverlapCount - 1;
  if (!transform_.Ready()) return false;
  // Raised cosine: its first power analyses, its square (scaled to give unity gain over the
  // four overlaps) resynthesises. The analysis side carries one half of the two-sided
  // spectrum's fold, so a bin's value is the sum over both of its frequencies.
  for (int i = 0; i < kWindow; ++i) {
    const double w = (1.0 - std::cos(2.0 * std::numbers::pi * (i + 0.5) / kWindow)) / 2.0;
    preWindow_[i] = w / kWindow * 0.5;
    postWindow_[i] = w * w / kWindow * (kWindow * 1.6);
  }
  started_ = true;
  return true;
}

int CenterCut::Process(void* data, int frames, int bitsPerSample, int channels, int sampleRate) {
  if (channels != 2 || frames <= 0 || bitsPerSample < 8 || bitsPerSample > 32 ||
      bitsPerSample % 8 != 0) {
    return frames;
  }
  auto* bytes = static_cast<unsigned char*>(data);
  const int sampleBytes = bitsPerSample / 8;
  switch (mode_) {
    case 0:
    case 1:
    case 2:
    case 3: {
      if (!started_) return frames;
      outputCentre_ = (mode_ & 1) != 0;
      bassToSides_ = (mode_ & 2) != 0;
      const int written = Separate(bytes, frames, sampleBytes, sampleRate);
      return written < 0 ? frames : written;
    }
    case 4:
      for (int i = 0; i < frames; ++i) {
        unsigned char* frame = bytes + static_cast<size_t>(i) * 2 * sampleBytes;
        const double side = (SampleToDouble(frame, sampleBytes) -
                             SampleToDouble(frame + sampleBytes, sampleBytes)) /
                            2.0;
        DoubleToSample(side, frame, sampleBytes);
        DoubleToSample(side, frame + sampleBytes, sampleBytes);
      }
      return frames;
    default:
      return -1;
  }
}

int CenterCut::Separate(unsigned char* data, int frames, int sampleBytes, int sampleRate) {
  sampleRate_ = sampleRate;
  const int frameBytes = 2 * sampleBytes;
  int taken = 0;
  while (taken < frames) {
    const int n = std::min(framesNeeded_, frames - taken);
    // A run never passes the ring's end: transforms come at whole steps.
    if (sampleBytes == 2) {
      ShortsToRings(data + static_cast<size_t>(taken) * frameBytes, n, &inputLeft_[inputPos_],
                    &inputRight_[inputPos_]);
    } else {
      for (int i = 0; i < n; ++i) {
        const unsigned char* frame = data + static_cast<size_t>(taken + i) * frameBytes;
        inputLeft_[inputPos_ + i] = SampleToDouble(frame, sampleBytes);
        inputRight_[inputPos_ + i] = SampleToDouble(frame + sampleBytes, sampleBytes);
      }
    }
    inputPos_ = (inputPos_ + n) & (kWindow - 1);
    framesNeeded_ -= n;
    taken += n;
    if (framesNeeded_ == 0) RunTransform(sampleRate);
  }

  int written = 0;
  while (queuedBlocks_ > 0 && written < frames) {
    const double* block = outputBlocks_[0].get();
    if (block == nullptr) return -1;
    const int n = std::min(blockFrames_ - readOffset_, frames - written);
    if (sampleBytes == 2) {
      DoublesToShorts(block + 2 * readOffset_, 2 * n,
                      data + static_cast<size_t>(written) * frameBytes);
    } else {
      for (int i = 0; i < n; ++i) {
        unsigned char* frame = data + static_cast<size_t>(written + i) * frameBytes;
        DoubleToSample(block[2 * (readOffset_ + i)], frame, sampleBytes);
        DoubleToSample(block[2 * (readOffset_ + i) + 1], frame + sampleBytes, sampleBytes);
      }
    }
    readOffset_ += n;
    written += n;
    if (readOffset_ == blockFrames_) {
      // The used block moves behind the queued ones for reuse.
      readOffset_ = 0;
      std::unique_ptr<double[]> used = std::move(outputBlocks_[0]);
      for (int b = 1; b < queuedBlocks_; ++b) outputBlocks_[b - 1] = std::move(outputBlocks_[b]);
      --queuedBlocks_;
      outputBlocks_[queuedBlocks_] = std::move(used);
    }
  }
  return written;
}

double* CenterCut::FreeOutputBlock() {
  if (queuedBlocks_ >= kMaxOutputBlocks) return nullptr;
  auto& slot = outputBlocks_[queuedBlocks_];
  if (!slot) slot.reset(new (std::nothrow) double[2 * kStep]);
  return slot.get();
}

void CenterCut::RunTransform(int sampleRate) {
  const int bassBins =
      sampleRate > 0 ? static_cast<int>(200.0 / (static_cast<double>(sampleRate) / kWindow) + 0.5)
                     : 0;
  // The ring from its oldest frame on, windowed. Transforms run every kStep frames, so the ring
  // position is a whole number of steps.
  for (int run = 0; run < kOverlapCount; ++run) {
    const int from = (inputPos_ + run * kStep) & (kWindow - 1);
    MultiplyStep(&inputLeft_[from], &preWindow_[run * kStep], &left_[run * kStep]);
    MultiplyStep(&inputRight_[from], &preWindow_[run * kStep], &right_[run * kStep]);
  }
  transform_.Forward(left_.data(), leftBins_.data());
  transform_.Forward(right_.data(), rightBins_.data());

  // The centre's spectrum replaces the left one.
  Bin* centre = leftBins_.data();
  centre[0] = 0.0;
  centre[kHalfWindow] = 0.0;
  const int firstBin = bassToSides_ ? std::clamp(bassBins, 1, kHalfWindow) : 1;
  std::fill(centre + 1, centre + firstBin, Bin(0.0));
  SharedPart(centre + firstBin, rightBins_.data() + firstBin, kHalfWindow - firstBin);
  transform_.Inverse(centre, centre_.data());
  for (int run = 0; run < kOverlapCount; ++run)
    ScaleStep(&centre_[run * kStep], &postWindow_[run * kStep]);

  if (discardBlocks_ > 0) {
    --discardBlocks_;
  } else if (double* block = FreeOutputBlock()) {
    // The first overlap completes: it becomes the centre of the ring's oldest step.
    AccumulateStep(overlap_[0].data(), centre_.data());
    if (outputCentre_)
      CentreStep(overlap_[0].data(), block);
    else
      SidesStep(&inputLeft_[inputPos_], &inputRight_[inputPos_], overlap_[0].data(), block);
    AddStep(overlap_[1].data(), &centre_[kStep], overlap_[0].data());
    AddStep(overlap_[2].data(), &centre_[2 * kStep], overlap_[1].data());
    std::copy_n(&centre_[3 * kStep], kStep, overlap_[2].data());
    ++queuedBlocks_;
  }
  framesNeeded_ = kStep;
}

VocalRemoval::VocalRemoval() : cut_(std::make_unique<CenterCut>()) { cut_->Start(); }

VocalRemoval::~VocalRemoval() = default;

int VocalRemoval::Process(void* data, int samples, int bitsPerSample, int channels,
                          int sampleRate) {
  const int sampleBytes = bitsPerSample / 8;
  if (sampleBytes <= 0 || channels <= 0 || samples <= 0) return 0;
  // The cutter takes at most 81920 bytes per call.
  const int chunk = 81920 / sampleBytes;
  auto* bytes = static_cast<unsigned char*>(data);
  int total = 0;
  for (int done = 0; done < samples; done += chunk) {
    const int piece = std::min(chunk, samples - done);
    total += cut_->Process(bytes + static_cast<size_t>(done) * sampleBytes, piece / channels,
                           bitsPerSample, channels, sampleRate);
  }
  return total;
}
