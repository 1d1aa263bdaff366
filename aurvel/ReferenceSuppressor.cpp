/*
 * Removes the reference from the recording with a fixed-point spectral gain. process first updates
 * running energies to scale the reference to the recording. It then takes two half-overlapping
 * 256-sample frames per step and transforms the recording and reference frame pairs together with
 * FixedFft. applySpectralGain and computeBinGains shrink each recording bin against a smoothed
 * reference magnitude, and the windowed inverse is written back into the recording one frame
 * earlier. The energies, smoothed reference and per-bin prior all persist between frames and
 * between calls.
 */
#include "ReferenceSuppressor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Generated from the exponential integral; the tests check it against the library's.
const uint16_t kLsaGainTable[kLsaGainEntries] = {
    43838, 35971, 31305, 28137, 25811, 24012, 22570, 21381, 20381, 19525, 18782, 18130, 17553,
    17037, 16572, 16152, 15769, 15418, 15096, 14799, 14524, 14269, 14031, 13808, 13600, 13404,
    13221, 13047, 12884, 12729, 12582, 12443, 12311, 12185, 12065, 11951, 11842, 11738, 11638,
    11543, 11451, 11364, 11279, 11198, 11121, 11046, 10974, 10904, 10837, 10773, 10710, 10650,
    10592, 10536, 10482, 10429, 10378, 10329, 10281, 10235, 10190, 10146, 10104, 10063, 10023,
    9985,  9947,  9910,  9875,  9840,  9807,  9774,  9742,  9711,  9681,  9652,  9623,  9595,
    9568,  9541,  9515,  9490,  9466,  9441,  9418,  9395,  9373,  9351,  9330,  9309,  9288,
    9269,  9249,  9230,  9212,  9193,  9176,  9158,  9141,  9125,  9108,  9092,  9077,  9062,
    9047,  9032,  9018,  9004,  8990,  8976,  8963,  8950,  8938,  8925,  8913,  8901,  8889,
    8878,  8867,  8856,  8845,  8834,  8824,  8814,  8804,  8794,  8784,  8775,  8766,  8756,
    8747,  8739,  8730,  8722,  8713,  8705,  8697,  8689,  8682,  8674,  8667,  8659,  8652,
    8645,  8638,  8631,  8625,  8618,  8612,  8605,  8599,  8593,  8587,  8581,  8575,  8569,
    8564,  8558,  8553,  8547,  8542,  8537,  8532,  8527,  8522,  8517,  8512,  8508,  8503,
    8499,  8494,  8490,  8485,  8481,  8477,  8473,  8469,  8465,  8461,  8457,  8453,  8450,
    8446,  8442,  8439,  8435,  8432,  8428,  8425,  8422,  8418,  8415,  8412,  8409,  8406,
    8403,  8400,  8397,  8394,  8391,  8389,  8386,  8383,  8381,  8378,  8375,  8373,  8370,
    8368,  8365,  8363,  8361,  8358,  8356,  8354,  8352,  8350,  8347,  8345,  8343,  8341,
    8339,  8337,  8335,  8333,  8331,  8329,  8328,  8326,  8324,  8322,  8320,  8319,  8317,
    8315,  8314,  8312,  8310,  8309,  8307,  8306,  8304,  8303,  8301,  8300,  8298,  8297,
    8296,  8294,  8293,  8292,  8290,  8289,  8288,  8286,  8285,  8284,  8283,  8281,  8280,
    8279,  8278,  8277,  8276,  8275,  8274,  8273,  8271,  8270,  8269,  8268,  8267,  8266,
    8265,  8265,  8264,  8263,  8262,  8261,  8260,  8259,  8258,  8257,  8256,  8256,  8255,
    8254,  8253,  8252,  8252,  8251,  8250,  8249,  8249,  8248,  8247,  8247,  8246,  8245,
    8244,  8244,  8243,  8242,  8242,  8241,  8241,  8240,  8239,  8239,  8238,  8238,  8237,
    8236,  8236,  8235,  8235,  8234,  8234,  8233,  8233,  8232,  8232,  8231,  8231,  8230,
    8230,  8229,  8229,  8228,  8228,  8227,  8227,  8226,  8226,  8226,  8225,  8225,  8224,
    8224,  8223,  8223,  8223,  8222,  8222,  8222,  8221,  8221,  8220,  8220,  8220,  8219,
    8219,  8219,  8218,  8218,  8218,  8217,  8217,  8217,  8216,  8216,  8216,  8216,  8215,
    8215,  8215,  8214,  8214,  8214,  8214,  8213,  8213,  8213,  8213,  8212,  8212,  8212,
    8212,  8211,  8211,  8211,  8211,  8210,  8210,  8210,  8210,  8209,  8209,  8209,  8209,
    8209,  8208,  8208,  8208,  8208,  8208,  8207,  8207,  8207,  8207,  8207,  8206,  8206,
    8206,  8206,  8206,  8206,  8205,  8205,  8205,  8205,  8205,  8205,  8204,  8204,  8204,
    8204,  8204,  8204,  8204,  8203,  8203,  8203,  8203,  8203,  8203,  8203,  8202,  8202,
    8202,  8202,  8202,  8202,  8202,  8202,  8201,  8201,  8201,  8201,  8201,  8201,  8201,
    8201,  8201,  8200,  8200,  8200,  8200,  8200,  8200,  8200,  8200,  8200,  8200,  8199,
    8199,  8199,  8199,  8199,  8199,  8199,  8199,  8199,  8199,  8199,  8198,  8198,  8198,
    8198,  8198,  8198,  8198,  8198,  8198,  8198,  8198,  8198,  8198,  8197,  8197,  8197,
    8197,  8197,  8197,  8197,  8197,  8197,  8197,  8197,  8197,  8197,  8197,  8197,  8196,
    8196,  8196,  8196,  8196,  8196,  8196,
};

