#include "AreaScaler.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The inset is shrunk in every writer pass that brings a new camera picture: the row loops run
// twice as wide where the processor has them. The wide copy is chosen at its first use, never by
// the loader: a resolver run while the program loads comes before a sanitizer's runtime is up.
#if defined(__x86_64__) && defined(__GNUC__)
#define CVTB_WIDE_VECTORS 1
#endif

namespace {

// Weights are in 256ths: a weighted sum of bytes stays below 65536.
constexpr int kWhole = 256;
constexpr int kHalf = kWhole / 2;

// The loops below are plain so that the compiler turns them into vector code.
template <int kRows>
__attribute__((always_inline)) inline void SweepDown(const std::uint8_t* const* rows,
                                                     const std::uint16_t* weights, int bytes,
                                                     std::uint16_t* __restrict out) {
  for (int x = 0; x < bytes; ++x) {
    std::uint16_t sum = kHalf;
    for (int k = 0; k < kRows; ++k) sum = static_cast<std::uint16_t>(sum + weights[k] * rows[k][x]);
    out[x] = sum >> 8;
  }
}

// One target row down the source rows, rounded back to a byte value for every source byte.
__attribute__((always_inline)) inline void SweepRowsDown(const std::uint8_t* const* rows,
                                                         const std::uint16_t* weights, int count,
                                                         int bytes, std::uint16_t* __restrict out) {
  switch (count) {
    case 1:
      return SweepDown<1>(rows, weights, bytes, out);
    case 2:
      return SweepDown<2>(rows, weights, bytes, out);
    case 3:
      return SweepDown<3>(rows, weights, bytes, out);
    case 4:
      return SweepDown<4>(rows, weights, bytes, out);
    case 5:
      return SweepDown<5>(rows, weights, bytes, out);
    case 6:
      return SweepDown<6>(rows, weights, bytes, out);
    case 7:
      return SweepDown<7>(rows, weights, bytes, out);
    case 8:
      return SweepDown<8>(rows, weights, bytes, out);
    default:
      break;
  }
  for (int x = 0; x < bytes; ++x) out[x] = kHalf;
  for (int k = 0; k < count; ++k)
    for (int x = 0; x < bytes; ++x)
      out[x] = static_cast<std::uint16_t>(out[x] + weights[k] * rows[k][x]);
  for (int x = 0; x < bytes; ++x) out[x] = out[x] >> 8;
}

using DownRow = void (*)(const std::uint8_t* const*, const std::uint16_t*, int, int,
                         std::uint16_t* __restrict);

void DownPlain(const std::uint8_t* const* rows, const std::uint16_t* weights, int count, int bytes,
               std::uint16_t* __restrict out) {
  SweepRowsDown(rows, weights, count, bytes, out);
}

#if defined(CVTB_WIDE_VECTORS)
__attribute__((target("avx2"))) void DownWide(const std::uint8_t* const* rows,
                                              const std::uint16_t* weights, int count, int bytes,
                                              std::uint16_t* __restrict out) {
  SweepRowsDown(rows, weights, count, bytes, out);
}
#endif

DownRow PickDown() {
#if defined(CVTB_WIDE_VECTORS)
  if (__builtin_cpu_supports("avx2")) return DownWide;
#endif
  return DownPlain;
}

void Down(const std::uint8_t* const* rows, const std::uint16_t* weights, int count, int bytes,
          std::uint16_t* __restrict out) {
  static const DownRow down = PickDown();
  down(rows, weights, count, bytes, out);
}

// Across, two source pixels a step: a pixel's three values and the next pixel's three weighed
// by six weights, so the vector's last two values (the pixel after) weigh nothing. No value
// overflows: each is a byte and a target pixel's weights add up to 256.
#if defined(__SSE2__)
template <int kPairs>
__attribute__((always_inline)) inline void SweepAcross(int pairs, const std::uint16_t* sums,
                                                       const int* first,
                                                       const std::uint16_t* weights, int width,
                                                       std::uint8_t* out) {
  const int steps = kPairs > 0 ? kPairs : pairs;
  const __m128i half = _mm_set1_epi16(kHalf);
  for (int i = 0; i < width; ++i, weights += 8 * steps, out += 3) {
    const std::uint16_t* at = sums + 3 * first[i];
    __m128i sum = _mm_setzero_si128();
    for (int j = 0; j < steps; ++j) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 6 * j));
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 8 * j));
      sum = _mm_add_epi16(sum, _mm_mullo_epi16(v, w));
    }
    // The second pixel's values onto the first's.
    sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 6));
    sum = _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
    const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(sum, sum));
    std::memcpy(out, &bytes, 3);
  }
}
#else
template <int kPairs>
inline void SweepAcross(int pairs, const std::uint16_t* sums, const int* first,
                        const std::uint16_t* weights, int width, std::uint8_t* out) {
  const int steps = kPairs > 0 ? kPairs : pairs;
  for (int i = 0; i < width; ++i, weights += 8 * steps, out += 3) {
    const std::uint16_t* at = sums + 3 * first[i];
    unsigned sum[3] = {kHalf, kHalf, kHalf};
    for (int j = 0; j < steps; ++j)
      for (int v = 0; v < 6; ++v) sum[v % 3] += weights[8 * j + v] * at[6 * j + v];
    for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(sum[c] >> 8);
  }
}
#endif

void Across(int pairs, const std::uint16_t* sums, const int* first, const std::uint16_t* weights,
            int width, std::uint8_t* out) {
  switch (pairs) {
    case 1:
      return SweepAcross<1>(pairs, sums, first, weights, width, out);
    case 2:
      return SweepAcross<2>(pairs, sums, first, weights, width, out);
    case 3:
      return SweepAcross<3>(pairs, sums, first, weights, width, out);
    default:
      return SweepAcross<0>(pairs, sums, first, weights, width, out);
  }
}

}  // namespace

