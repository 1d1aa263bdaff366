#include "EaxReverbState.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Line lengths in seconds.
constexpr float kEarlyLineLength[4] = {0.0015f, 0.0045f, 0.0135f, 0.0405f};
constexpr float kAllPassLineLength[4] = {0.0151f, 0.0167f, 0.0183f, 0.0200f};
constexpr float kLateLineLength[4] = {0.0211f, 0.0311f, 0.0461f, 0.0680f};
// Density stretches the late lines up to (1 + this) times their length.
constexpr float kLateLineMultiplier = 4.0f;
constexpr float kDecoFraction = 0.15f;
constexpr float kDecoMultiplier = 2.0f;
constexpr float kEchoAllPassLength = 0.0133f;
constexpr float kMaxEchoTime = 0.25f;
constexpr float kMaxMainDelay = 0.3f + 0.1f;  // longest reflections delay + late delay
constexpr float kModDepthCoeff = 0.1f;
constexpr float kMaxModTime = 4.0f;
constexpr float kModFilterCoeff = 0.048f;
constexpr float kModFilterConst = 100000.0f;
constexpr float kSpeedOfSound = 343.3f;  // metres per second
constexpr float kDecayLevel = 0.001f;    // -60 dB
constexpr float kMaxDampingCoeff = 0.98f;
constexpr float kPlainReferenceHz = 5000.0f;

// Feedback paths decay towards zero through the subnormal range, where the FPU slows down by
// orders of magnitude; anything below -300 dB is silence anyway.
inline float Flush(float v) { return std::fabs(v) < 1e-15f ? 0.0f : v; }

uint32_t LineSize(float seconds, int rate) {
  const long samples = std::lround(seconds * static_cast<float>(rate));
  uint32_t size = 1;
  while (static_cast<long>(size) <= samples) size <<= 1;
  return size;
}

uint32_t Samples(float seconds, float rate) {
  const float n = seconds * rate;
  return n > 0.0f ? static_cast<uint32_t>(n) : 0u;
}

// Gain per pass of a line of `length` seconds so that the loop falls by 60 dB in `decayTime`.
float DecayCoeff(float length, float decayTime) {
  if (decayTime <= 0.0f) return 0.0f;
  return std::pow(kDecayLevel, length / decayTime);
}

// Time (seconds) after which a line with this per-pass gain has fallen by 60 dB.
float DecayLength(float coeff, float decayTime) {
  return std::log10(coeff) * decayTime / std::log10(kDecayLevel);
}

// Energy-preserving input gain for a feedback loop with gain `coeff`.
float DensityGain(float coeff) { return std::sqrt(std::max(0.0f, 1.0f - coeff * coeff)); }

// One-pole low-pass coefficient that gives power gain g at the frequency whose cosine is cw.
float LowPassCoeff(float g, float cw) {
  if (g >= 0.9999f) return 0.0f;
  g = std::max(g, 0.001f);
  const float root = std::sqrt(std::max(0.0f, 2.0f * g * (1.0f - cw) - g * g * (1.0f - cw * cw)));
  return (1.0f - g * cw - root) / (1.0f - g);
}

// High frequencies die hfRatio times as fast as the rest; only cuts, never boosts.
float DampingCoeff(float hfRatio, float length, float decayTime, float decayCoeff, float cw) {
  if (hfRatio >= 1.0f || decayCoeff <= 0.0f) return 0.0f;
  float g = DecayCoeff(length, decayTime * hfRatio) / decayCoeff;
  g *= g;  // one pole: the gain is a power gain
  return std::min(LowPassCoeff(g, cw), kMaxDampingCoeff);
}

// Air absorption bounds how slowly the highs may decay.
float LimitedHfRatio(float hfRatio, float absorptionGainHF, float decayTime) {
  const float limit = 1.0f / (DecayLength(absorptionGainHF, decayTime) * kSpeedOfSound);
  return std::max(0.1f, std::min(limit, hfRatio));
}

}  // namespace

