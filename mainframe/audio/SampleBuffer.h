#pragma once
// FIFOs of interleaved 16-bit frames that the pitch shifter's parts pass samples through.
#include <cstdint>
#include <memory>

namespace e {

using uint = unsigned int;

class SamplePipe {
 public:
  virtual ~SamplePipe() = default;
  virtual short* ptrBegin() = 0;
  virtual void putSamples(const short* src, uint frames) = 0;
  virtual uint receiveSamples(short* out, uint maxFrames) = 0;
  virtual uint receiveSamples(uint maxFrames) = 0;
  virtual uint numSamples() const = 0;
  virtual uint adjustAmountOfSamples(uint frames) = 0;
  virtual void moveSamples(SamplePipe& other);
  virtual int isEmpty() const = 0;
  virtual void clear() = 0;
};

// A processor whose results wait in an output pipe it owns.
class FIFOAdapter : public SamplePipe {
 public:
  explicit FIFOAdapter(SamplePipe* output) : output_(output) {}
  short* ptrBegin() override { return output_->ptrBegin(); }
  uint receiveSamples(short* out, uint maxFrames) override {
    return output_->receiveSamples(out, maxFrames);
  }
  uint receiveSamples(uint maxFrames) override { return output_->receiveSamples(maxFrames); }
  uint numSamples() const override { return output_->numSamples(); }
  uint adjustAmountOfSamples(uint frames) override {
    return output_->adjustAmountOfSamples(frames);
  }
  int isEmpty() const override { return output_->isEmpty(); }

 protected:
  void setOutPipe(SamplePipe* output) { output_ = output; }

 private:
  SamplePipe* output_;
};

class SampleBuffer final : public SamplePipe {
 public:
  explicit SampleBuffer(int channels = 2);

  short* ptrBegin() override;
  void putSamples(const short* src, uint frames) override;
  uint receiveSamples(short* out, uint maxFrames) override;
  uint receiveSamples(uint maxFrames) override;
  uint numSamples() const override { return held_; }
  uint adjustAmountOfSamples(uint frames) override;
  int isEmpty() const override { return held_ == 0; }
  void clear() override;
  // Commits frames written after the held ones through ptrEnd.
  virtual void putSamples(uint frames);
  // Room for slackFrames more frames after the held ones.
  virtual short* ptrEnd(uint slackFrames);

  void setChannels(int channels);
  int channels() const { return channels_; }

 private:
  void ensureCapacity(uint frames);

  short* buffer_ = nullptr;  // 16-byte aligned inside raw_
  std::unique_ptr<short[]> raw_;
  uint capacityBytes_ = 0;
  uint held_ = 0;
  int channels_;
  uint readPos_ = 0;  // frames consumed from the start of buffer_
};

}  // namespace e