AreaScaler::Axis AreaScaler::Weights(int from, int to) {
  // Each target pixel's source pixels and their shares, in units of `unit`.
  struct Share {
    int at;
    long long part;
  };
  std::vector<std::vector<Share>> shares(static_cast<size_t>(to));
  long long unit;
  if (to < from) {
    // Measured in 1/to of a source pixel, target pixel i covers [i x from, (i + 1) x from) and
    // source pixel j covers [j x to, (j + 1) x to).
    unit = from;
    for (int i = 0; i < to; ++i) {
      const long long lo = static_cast<long long>(i) * from;
      const long long hi = lo + from;
      for (long long j = lo / to; j * to < hi; ++j) {
        const long long part = std::min((j + 1) * to, hi) - std::max(j * to, lo);
        if (part > 0) shares[static_cast<size_t>(i)].push_back({static_cast<int>(j), part});
      }
    }
  } else {
    // The centre of target pixel i lies at ((2i + 1) from - to) / (2 to) source pixels; the
    // edge pixels stand for what lies beyond them.
    unit = 2LL * to;
    for (int i = 0; i < to; ++i) {
      const long long centre = (2LL * i + 1) * from - to;
      const long long below = centre >= 0 ? centre / unit : -((-centre + unit - 1) / unit);
      const long long fraction = centre - below * unit;
      auto clamp = [from](long long j) {
        return static_cast<int>(std::clamp<long long>(j, 0, from - 1));
      };
      shares[static_cast<size_t>(i)] = {{clamp(below), unit - fraction},
                                        {clamp(below + 1), fraction}};
    }
  }

  Axis axis;
  for (const auto& s : shares) {
    int lo = from, hi = 0;
    for (const Share& share : s) {
      lo = std::min(lo, share.at);
      hi = std::max(hi, share.at);
    }
    axis.taps = std::max(axis.taps, hi - lo + 1);
  }
  axis.first.resize(static_cast<size_t>(to));
  axis.weights.assign(static_cast<size_t>(to) * axis.taps, 0);
  std::vector<long long> dense(static_cast<size_t>(axis.taps));
  for (int i = 0; i < to; ++i) {
    const auto& s = shares[static_cast<size_t>(i)];
    int lo = from;
    for (const Share& share : s) lo = std::min(lo, share.at);
    // Every target pixel reads the same number of source pixels, none past the last.
    const int base = std::min(lo, from - axis.taps);
    axis.first[static_cast<size_t>(i)] = base;
    std::fill(dense.begin(), dense.end(), 0);
    for (const Share& share : s) dense[static_cast<size_t>(share.at - base)] += share.part;
    // Rounded as running totals, so the weights add up to exactly 256.
    long long total = 0;
    int given = 0;
    for (int k = 0; k < axis.taps; ++k) {
      total += dense[static_cast<size_t>(k)];
      const int upto = static_cast<int>((total * kWhole + unit / 2) / unit);
      axis.weights[static_cast<size_t>(i) * axis.taps + k] =
          static_cast<std::uint16_t>(upto - given);
      given = upto;
    }
  }
  return axis;
}

void AreaScaler::Scale(const std::uint8_t* source, int sourceWidth, int sourceHeight,
                       int sourceRowLength, std::uint8_t* target, int targetWidth, int targetHeight,
                       int targetRowLength) {
  if (sourceWidth != sourceWidth_ || targetWidth != targetWidth_) {
    columns_ = Weights(sourceWidth, targetWidth);
    sourceWidth_ = sourceWidth;
    targetWidth_ = targetWidth;
    // Laid out for the sweep across: per target pixel and pair of source pixels, each pixel's
    // weight three times, then two zeros.
    pairs_ = (columns_.taps + 1) / 2;
    pairWeights_.assign(static_cast<size_t>(targetWidth) * pairs_ * 8, 0);
    for (int i = 0; i < targetWidth; ++i)
      for (int k = 0; k < columns_.taps; ++k)
        for (int c = 0; c < 3; ++c)
          pairWeights_[(static_cast<size_t>(i) * pairs_ + k / 2) * 8 + (k % 2) * 3 + c] =
              columns_.weights[static_cast<size_t>(i) * columns_.taps + k];
  }
  if (sourceHeight != sourceHeight_ || targetHeight != targetHeight_) {
    rows_ = Weights(sourceHeight, targetHeight);
    sourceHeight_ = sourceHeight;
    targetHeight_ = targetHeight;
  }
  const int bytes = sourceWidth * 3;
  // The sweep across reads a pair of pixels and two values more from a target pixel's first.
  sums_.resize(static_cast<size_t>(bytes) + 8);
  lines_.resize(static_cast<size_t>(rows_.taps));
  lineWeights_.resize(static_cast<size_t>(rows_.taps));
  for (int row = 0; row < targetHeight; ++row) {
    const std::uint16_t* down = &rows_.weights[static_cast<size_t>(row) * rows_.taps];
    const std::uint8_t* from =
        source + static_cast<size_t>(rows_.first[static_cast<size_t>(row)]) * sourceRowLength;
    int count = 0;
    for (int k = 0; k < rows_.taps; ++k) {
      if (down[k] == 0) continue;
      lines_[static_cast<size_t>(count)] = from + static_cast<size_t>(k) * sourceRowLength;
      lineWeights_[static_cast<size_t>(count)] = down[k];
      ++count;
    }
    Down(lines_.data(), lineWeights_.data(), count, bytes, sums_.data());
    Across(pairs_, sums_.data(), columns_.first.data(), pairWeights_.data(), targetWidth,
           target + static_cast<size_t>(row) * targetRowLength);
  }
}