bool EaxReverbState::Setup(int sampleRate, int channels, const float* speakerAngles) {
  sampleRate_ = 0;
  channels_ = 0;
  if (sampleRate <= 0 || channels < 1 || channels > kMaxSpeakers || speakerAngles == nullptr) {
    block_.reset();
    blockSize_ = 0;
    return false;
  }

  size_t total = 0;
  auto place = [&](Line& line, float seconds) {
    const uint32_t size = LineSize(seconds, sampleRate);
    line.start = total;
    line.mask = size - 1;
    total += size;
  };
  place(modLine_, kMaxModTime * kModDepthCoeff / 2.0f + 1.0f / static_cast<float>(sampleRate));
  place(mainLine_, kMaxMainDelay);
  for (int i = 0; i < 4; ++i) place(earlyLines_[i], kEarlyLineLength[i]);
  place(decorrelator_, kDecoFraction * kDecoMultiplier * kDecoMultiplier * kLateLineLength[0] *
                           (1.0f + kLateLineMultiplier));
  for (int i = 0; i < 4; ++i) place(allPassLines_[i], kAllPassLineLength[i]);
  for (int i = 0; i < 4; ++i)
    place(lateLines_[i], kLateLineLength[i] * (1.0f + kLateLineMultiplier));
  place(echoAllPass_, kEchoAllPassLength);
  place(echoLine_, kMaxEchoTime);

  // A unit is set up several times before it renders anything (rate, channels, angles): the
  // lines it has are kept when their size stays and cleared only once written, so the start
  // never clears a megabyte it has not used.
  if (block_ == nullptr || total != blockSize_) {
    block_.reset();
    blockSize_ = 0;
    block_.reset(static_cast<float*>(std::calloc(total, sizeof(float))));
    if (block_ == nullptr) return false;
    blockSize_ = total;
  } else if (blockWritten_) {
    std::fill(block_.get(), block_.get() + total, 0.0f);
  }
  blockWritten_ = false;

  const float rate = static_cast<float>(sampleRate);
  sampleRate_ = sampleRate;
  channels_ = channels;
  std::copy(speakerAngles, speakerAngles + channels, speakerAngles_);
  offset_ = 0;
  for (int i = 0; i < 4; ++i) {
    earlyDelay_[i] = Samples(kEarlyLineLength[i], rate);
    allPassDelay_[i] = Samples(kAllPassLineLength[i], rate);
  }
  echoAllPassDelay_ = Samples(kEchoAllPassLength, rate);
  modCoeff_ = std::pow(kModFilterCoeff, kModFilterConst / rate);

  lpHistory_[0] = lpHistory_[1] = 0.0f;
  std::fill(std::begin(lateLpHistory_), std::end(lateLpHistory_), 0.0f);
  echoLpHistory_ = 0.0f;
  modIndex_ = 0;
  modFilter_ = 0.0f;
  // Silent until the coefficients for this rate arrive.
  earlyGain_ = lateGain_ = 0.0f;
  echoMix_[0] = 0.0f;
  echoMix_[1] = 1.0f;
  std::fill(std::begin(earlyPan_), std::end(earlyPan_), 0.0f);
  std::fill(std::begin(latePan_), std::end(latePan_), 0.0f);
  SetBlockLength();
  return true;
}

