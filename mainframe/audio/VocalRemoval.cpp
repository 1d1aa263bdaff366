#include "VocalRemoval.h"

#include <algorithm>
#include <cmath>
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

}  // namespace

CenterCut::CenterCut() = default;
CenterCut::~CenterCut() = default;

bool CenterCut::Start() {
  for (int i = 0; i < kWindow; ++i) {
    int r = 0;
    for (int b = 0; b < 13; ++b) r |= ((i >> b) & 1) << (12 - b);
    bitRev_[i] = r;
  }
  input_.fill(Hartley::Pair{0.0, 0.0});
  for (auto& o : overlap_) o.fill(0.0);
  sides_.fill(Hartley::Pair{0.0, 0.0});
  centre_.fill(0.0);
  framesNeeded_ = kStep;
  inputPos_ = 0;
  discardBlocks_ = kOverlapCount - 1;
  std::unique_ptr<double[]> window(new (std::nothrow) double[kWindow]);
  if (!window) return false;
  // Raised cosine: its first power analyses, its square (scaled to give unity gain over the
  // four overlaps) resynthesises.
  for (int i = 0; i < kWindow; ++i) {
    window[i] = (1.0 - std::cos(2.0 * std::numbers::pi * (i + 0.5) / kWindow)) / 2.0 / kWindow;
  }
  for (int i = 0; i < kWindow; ++i) {
    preWindow_[i] = window[bitRev_[i]] * 0.5 * 0.5;
    const double w = (1.0 - std::cos(2.0 * std::numbers::pi * (i + 0.5) / kWindow)) / 2.0;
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
    for (int i = 0; i < n; ++i) {
      const unsigned char* frame = data + static_cast<size_t>(taken + i) * frameBytes;
      input_[(inputPos_ + i) & (kWindow - 1)] = Hartley::Pair{
          SampleToDouble(frame, sampleBytes), SampleToDouble(frame + sampleBytes, sampleBytes)};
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
    for (int i = 0; i < n; ++i) {
      unsigned char* frame = data + static_cast<size_t>(written + i) * frameBytes;
      DoubleToSample(block[2 * (readOffset_ + i)], frame, sampleBytes);
      DoubleToSample(block[2 * (readOffset_ + i) + 1], frame + sampleBytes, sampleBytes);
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
  for (int i = 0; i < kWindow; ++i) {
    sides_[i] = input_[(bitRev_[i] + inputPos_) & (kWindow - 1)] * preWindow_[i];
  }
  transform_.Transform(sides_.data(), kWindow);

  centre_[0] = 0.0;
  centre_[1] = 0.0;
  for (int i = 1; i < kHalfWindow; ++i) {
    const Hartley::Pair re = sides_[i] + sides_[kWindow - i];
    const Hartley::Pair im = sides_[i] - sides_[kWindow - i];
    const double lR = re[0];
    const double lI = im[0];
    const double rR = re[1];
    const double rI = im[1];
    const double sumR = lR + rR;
    const double sumI = lI + rI;
    const double diffR = lR - rR;
    const double diffI = lI - rI;
    const double sumSq = sumR * sumR + sumI * sumI;
    const double diffSq = diffR * diffR + diffI * diffI;
    // How much of the bin both sides share: 0.5 when they are equal, 0 when one is silent.
    const double alpha = sumSq > 1e-15 ? 0.5 - std::sqrt(diffSq / sumSq) * 0.5 : 0.0;
    double cR = sumR * alpha;
    double cI = sumI * alpha;
    if (bassToSides_ && i < bassBins) {
      cR = 0.0;
      cI = 0.0;
    }
    centre_[bitRev_[i]] = cR + cI;
    centre_[bitRev_[kWindow - i]] = cR - cI;
  }
  transform_.Transform(centre_.data(), kWindow);
  for (int i = 0; i < kWindow; ++i) centre_[i] *= postWindow_[i];

  if (discardBlocks_ > 0) {
    --discardBlocks_;
  } else if (double* block = FreeOutputBlock()) {
    for (int i = 0; i < kStep; ++i) {
      const double c = overlap_[0][i] + centre_[i];
      if (outputCentre_) {
        block[2 * i] = c;
        block[2 * i + 1] = c;
      } else {
        const Hartley::Pair& frame = input_[(inputPos_ + i) & (kWindow - 1)];
        block[2 * i] = frame[0] - c;
        block[2 * i + 1] = frame[1] - c;
      }
      overlap_[0][i] = overlap_[1][i] + centre_[kStep + i];
      overlap_[1][i] = overlap_[2][i] + centre_[2 * kStep + i];
      overlap_[2][i] = centre_[3 * kStep + i];
    }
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
