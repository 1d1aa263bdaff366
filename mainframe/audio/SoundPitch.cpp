/*
 * Runs each block of the player's audio through two stages, one changing the rate and one changing
 * the tempo, to raise or lower pitch. ProcessBlock takes the block's format, turns 8-bit and float
 * samples into 16-bit ones, pushes them through putSamples into whichever stage comes first, and
 * drains the chain's end through the FIFOAdapter into the caller's buffer. setPitch and
 * calcEffectiveRateAndTempo derive the two stages' factors and may swap which stage is last; the
 * mutex serialises them with block processing.
 */
#include "SoundPitch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace e {

SoundPitch::SoundPitch()
    : FIFOAdapter(nullptr),
      stretcher_(std::make_unique<TimeScale>()),
      transposer_(std::make_unique<RateScale>()),
      mutex_(std::make_unique<Mutex>()) {
  // The stretcher is the end of the chain until a rate above 1 moves it; calcEffectiveRateAndTempo
  // starts from rate 0 and tempo 0, so both stages get their first values, rate 1 and tempo 1, and
  // the stretcher stays last.
  routeOutput(stretcher_.get());
  ScopedLock hold(mutex_.get());
  calcEffectiveRateAndTempo();
}

SoundPitch::~SoundPitch() = default;

void SoundPitch::routeOutput(SamplePipe* output) {
  // output_ records which stage the FIFOAdapter now reads from, for the route checks.
  output_ = output;
  setOutPipe(output);
}

void SoundPitch::setPitch(float pitch) {
  ScopedLock hold(mutex_.get());
  virtualPitch_ = pitch;
  calcEffectiveRateAndTempo();
}

void SoundPitch::calcEffectiveRateAndTempo() {
  const float oldRate = rate_;
  const float oldTempo = tempo_;
  // Example: pitch 2 with rate and tempo 1 gives tempo 0.5 and rate 2; pitch 0.5 gives tempo 2 and
  // rate 0.5.
  tempo_ = virtualTempo_ / virtualPitch_;
  rate_ = virtualPitch_ * virtualRate_;
  // A stage is told only of a real change, so repeating a value leaves it alone.
  if (std::fabs(oldRate - rate_) >= 1e-10) transposer_->setRate(rate_);
  if (std::fabs(oldTempo - tempo_) >= 1e-10) stretcher_->setTempo(tempo_);
  // A rate of at most 1 makes the stretcher last, and above 1 the transposer is last; on a switch,
  // samples waiting at the old last stage's output are moved to the new last stage, so nothing is
  // dropped.
  if (rate_ <= 1.0f) {
    if (output_ != stretcher_.get()) {
      stretcher_->getOutput().moveSamples(transposer_->getOutput());
      routeOutput(stretcher_.get());
    }
  } else if (output_ != transposer_.get()) {
    transposer_->getOutput().moveSamples(stretcher_->getOutput());
    // Input still waiting in the stretcher is moved into the transposer as well.
    transposer_->moveSamples(stretcher_->getInput());
    routeOutput(transposer_.get());
  }
}

bool SoundPitch::setSetting(uint id, int value) {
  ScopedLock hold(mutex_.get());
  int rate = 0;
  int sequence = 0;
  int seekWindow = 0;
  int overlap = 0;
  // Current stretcher values are read first, so changing one of sequence, seek window or overlap
  // passes the other two back unchanged.
  stretcher_->getParameters(&rate, &sequence, &seekWindow, &overlap);
  switch (id) {
    case kUseAAFilter:
      transposer_->enableAAFilter(value != 0);
      return true;
    case kAAFilterLength:
      transposer_->getAAFilter().setLength(static_cast<uint>(value));
      return true;
    case kUseQuickSeek:
      stretcher_->enableQuickSeek(value != 0);
      return true;
    case kSequenceMs:
      stretcher_->setParameters(rate, value, seekWindow, overlap);
      return true;
    case kSeekWindowMs:
      stretcher_->setParameters(rate, sequence, value, overlap);
      return true;
    case kOverlapMs:
      stretcher_->setParameters(rate, sequence, seekWindow, value);
      return true;
    // Unknown ids change nothing and report false.
    default:
      return false;
  }
}

void SoundPitch::putSamples(const short* src, uint frames) {
  if (!rateSet_) throw std::runtime_error("never set sample rate!!!");
  if (channels_ == 0) throw std::runtime_error("never set number of channel!!!");
  // Stage order follows the route: with a rate of at most 1, samples enter the transposer and move
  // on to the stretcher; otherwise the order is reversed.
  if (rate_ <= 1.0f) {
    transposer_->putSamples(src, frames);
    stretcher_->moveSamples(*transposer_);
  } else {
    stretcher_->putSamples(src, frames);
    transposer_->moveSamples(*stretcher_);
  }
}