void EaxReverbState::Update(const ReverbProperties& props, float slotGain, int reverbType) {
  if (!IsReady()) return;
  const ReverbProperties p = ClampReverbProperties(props);
  const bool eax = reverbType == 1;
  const float rate = static_cast<float>(sampleRate_);
  const float hfReference = eax ? p.hfReference : kPlainReferenceHz;
  const float cw = std::cos(2.0f * kPi * hfReference / rate);
  const float reverbGain = p.gain * (std::isfinite(slotGain) ? std::max(slotGain, 0.0f) : 0.0f);

  // Two chained one-pole sections share the cut, so the amplitude gain is used as it is.
  lpCoeff_ = LowPassCoeff(p.gainHF, cw);

  const float modTime = p.modulationTime;
  const float modDepth = eax ? p.modulationDepth : 0.0f;
  const uint32_t range = std::max<uint32_t>(1, Samples(modTime, rate));
  modIndex_ = static_cast<uint32_t>(static_cast<uint64_t>(modIndex_) * range / modRange_);
  modRange_ = range;
  // Halved for the sinus range and again for its swing, scaled by the period so that a depth
  // gives the same pitch change at every modulation time.
  modDepth_ = modDepth * kModDepthCoeff * modTime / 2.0f / 2.0f * rate;

  earlyTap_ = Samples(p.reflectionsDelay, rate);
  lateTap_ = Samples(p.reflectionsDelay + p.lateReverbDelay, rate);

  // The early lines decay over the late delay, so the reflections run up to the late reverb.
  earlyGain_ = 0.5f * reverbGain * p.reflectionsGain;
  for (int i = 0; i < 4; ++i) earlyCoeff_[i] = DecayCoeff(kEarlyLineLength[i], p.lateReverbDelay);

  const float stretch = 1.0f + p.density * kLateLineMultiplier;
  for (int i = 0; i < 3; ++i) {
    const float length =
        kDecoFraction * std::pow(kDecoMultiplier, static_cast<float>(i)) * kLateLineLength[0];
    decoTaps_[i] = Samples(length * stretch, rate);
  }

  // Rotation of the four-line mixing matrix: 1 = x^2 + 3 y^2.
  const float angle = p.diffusion * std::atan(std::sqrt(3.0f));
  const float x = std::cos(angle);
  const float y = std::sin(angle) / std::sqrt(3.0f);
  mixCoeff_ = y / x;

  float hfRatio = p.decayHFRatio;
  if (p.decayHFLimit != 0 && p.airAbsorptionGainHF < 1.0f)
    hfRatio = LimitedHfRatio(hfRatio, p.airAbsorptionGainHF, p.decayTime);

  // The outputs are taken before the next line coefficients apply, so they carry x too.
  lateGain_ = reverbGain * p.lateReverbGain * x;
  const float meanLength =
      (kLateLineLength[0] + kLateLineLength[1] + kLateLineLength[2] + kLateLineLength[3]) / 4.0f;
  lateDensityGain_ = DensityGain(DecayCoeff(meanLength * stretch, p.decayTime));
  allPassFeed_ = 0.5f * p.diffusion * p.diffusion;
  for (int i = 0; i < 4; ++i) {
    allPassCoeff_[i] = DecayCoeff(kAllPassLineLength[i], p.decayTime);
    const float length = kLateLineLength[i] * stretch;
    lateDelay_[i] = Samples(length, rate);
    lateCoeff_[i] = DecayCoeff(length, p.decayTime);
    lateLpCoeff_[i] = DampingCoeff(hfRatio, length, p.decayTime, lateCoeff_[i], cw);
    lateCoeff_[i] *= x;
  }

  echoDelay_ = Samples(p.echoTime, rate);
  echoCoeff_ = DecayCoeff(p.echoTime, p.decayTime);
  echoDensityGain_ = DensityGain(echoCoeff_);
  echoAllPassFeed_ = 0.5f * p.diffusion * p.diffusion;
  echoAllPassCoeff_ = DecayCoeff(kEchoAllPassLength, p.decayTime);
  echoLpCoeff_ = DampingCoeff(hfRatio, p.echoTime, p.decayTime, echoCoeff_, cw);
  if (eax) {
    echoMix_[0] = reverbGain * p.lateReverbGain * p.echoDepth;
    // Strong echo with little diffusion stands out a little from the tail.
    echoMix_[1] = 1.0f - p.echoDepth * 0.5f * (1.0f - p.diffusion);
  } else {
    echoMix_[0] = 0.0f;
    echoMix_[1] = 1.0f;
  }

  // Pan: the vector's length moves power from all speakers towards its direction.
  auto pan = [this](const float v[3], float* gains) {
    const float length = std::min(1.0f, std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    float weights[kMaxSpeakers] = {};
    float power = 0.0f;
    if (length > 0.0f) {
      const float direction = std::atan2(v[0], -v[2]);
      for (int c = 0; c < channels_; ++c) {
        weights[c] = std::max(0.0f, std::cos(speakerAngles_[c] - direction));
        power += weights[c] * weights[c];
      }
    }
    const float directional = power > 0.0f ? length : 0.0f;
    for (int c = 0; c < channels_; ++c) {
      const float w2 = power > 0.0f ? weights[c] * weights[c] / power : 0.0f;
      gains[c] = std::sqrt((1.0f - directional) / static_cast<float>(channels_) + directional * w2);
    }
  };
  pan(p.reflectionsPan, earlyPan_);
  pan(p.lateReverbPan, latePan_);
  SetBlockLength();
}

void EaxReverbState::SetBlockLength() {
  // A feedback line read `delay` samples back may be read a whole block ahead of its writes
  // only if the block is no longer than that; a delay of 0 reads the oldest sample.
  size_t length = kMaxBlock;
  auto feedback = [&](const Line& line, uint32_t delay) {
    length = std::min<size_t>(length, static_cast<size_t>((delay - 1u) & line.mask) + 1);
  };
  // Lines written a block at a time before their taps are read must not wrap onto those taps.
  auto forward = [&](const Line& line, uint32_t delay) {
    const size_t size = static_cast<size_t>(line.mask) + 1;
    length = std::min<size_t>(length, delay < size ? size - delay : 1);
  };
  for (int i = 0; i < 4; ++i) {
    feedback(earlyLines_[i], earlyDelay_[i]);
    feedback(allPassLines_[i], allPassDelay_[i]);
    feedback(lateLines_[i], lateDelay_[i]);
  }
  feedback(echoLine_, echoDelay_);
  feedback(echoAllPass_, echoAllPassDelay_);
  forward(modLine_, 1);
  forward(mainLine_, earlyTap_);
  forward(mainLine_, lateTap_);
  for (uint32_t tap : decoTaps_) forward(decorrelator_, tap);
  blockLength_ = std::max<size_t>(length, 1);
}

inline float EaxReverbState::Read(const Line& line, uint32_t pos, uint32_t delay) const {
  return block_[line.start + ((pos - delay) & line.mask)];
}

inline void EaxReverbState::Write(const Line& line, uint32_t pos, float value) {
  block_[line.start + (pos & line.mask)] = Flush(value);
}

void EaxReverbState::ReadSpan(const Line& line, uint32_t pos, size_t n, float* to) const {
  const size_t at = pos & line.mask;
  const size_t first = std::min(n, static_cast<size_t>(line.mask) + 1 - at);
  const float* base = block_.get() + line.start;
  std::copy(base + at, base + at + first, to);
  std::copy(base, base + (n - first), to + first);
}

void EaxReverbState::WriteSpan(const Line& line, uint32_t pos, size_t n, const float* from) {
  const size_t at = pos & line.mask;
  const size_t first = std::min(n, static_cast<size_t>(line.mask) + 1 - at);
  float* base = block_.get() + line.start;
  for (size_t k = 0; k < first; ++k) base[at + k] = Flush(from[k]);
  for (size_t k = first; k < n; ++k) base[k - first] = Flush(from[k]);
}

void EaxReverbState::AllPass(const Line& line, uint32_t delay, size_t n, float feedCoeff,
                             float coeff, float* inOut) {
  float delayed[kMaxBlock];
  float fed[kMaxBlock];
  ReadSpan(line, offset_ - delay, n, delayed);
  for (size_t k = 0; k < n; ++k) {
    const float in = inOut[k];
    const float feed = feedCoeff * in;
    fed[k] = feedCoeff * (delayed[k] - feed) + in;
    // The decay applies to the delayed part only; the feedback is bounded by feedCoeff.
    inOut[k] = coeff * delayed[k] - feed;
  }
  WriteSpan(line, offset_, n, fed);
}

void EaxReverbState::Modulate(size_t n, float* inOut) {
  if (modFilter_ == 0.0f && modDepth_ == 0.0f) {
    // Without depth the line is a plain one-sample delay: most presets spare the cosine.
    WriteSpan(modLine_, offset_, n, inOut);
    ReadSpan(modLine_, offset_ - 1, n, inOut);
    modIndex_ = static_cast<uint32_t>((modIndex_ + n) % modRange_);
    return;
  }
  for (size_t k = 0; k < n; ++k) {
    const uint32_t pos = offset_ + static_cast<uint32_t>(k);
    // The depth is smoothed: a jump in the read position would click.
    modFilter_ = Flush(modFilter_ + (modDepth_ - modFilter_) * modCoeff_);
    float delay = 1.0f;
    if (modFilter_ != 0.0f) {
      const float sinus = 1.0f - std::cos(2.0f * kPi * static_cast<float>(modIndex_) /
                                          static_cast<float>(modRange_));
      delay += modFilter_ * sinus;
    }
    const uint32_t whole = static_cast<uint32_t>(delay);
    const float frac = delay - static_cast<float>(whole);
    const float out0 = Read(modLine_, pos, whole);
    const float out1 = Read(modLine_, pos, whole + 1);
    Write(modLine_, pos, inOut[k]);
    if (++modIndex_ >= modRange_) modIndex_ = 0;
    inOut[k] = out0 + (out1 - out0) * frac;
  }
}

void EaxReverbState::EarlyReflection(const float* in, size_t n, float (*out)[kMaxBlock]) {
  float d[4][kMaxBlock];
  for (int i = 0; i < 4; ++i) {
    ReadSpan(earlyLines_[i], offset_ - earlyDelay_[i], n, d[i]);
    for (size_t k = 0; k < n; ++k) d[i][k] *= earlyCoeff_[i];
  }
  // Lossless scattering junction (a Householder matrix) loaded with the input.
  float v[kMaxBlock];
  for (size_t k = 0; k < n; ++k) v[k] = (d[0][k] + d[1][k] + d[2][k] + d[3][k]) * 0.5f + in[k];
  for (int i = 0; i < 4; ++i) {
    for (size_t k = 0; k < n; ++k) {
      d[i][k] = v[k] - d[i][k];
      out[i][k] = earlyGain_ * d[i][k];
    }
    WriteSpan(earlyLines_[i], offset_, n, d[i]);
  }
}

void EaxReverbState::LateAndEcho(const float* lateIn, size_t n, float (*late)[kMaxBlock]) {
  // The decorrelator spreads the input over the four late lines.
  float taps[4][kMaxBlock];
  for (size_t k = 0; k < n; ++k) taps[0][k] = lateIn[k] * lateDensityGain_;
  WriteSpan(decorrelator_, offset_, n, taps[0]);
  for (int i = 0; i < 3; ++i) ReadSpan(decorrelator_, offset_ - decoTaps_[i], n, taps[i + 1]);

  float line[4][kMaxBlock];
  for (int i = 0; i < 4; ++i) {
    ReadSpan(lateLines_[i], offset_ - lateDelay_[i], n, line[i]);
    for (size_t k = 0; k < n; ++k) line[i][k] = taps[i][k] + line[i][k] * lateCoeff_[i];
  }
  float echo[kMaxBlock];
  ReadSpan(echoLine_, offset_ - echoDelay_, n, echo);
  for (size_t k = 0; k < n; ++k) {
    echo[k] *= echoCoeff_;
    taps[0][k] = echoMix_[0] * echo[k];  // the echo's share of every late output
    echo[k] += echoDensityGain_ * lateIn[k];
  }

  // The damping filters are the only recursions: all five run side by side, sample by sample.
  float h0 = lateLpHistory_[0], h1 = lateLpHistory_[1], h2 = lateLpHistory_[2];
  float h3 = lateLpHistory_[3], he = echoLpHistory_;
  const float c0 = lateLpCoeff_[0], c1 = lateLpCoeff_[1], c2 = lateLpCoeff_[2];
  const float c3 = lateLpCoeff_[3], ce = echoLpCoeff_;
  for (size_t k = 0; k < n; ++k) {
    float v = line[0][k];
    line[0][k] = v + (h0 - v) * c0;
    h0 = Flush(line[0][k]);
    v = line[1][k];
    line[1][k] = v + (h1 - v) * c1;
    h1 = Flush(line[1][k]);
    v = line[2][k];
    line[2][k] = v + (h2 - v) * c2;
    h2 = Flush(line[2][k]);
    v = line[3][k];
    line[3][k] = v + (h3 - v) * c3;
    h3 = Flush(line[3][k]);
    v = echo[k];
    echo[k] = v + (he - v) * ce;
    he = Flush(echo[k]);
  }
  lateLpHistory_[0] = h0;
  lateLpHistory_[1] = h1;
  lateLpHistory_[2] = h2;
  lateLpHistory_[3] = h3;
  echoLpHistory_ = he;

  // The lines feed each other in the cycle 0 -> 1 -> 3 -> 2 -> 0.
  float* d0 = line[2];
  float* d1 = line[0];
  float* d2 = line[3];
  float* d3 = line[1];
  AllPass(allPassLines_[0], allPassDelay_[0], n, allPassFeed_, allPassCoeff_[0], d0);
  AllPass(allPassLines_[1], allPassDelay_[1], n, allPassFeed_, allPassCoeff_[1], d1);
  AllPass(allPassLines_[2], allPassDelay_[2], n, allPassFeed_, allPassCoeff_[2], d2);
  AllPass(allPassLines_[3], allPassDelay_[3], n, allPassFeed_, allPassCoeff_[3], d3);

  // Skew-symmetric rotation; its x term already sits in the line coefficients.
  const float m = mixCoeff_;
  float f[4][kMaxBlock];
  for (size_t k = 0; k < n; ++k) {
    f[0][k] = d0[k] + m * (d1[k] - d2[k] + d3[k]);
    f[1][k] = d1[k] + m * (-d0[k] + d2[k] + d3[k]);
    f[2][k] = d2[k] + m * (d0[k] - d1[k] + d3[k]);
    f[3][k] = d3[k] + m * (-d0[k] - d1[k] - d2[k]);
  }
  for (int i = 0; i < 4; ++i) {
    for (size_t k = 0; k < n; ++k) late[i][k] = echoMix_[1] * (lateGain_ * f[i][k]) + taps[0][k];
    WriteSpan(lateLines_[i], offset_, n, f[i]);
  }

  AllPass(echoAllPass_, echoAllPassDelay_, n, echoAllPassFeed_, echoAllPassCoeff_, echo);
  WriteSpan(echoLine_, offset_, n, echo);
}

void EaxReverbState::Block(const float* in, size_t n, float* out) {
  float x[kMaxBlock];
  float h0 = lpHistory_[0], h1 = lpHistory_[1];
  for (size_t k = 0; k < n; ++k) {
    // One bad sample would otherwise live in the feedback lines for good.
    float s = std::isfinite(in[k]) ? in[k] : 0.0f;
    s = s + (h0 - s) * lpCoeff_;
    h0 = Flush(s);
    s = s + (h1 - s) * lpCoeff_;
    h1 = Flush(s);
    x[k] = s;
  }
  lpHistory_[0] = h0;
  lpHistory_[1] = h1;
  Modulate(n, x);
  WriteSpan(mainLine_, offset_, n, x);

  float tap[kMaxBlock];
  float early[4][kMaxBlock];
  ReadSpan(mainLine_, offset_ - earlyTap_, n, tap);
  EarlyReflection(tap, n, early);
  float late[4][kMaxBlock];
  ReadSpan(mainLine_, offset_ - lateTap_, n, tap);
  LateAndEcho(tap, n, late);
  offset_ += static_cast<uint32_t>(n);

  const size_t channels = static_cast<size_t>(channels_);
  for (size_t c = 0; c < channels; ++c) {
    const float* e = early[c & 3];
    const float* l = late[c & 3];
    const float ep = earlyPan_[c], lp = latePan_[c];
    for (size_t k = 0; k < n; ++k) out[k * channels + c] = ep * e[k] + lp * l[k];
  }
}

void EaxReverbState::Process(const float* in, size_t frames, float* out) {
  if (!IsReady()) {
    std::fill(out, out + frames * static_cast<size_t>(channels_), 0.0f);
    return;
  }
  blockWritten_ = true;
  for (size_t done = 0; done < frames;) {
    const size_t n = std::min(blockLength_, frames - done);
    Block(in + done, n, out + done * static_cast<size_t>(channels_));
    done += n;
  }
}