namespace {

// Clamps to the int16 range so that the write-back cannot wrap around.
int16_t Saturate16(int64_t v) {
  return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

}  // namespace

ReferenceSuppressor::ReferenceSuppressor() : fft_(std::make_unique<FixedFft>(kFrame)) {
  for (int i = 0; i < kFrame; ++i) {
    // Symmetric Hann window (dividing by kFrame - 1), stored in Q15.
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (kFrame - 1));
    window_[i] = static_cast<int16_t>(w * 32767.0);
  }
  std::fill(std::begin(smoothedReference_), std::end(smoothedReference_), 0u);
  std::fill(std::begin(prior_), std::end(prior_), uint16_t{0});
}

int ReferenceSuppressor::process(short* recording, const short* reference, int count) {
  const int n = frameSize_;
  const int h = hop_;
  for (int i = 0; i < count; ++i) {
    // Energies accumulate over every call, so the gain reflects all the samples this object has
    // seen.
    recordingEnergy_ += static_cast<double>(recording[i]) * recording[i];
    referenceEnergy_ += static_cast<double>(reference[i]) * reference[i];
  }
  if (referenceEnergy_ > 0.0) {
    // A recording far louder than its reference would overflow the 16 bits: hold the top.
    const double gain = std::sqrt(recordingEnergy_ / referenceEnergy_ * 0.5) * 1024.0;
    referenceGain_ = static_cast<int16_t>(std::min(gain, 32767.0));
  }

  // Example: count = 1000 gives (1000 - 384) / 256 + 1 = 3 steps. The loop runs steps 1 and 2, the
  // last one reading up to 512 + 128 + 255 = 895, and 128 + 256·2 = 640 output samples are
  // returned.
  const int steps = count > n + h ? (count - n - h) / n + 1 : 0;
  if (steps == 0) return 0;  // nothing was processed, nothing is output

  FixedComplex* x1 = recordingFrames_;
  FixedComplex* x2 = recordingFrames_ + n;
  FixedComplex* y1 = referenceFrames_;
  FixedComplex* y2 = referenceFrames_ + n;
  // Starting at step 1 keeps the write position base - n non-negative. The largest read,
  // n·(steps-1) + h + n - 1, stays below count because of how steps is computed.
  for (int step = 1; step < steps; ++step) {
    const int base = n * step;
    for (int j = 0; j < n; ++j) {
      x1[j] = {recording[base + j], 0};
      x2[j] = {recording[base + h + j], 0};
      // The reference is scaled by the Q10 gain before it is transformed, so the suppression
      // compares magnitudes on the recording's scale.
      y1[j] = {
          static_cast<int32_t>((static_cast<int64_t>(referenceGain_) * reference[base + j]) >> 10),
          0};
      y2[j] = {static_cast<int32_t>(
                   (static_cast<int64_t>(referenceGain_) * reference[base + h + j]) >> 10),
               0};
    }
    // Each call transforms two real frames at once: first the plain and half-shifted recording
    // frames, then the matching reference frames.
    fft_->forwardPair(x1, x2);
    fft_->forwardPair(y1, y2);
    applySpectralGain(x1, y1);
    applySpectralGain(x2, y2);
    fft_->inversePair(x1, x2);
    for (int j = 0; j < n; ++j) {
      const int p = base - n + j;
      // The Q15 window times the inverse output, shifted back by 15.
      recording[p] =
          Saturate16(recording[p] + ((static_cast<int64_t>(window_[j]) * x1[j].re) >> 15));
      recording[p + h] = Saturate16((static_cast<int64_t>(window_[j]) * x2[j].re) >> 15);
    }
  }
  return h + n * (steps - 1);
}