void SoundPitch::clear() {
  stretcher_->clear();
  transposer_->clear();
}

uint SoundPitch::receiveInto(short* out, uint maxFrames) {
  // A zero count returns 0 without asking the chain, which ends the drain loops once out is full.
  return maxFrames > 0 ? receiveSamples(out, maxFrames) : 0;
}

void SoundPitch::ProcessBlock(const void* in, uint inBytes, void* out, int* outBytes,
                              int sampleRate, uint channels, uint bits, int floatFlag) {
  ScopedLock hold(mutex_.get());
  // A missing or negative room counts as 0, so nothing is written.
  const size_t room = outBytes ? static_cast<size_t>(std::max(*outBytes, 0)) : 0;
  if (outBytes) *outBytes = 0;
  // Example: 16-bit stereo gives (16 / 8) * 2 = 4 bytes per frame, while 4-bit samples give 0.
  const uint frameBytes = (bits / 8) * channels;
  // Nothing the stages can carry: no whole sample, more than two channels, odd floats.
  if (frameBytes == 0 || channels > 2 || (floatFlag != 0 && bits != 32)) return;
  // A new rate, channel count or sample size reconfigures both stages; bits_ is kept only to
  // notice such changes.
  if (sampleRate != sampleRate_ || static_cast<int>(channels) != channels_ ||
      static_cast<int>(bits) != bits_) {
    stretcher_->setChannels(static_cast<int>(channels));
    transposer_->setChannels(static_cast<int>(channels));
    stretcher_->setParameters(sampleRate, -1, -1, -1);
    sampleRate_ = sampleRate;
    channels_ = static_cast<int>(channels);
    bits_ = static_cast<int>(bits);
    rateSet_ = true;
  }
  // A trailing partial frame is dropped: 10 bytes of 16-bit stereo make 2 frames.
  const uint frames = inBytes / frameBytes;
  const size_t samples = static_cast<size_t>(frames) * channels;
  auto* dest = static_cast<unsigned char*>(out);
  size_t written = 0;
  // Frames that still fit in what is left of `out`.
  const auto fits = [&](size_t bytesPerFrame) {
    return static_cast<uint>((room - written) / bytesPerFrame);
  };

  if (floatFlag == 0 && bits != 8) {
    // 16-bit input goes in as it is and is drained straight into out.
    putSamples(static_cast<const short*>(in), frames);
    while (uint got = receiveInto(reinterpret_cast<short*>(dest + written), fits(frameBytes))) {
      written += static_cast<size_t>(got) * frameBytes;
    }
  } else if (floatFlag == 0) {
    // Unsigned 8-bit: centred on 128.
    if (wide_.size() < samples) wide_.resize(samples);
    const auto* src = static_cast<const unsigned char*>(in);
    // Example: byte 200 becomes 72 * 256 = 18432, and 18432 >> 8 plus 128 gives 200 back.
    for (size_t i = 0; i < samples; ++i) wide_[i] = static_cast<short>((src[i] - 128) * 256);
    putSamples(wide_.data(), frames);
    while (uint got = receiveInto(wide_.data(), std::min(frames, fits(channels)))) {
      for (size_t i = 0; i < static_cast<size_t>(got) * channels; ++i) {
        dest[written + i] = static_cast<unsigned char>((wide_[i] >> 8) + 128);
      }
      written += static_cast<size_t>(got) * channels;
    }
  } else {
    // Floats carry 16-bit sample values.
    if (wide_.size() < samples) wide_.resize(samples);
    const auto* src = static_cast<const float*>(in);
    for (size_t i = 0; i < samples; ++i) {
      // Values are truncated, then clamped: 40000.7 becomes 32767 and -1.9 becomes -1.
      wide_[i] = static_cast<short>(std::clamp(std::trunc(src[i]), -32768.0f, 32767.0f));
    }
    putSamples(wide_.data(), frames);
    // Room is counted in 4-byte float frames, and each short goes back out as a float of the same
    // value.
    while (uint got = receiveInto(wide_.data(), std::min(frames, fits(frameBytes)))) {
      auto* floats = reinterpret_cast<float*>(dest + written);
      for (size_t i = 0; i < static_cast<size_t>(got) * channels; ++i) floats[i] = wide_[i];
      written += static_cast<size_t>(got) * frameBytes;
    }
  }
  // Reports the bytes written, never more than the room given on entry.
  if (outBytes) *outBytes = static_cast<int>(written);
}

}  // namespace e
