#include "EaxReverbState.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>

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
  block_.clear();
  sampleRate_ = 0;
  channels_ = 0;
  if (sampleRate <= 0 || channels < 1 || channels > kMaxSpeakers || speakerAngles == nullptr)
    return false;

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

  try {
    block_.assign(total, 0.0f);
  } catch (const std::bad_alloc&) {
    block_.clear();
    return false;
  }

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
}

inline float EaxReverbState::Read(const Line& line, uint32_t delay) const {
  return block_[line.start + ((offset_ - delay) & line.mask)];
}

inline void EaxReverbState::Write(const Line& line, float value) {
  block_[line.start + (offset_ & line.mask)] = Flush(value);
}

inline float EaxReverbState::AllPass(const Line& line, uint32_t delay, float in, float feedCoeff,
                                     float coeff) {
  const float out = Read(line, delay);
  const float feed = feedCoeff * in;
  Write(line, feedCoeff * (out - feed) + in);
  // The decay applies to the delayed part only; the feedback is bounded by feedCoeff.
  return coeff * out - feed;
}

inline float EaxReverbState::Modulate(float in) {
  // The depth is smoothed: a jump in the read position would click.
  modFilter_ = Flush(modFilter_ + (modDepth_ - modFilter_) * modCoeff_);
  // Without depth the delay is one sample whatever the sinus: most presets spare the cosine.
  float delay = 1.0f;
  if (modFilter_ != 0.0f) {
    const float sinus =
        1.0f - std::cos(2.0f * kPi * static_cast<float>(modIndex_) / static_cast<float>(modRange_));
    delay += modFilter_ * sinus;
  }
  const uint32_t whole = static_cast<uint32_t>(delay);
  const float frac = delay - static_cast<float>(whole);
  const float out0 = Read(modLine_, whole);
  const float out1 = Read(modLine_, whole + 1);
  Write(modLine_, in);
  if (++modIndex_ >= modRange_) modIndex_ = 0;
  return out0 + (out1 - out0) * frac;
}

inline void EaxReverbState::EarlyReflection(float in, float* out) {
  float d[4];
  for (int i = 0; i < 4; ++i) d[i] = Read(earlyLines_[i], earlyDelay_[i]) * earlyCoeff_[i];
  // Lossless scattering junction (a Householder matrix) loaded with the input.
  const float v = (d[0] + d[1] + d[2] + d[3]) * 0.5f + in;
  for (int i = 0; i < 4; ++i) {
    const float f = v - d[i];
    Write(earlyLines_[i], f);
    out[i] = earlyGain_ * f;
  }
}

inline void EaxReverbState::LateReverb(const float* in, float* out) {
  auto line = [&](int i) {
    const float v = in[i] + Read(lateLines_[i], lateDelay_[i]) * lateCoeff_[i];
    const float damped = v + (lateLpHistory_[i] - v) * lateLpCoeff_[i];
    lateLpHistory_[i] = Flush(damped);
    return damped;
  };
  // The lines feed each other in the cycle 0 -> 1 -> 3 -> 2 -> 0. Plain values rather than an
  // array: a vectorised mix would read back the four stores at once and stall on them.
  float d0 = line(2), d1 = line(0), d2 = line(3), d3 = line(1);
  d0 = AllPass(allPassLines_[0], allPassDelay_[0], d0, allPassFeed_, allPassCoeff_[0]);
  d1 = AllPass(allPassLines_[1], allPassDelay_[1], d1, allPassFeed_, allPassCoeff_[1]);
  d2 = AllPass(allPassLines_[2], allPassDelay_[2], d2, allPassFeed_, allPassCoeff_[2]);
  d3 = AllPass(allPassLines_[3], allPassDelay_[3], d3, allPassFeed_, allPassCoeff_[3]);

  // Skew-symmetric rotation; its x term already sits in the line coefficients.
  const float m = mixCoeff_;
  const float f[4] = {d0 + m * (d1 - d2 + d3), d1 + m * (-d0 + d2 + d3), d2 + m * (d0 - d1 + d3),
                      d3 + m * (-d0 - d1 - d2)};
  for (int i = 0; i < 4; ++i) {
    out[i] = lateGain_ * f[i];
    Write(lateLines_[i], f[i]);
  }
}

inline void EaxReverbState::Echo(float in, float* late) {
  float feed = Read(echoLine_, echoDelay_) * echoCoeff_;
  const float out = echoMix_[0] * feed;
  for (int i = 0; i < 4; ++i) late[i] = echoMix_[1] * late[i] + out;

  feed += echoDensityGain_ * in;
  feed = feed + (echoLpHistory_ - feed) * echoLpCoeff_;
  echoLpHistory_ = Flush(feed);
  feed = AllPass(echoAllPass_, echoAllPassDelay_, feed, echoAllPassFeed_, echoAllPassCoeff_);
  Write(echoLine_, feed);
}

inline void EaxReverbState::Pass(float in, float* early, float* late) {
  for (float& history : lpHistory_) {
    in = in + (history - in) * lpCoeff_;
    history = Flush(in);
  }
  in = Modulate(in);
  Write(mainLine_, in);

  EarlyReflection(Read(mainLine_, earlyTap_), early);

  const float lateIn = Read(mainLine_, lateTap_);
  const float feed = lateIn * lateDensityGain_;
  Write(decorrelator_, feed);
  const float taps[4] = {feed, Read(decorrelator_, decoTaps_[0]), Read(decorrelator_, decoTaps_[1]),
                         Read(decorrelator_, decoTaps_[2])};
  LateReverb(taps, late);
  Echo(lateIn, late);
  ++offset_;
}

void EaxReverbState::Process(const float* in, size_t frames, float* out) {
  if (!IsReady()) {
    std::fill(out, out + frames * static_cast<size_t>(channels_), 0.0f);
    return;
  }
  float early[4];
  float late[4];
  for (size_t i = 0; i < frames; ++i) {
    // One bad sample would otherwise live in the feedback lines for good.
    const float sample = std::isfinite(in[i]) ? in[i] : 0.0f;
    Pass(sample, early, late);
    float* frame = out + i * static_cast<size_t>(channels_);
    for (int c = 0; c < channels_; ++c)
      frame[c] = earlyPan_[c] * early[c & 3] + latePan_[c] * late[c & 3];
  }
}