void ReferenceSuppressor::applySpectralGain(FixedComplex* x, const FixedComplex* y) {
  const int n = frameSize_;
  for (int k = 0; k <= n / 2; ++k) {
    const double re = x[k].re, im = x[k].im;
    // The magnitude is computed in double and truncated. The divisor is at least 1, so a zero bin
    // gives a zero phase vector instead of a division by zero.
    const auto m = static_cast<uint32_t>(std::sqrt(re * re + im * im));
    const int64_t divisor = std::max<uint32_t>(m, 1u);
    magnitude_[k] = m;
    // A unit phase vector in Q14 is kept so that the bin can be rebuilt from its new magnitude.
    cosine_[k] = static_cast<int16_t>(static_cast<int64_t>(x[k].re) * 16384 / divisor);
    sine_[k] = static_cast<int16_t>(static_cast<int64_t>(x[k].im) * 16384 / divisor);

    const double yr = y[k].re, yi = y[k].im;
    const auto ym = static_cast<uint32_t>(std::sqrt(yr * yr + yi * yi));
    // The smoothed value is three quarters of the new magnitude plus a quarter of the previous
    // value, with each term truncated; for example, ym = 100 and a previous value of 40 give 25 +
    // 10 + 50 = 85.
    smoothedReference_[k] = ym / 4 + smoothedReference_[k] / 4 + ym / 2;
  }
  computeBinGains();
  for (int k = 0; k <= n / 2; ++k) {
    // Rebuilds the bin with its original phase and suppressed magnitude: the Q14 vector times the
    // magnitude, shifted by 14.
    x[k].re = static_cast<int32_t>((static_cast<int64_t>(cosine_[k]) * magnitude_[k]) >> 14);
    x[k].im = static_cast<int32_t>((static_cast<int64_t>(sine_[k]) * magnitude_[k]) >> 14);
  }
  // Mirrors bins 1 to n/2 - 1 into the upper half so that the spectrum stays that of a real signal
  // for inversePair.
  for (int k = 1; k < n / 2; ++k) x[n - k] = {x[k].re, -x[k].im};
}

void ReferenceSuppressor::computeBinGains() {
  for (int k = 0; k < kBins; ++k) {
    const uint32_t m = magnitude_[k];
    const uint32_t r = smoothedReference_[k];
    // The recording-to-reference amplitude ratio in Q4 (16 means equal), where the +1 avoids a
    // division by zero. It is clamped to 1..7, so gamma = ac² ranges from 256 to 12544 in Q8.
    const uint64_t a = static_cast<uint64_t>(m) * 16 / (static_cast<uint64_t>(r) + 1);
    const uint32_t ac = static_cast<uint32_t>(std::clamp<uint64_t>(a, 16, 112));
    const uint32_t gamma = ac * ac;  // posterior ratio, Q8
    // The excess of the posterior ratio over 1.0 (256 in Q8), floored at zero.
    const uint32_t excess = gamma > 256 ? gamma - 256 : 0;
    // The prior is 1/64 of the new excess plus 63/64 of the previous frame's value, and never
    // falls below 2 (about 0.008).
    const uint32_t xi = std::max<uint32_t>((excess + 63u * prior_[k]) >> 6, 2u);  // prior, Q8
    // v = gamma·xi/(1+xi) in Q8; for example, gamma 1024 and xi 256 give 512, which is 2.0.
    const uint32_t v = gamma * xi / (xi + 256);
    // (v·100)>>8 turns the Q8 value into hundredths and stays under 500 because v < 1280. At or
    // beyond that point the gain is taken as 1.0 (8192 in Q13).
    const uint32_t g1 = v < 1280 ? kLsaGainTable[(v * 100) >> 8] : 8192u;
    // Multiplies the table gain by the Wiener factor xi/(1+xi) and caps the result at 1.0 in Q13.
    const uint32_t g = std::min<uint32_t>(g1 * xi / (xi + 256), 8192u);
    // The Q13 gain times the magnitude, shifted back by 13.
    const uint32_t suppressed = static_cast<uint32_t>((static_cast<uint64_t>(g) * m) >> 13);
    magnitude_[k] = suppressed;
    // The next prior comes from the suppressed magnitude over the reference, using the same Q4
    // ratio capped at 7 and squared into Q8. It is at most 12544, so it fits in uint16.
    const uint64_t ratio = static_cast<uint64_t>(suppressed) * 16 / (static_cast<uint64_t>(r) + 1);
    const uint32_t rc = static_cast<uint32_t>(std::min<uint64_t>(ratio, 112));
    prior_[k] = static_cast<uint16_t>(rc * rc);
  }
}
