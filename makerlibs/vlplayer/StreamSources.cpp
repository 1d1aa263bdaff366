/*
 * Adapts the program's two stream interfaces to the decoder's ByteSource, turning end, abort and
 * failure into the codes the FFmpeg read callbacks expect. Each source takes a stream reference
 * when built and releases it when destroyed. The downloading source blocks inside Read, polling
 * every 20 ms, and reports buffering progress and its end through the optional callbacks.
 */
#include "StreamSources.h"

extern "C" {
#include <libavutil/error.h>
}

#include <chrono>
#include <cstdio>
#include <thread>

namespace vlplayer {
namespace {

class LocalSource final : public ByteSource {
 public:
  explicit LocalSource(ISourceStream* s) : s_(s) { s_->AddRef(); }
  ~LocalSource() override { s_->Release(); }

  int Read(uint8_t* buffer, int size) override {
    int got = 0;
    const HRESULT hr = s_->Read(buffer, size, &got);
    if (got > 0) return got;
    // An aborted stream (S_FALSE) stops the demuxer with AVERROR_EXIT; any other read with no
    // bytes, E_FAIL at the end included, reads as the end of data.
    return hr == S_FALSE ? AVERROR_EXIT : 0;
  }
  int64_t Seek(int64_t offset, int whence) override {
    int64_t base = 0;
    if (whence == SEEK_CUR && FAILED(s_->GetPosition(&base))) return -1;
    if (whence == SEEK_END) base = Size();
    const int64_t to = base + offset;
    if (to < 0 || FAILED(s_->Seek(to))) return -1;
    return to;
  }
  int64_t Size() override {
    int64_t size = 0;
    return SUCCEEDED(s_->GetSize(&size)) ? size : -1;
  }

 private:
  ISourceStream* s_;
};

class DownloadSource final : public ByteSource {
 public:
  DownloadSource(ILegacyP2PStream* s, const std::atomic<bool>* stop, BufferingReport report)
      : s_(s), stop_(stop), report_(std::move(report)) {
    s_->AddRef();
  }
  ~DownloadSource() override { s_->Release(); }

  int Read(uint8_t* buffer, int size) override {
    using Clock = std::chrono::steady_clock;
    // Starting at now makes the first empty read report progress at once; later reports come at
    // most every 200 ms while polls repeat every 20 ms.
    Clock::time_point nextReport = Clock::now();
    for (;;) {
      const int n = s_->Read(buffer, size);
      if (n > 0) {
        // done fires only on the read that ends a wait, so a source that never waited never
        // reports it.
        if (buffering_ && report_.done) report_.done();
        buffering_ = false;
        return n;
      }
      if (n < 0) return AVERROR(EIO);
      if (s_->IsEnd()) return 0;
      if (stop_ && stop_->load()) return AVERROR_EXIT;
      buffering_ = true;
      if (Clock::now() >= nextReport && report_.progress) {
        const int64_t have = s_->GetAvailable();
        // Progress counts available bytes toward 64 KB and stops at 99 until data arrives: 32768
        // bytes give 50, and 80000 give 99.
        report_.progress(std::min<int64_t>(99, have * 100 / kWanted));
        nextReport = Clock::now() + std::chrono::milliseconds(200);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  int64_t Seek(int64_t offset, int whence) override {
    const int origin = whence == SEEK_CUR ? 1 : whence == SEEK_END ? 2 : 0;
    // Seeking from the end needs a known size, and the stream reports 0 while it is unknown.
    if (origin == 2 && s_->GetSize() <= 0) return -1;
    const int64_t to = s_->Seek(offset, origin);
    return to < 0 ? -1 : to;
  }
  int64_t Size() override {
    const int64_t size = s_->GetSize();
    return size > 0 ? size : -1;
  }

 private:
  static constexpr int64_t kWanted = 65536;  // what buffering counts up to
  ILegacyP2PStream* s_;
  const std::atomic<bool>* stop_;
  BufferingReport report_;
  bool buffering_ = false;
};

}  // namespace

std::unique_ptr<ByteSource> SourceOver(ISourceStream* stream) {
  return std::make_unique<LocalSource>(stream);
}

std::unique_ptr<ByteSource> SourceOver(ILegacyP2PStream* stream, const std::atomic<bool>* stop,
                                       BufferingReport report) {
  return std::make_unique<DownloadSource>(stream, stop, std::move(report));
}

}  // namespace vlplayer
