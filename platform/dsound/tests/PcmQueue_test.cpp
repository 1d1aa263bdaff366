/*
 * Tests PcmQueue without a sound card. FakeCard's thread pulls one period every 10 ms, as a card's
 * output callback would. The tests check byte order, pacing, pause, abort, a capture queue that
 * overflows, and volume scaling. While paused or starved the tests expect the card to receive
 * silence, which is zero bytes for 16-bit. Sound therefore never produces a zero, so
 * WithoutSilence can strip those gaps before the comparison.
 */
#include "PcmQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using dsound::PcmQueue;

// Plays the part of a card's output callback: 10 ms of frames every 10 ms.
class FakeCard {
 public:
  // periodBytes should be 10 ms of the queue's format. For example, 441 × 4 is 441 frames of 44100
  // Hz stereo 16-bit.
  FakeCard(PcmQueue& queue, size_t periodBytes) : queue_(queue), period_(periodBytes) {
    thread_ = std::thread([this] {
      std::vector<uint8_t> buffer(period_);
      // Sleeping until a deadline that advances by a fixed step keeps the period at 10 ms, however
      // long each pull takes.
      Clock::time_point next = Clock::now();
      // stop_ is checked once per period, so the destructor may wait up to about 10 ms for the
      // join.
      while (!stop_) {
        {
          // Held across the pull, so whoever sees the queue drained also sees what was heard.
          std::lock_guard<std::mutex> hold(lock_);
          queue_.Pull(buffer.data(), buffer.size());
          heard_.insert(heard_.end(), buffer.begin(), buffer.end());
        }
        next += 10ms;
        std::this_thread::sleep_until(next);
      }
    });
  }
  ~FakeCard() {
    stop_ = true;
    thread_.join();
  }
  // Returns a copy, taken under the lock, of everything pulled so far, silence included.
  std::vector<uint8_t> Heard() {
    std::lock_guard<std::mutex> hold(lock_);
    return heard_;
  }

 private:
  PcmQueue& queue_;
  const size_t period_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<uint8_t> heard_;
  std::thread thread_;
};

// Sound that is never silence, so what the card heard can be told from its gaps.
std::vector<uint8_t> Sound(size_t bytes) {
  std::vector<uint8_t> s(bytes);
  // Values run 1 to 250 and repeat, so no byte is ever zero.
  for (size_t i = 0; i < bytes; ++i) s[i] = static_cast<uint8_t>(1 + i % 250);
  return s;
}

// Drops every zero byte. This recovers the written sound only because Sound contains no zero
// bytes.
std::vector<uint8_t> WithoutSilence(const std::vector<uint8_t>& heard) {
  std::vector<uint8_t> sound;
  for (uint8_t b : heard)
    if (b != 0) sound.push_back(b);
  return sound;
}

TEST(PcmQueueTest, TheCardPlaysEveryByteInOrderAtItsPaceEvenFromSplitFrames) {
  // A 100 ms buffer here is 17640 bytes: 4410 frames of 4 bytes.
  PcmQueue queue({44100, 2, 16}, 100);
  // 44100 × 4 / 2 is 88200 bytes, which is 22050 frames.
  const std::vector<uint8_t> sound = Sound(44100 * 4 / 2);  // half a second
  FakeCard card(queue, 441 * 4);
  const Clock::time_point t0 = Clock::now();
  // 1001 bytes is 250 frames plus 1 byte, so every chunk after the first begins mid-frame.
  for (size_t at = 0; at < sound.size(); at += 1001)  // 1001 bytes split frames
    ASSERT_TRUE(queue.Write(&sound[at], std::min<size_t>(1001, sound.size() - at)));
  queue.Drain();
  const double took = std::chrono::duration<double>(Clock::now() - t0).count();
  // Drain waits until the whole 500 ms has been pulled at the card's 10 ms pace; the upper bound
  // allows for scheduling delays.
  EXPECT_GE(took, 0.45);
  EXPECT_LE(took, 0.9);
  EXPECT_EQ(44100 / 2, queue.FramesPlayed());
  EXPECT_EQ(sound, WithoutSilence(card.Heard()));
}

TEST(PcmQueueTest, PauseGivesTheCardSilenceAndHoldsTheClockAndTheWriter) {
  PcmQueue queue({44100, 2, 16}, 100);
  const std::vector<uint8_t> sound = Sound(44100 * 4 / 2);
  FakeCard card(queue, 441 * 4);
  std::atomic<bool> written{false};
  std::thread writer([&] {
    EXPECT_TRUE(queue.Write(sound.data(), sound.size()));
    written = true;
  });
  // By now the 100 ms ring is full and the writer is blocked, because half a second cannot be
  // queued this early.
  std::this_thread::sleep_for(100ms);
  queue.SetPaused(true);
  // Lets a pull that is already in flight finish before the held clock and the byte count are
  // sampled.
  std::this_thread::sleep_for(30ms);
  const int64_t held = queue.FramesPlayed();
  const size_t heard = card.Heard().size();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(held, queue.FramesPlayed());
  const std::vector<uint8_t> during = card.Heard();
  // Everything the card pulled after the sample must be silence.
  EXPECT_TRUE(std::all_of(during.begin() + heard, during.end(), [](uint8_t b) { return b == 0; }));
  // With the clock held, the writer stays blocked for the whole pause.
  EXPECT_FALSE(written);
  queue.SetPaused(false);
  writer.join();
  queue.Drain();
  EXPECT_EQ(sound, WithoutSilence(card.Heard()));
}

TEST(PcmQueueTest, AbortWakesABlockedWriterAndABlockedReader) {
  // The writer offers 16000 bytes (one second) to a 1600-byte ring, so it blocks once 100 ms is
  // queued.
  PcmQueue out({8000, 1, 16}, 100);  // no card pulls: the ring fills and the writer waits
  PcmQueue in({8000, 1, 16}, 100);   // no card pushes: the reader waits
  std::vector<uint8_t> big(8000 * 2);
  std::thread writer([&] { EXPECT_FALSE(out.Write(big.data(), big.size())); });
  std::thread reader([&] { EXPECT_FALSE(in.Read(big.data(), 100)); });
  std::this_thread::sleep_for(100ms);
  const Clock::time_point t0 = Clock::now();
  out.Abort();
  in.Abort();
  writer.join();
  reader.join();
  // Both blocked calls must return false within 0.25 s of the aborts.
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 0.25);
  // Abort is permanent: a later Write fails immediately.
  EXPECT_FALSE(out.Write(big.data(), 2));
}

TEST(PcmQueueTest, ALaggingReaderLosesTheOldestSound) {
  // 8000 Hz × 1 channel × 1 byte × 0.1 s gives the 800-byte capture ring.
  PcmQueue queue({8000, 1, 8}, 100);  // 800 bytes
  const std::vector<uint8_t> sound = Sound(1000);
  queue.Push(sound.data(), 500);
  // 1000 bytes are pushed into 800, so the oldest 200 are dropped and the reader gets bytes 200 to
  // 999.
  queue.Push(sound.data() + 500, 500);  // 200 bytes too many: the first 200 go
  std::vector<uint8_t> got(800);
  ASSERT_TRUE(queue.Read(got.data(), got.size()));
  EXPECT_EQ(std::vector<uint8_t>(sound.begin() + 200, sound.end()), got);
  // A null push stands for a period with no data and is stored as silence. For unsigned 8-bit
  // samples, silence is 0x80.
  queue.Push(nullptr, 4);  // a period the card reported no data for
  std::vector<uint8_t> quiet(4);
  ASSERT_TRUE(queue.Read(quiet.data(), 4));
  EXPECT_EQ(std::vector<uint8_t>(4, 0x80), quiet);  // 8-bit silence
}

}  // namespace

// Scaling is value × percent / 100, truncated toward zero, with percent clamped to 0..100. For
// example, 8-bit 0x90 is +16 around 128 and becomes +8, which is 0x88. The 32-bit case checks that
// 0x7FFFFFFF × 50 is computed without overflow and gives 0x3FFFFFFF.
TEST(PcmQueueTest, VolumeScalesEverySampleSizeTowardSilence) {
  struct Case {
    int bits;
    std::vector<uint8_t> in;
    int percent;
    std::vector<uint8_t> out;
  };
  const Case cases[] = {
      // 16-bit: 1000, -1000, 32767, -32768 little-endian.
      {16,
       {0xE8, 0x03, 0x18, 0xFC, 0xFF, 0x7F, 0x00, 0x80},
       50,
       {0xF4, 0x01, 0x0C, 0xFE, 0xFF, 0x3F, 0x00, 0xC0}},
      {16, {0xE8, 0x03, 0x18, 0xFC}, 0, {0, 0, 0, 0}},
      {16, {0xE8, 0x03, 0x18, 0xFC}, 100, {0xE8, 0x03, 0x18, 0xFC}},
      {16, {0xE8, 0x03, 0x18, 0xFC}, 250, {0xE8, 0x03, 0x18, 0xFC}},  // never louder
      {16, {0xE8, 0x03, 0x18, 0xFC}, -5, {0, 0, 0, 0}},
      // -3 * 33 / 100 rounds toward silence, not down.
      {16, {0xFD, 0xFF}, 33, {0x00, 0x00}},
      // 8-bit is unsigned around 128.
      {8, {0xFF, 0x00, 0x80, 0x90}, 50, {0xBF, 0x40, 0x80, 0x88}},
      {8, {0xFF, 0x00}, 0, {0x80, 0x80}},
      // 24-bit: 0x400000 and -0x400000.
      {24, {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0}, 50, {0x00, 0x00, 0x20, 0x00, 0x00, 0xE0}},
      // 32-bit: the largest value does not overflow on its way.
      {32,
       {0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x80},
       50,
       {0xFF, 0xFF, 0xFF, 0x3F, 0x00, 0x00, 0x00, 0xC0}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data = c.in;
    // Samples are scaled in place in the buffer.
    dsound::ScaleSamples(data.data(), data.size(), c.bits, c.percent);
    EXPECT_EQ(c.out, data) << c.bits << " bits at " << c.percent << " %";
  }
}

TEST(PcmQueueTest, AVolumeChangeReachesTheFramesAlreadyQueued) {
  // The 400 ms buffer holds 3200 bytes, so the 200 ms write of 1600 samples (3200 bytes) fits
  // without blocking.
  PcmQueue queue({8000, 1, 16}, 400);
  std::vector<int16_t> sound(8000 / 5, 1000);  // 200 ms, all of it queued at once
  ASSERT_TRUE(queue.Write(sound.data(), sound.size() * 2));
  std::vector<int16_t> heard(80);
  // Each pull takes 80 frames, or 160 bytes.
  queue.Pull(heard.data(), heard.size() * 2);
  EXPECT_EQ(std::vector<int16_t>(80, 1000), heard);
  // The queued frames were written at full level, so a quarter of 1000 (250) shows that volume
  // applies when frames are pulled, not when they are written.
  queue.SetVolume(25);
  queue.Pull(heard.data(), heard.size() * 2);
  EXPECT_EQ(std::vector<int16_t>(80, 250), heard);
  queue.SetVolume(0);
  queue.Pull(heard.data(), heard.size() * 2);
  EXPECT_EQ(std::vector<int16_t>(80, 0), heard);
  queue.SetVolume(100);
  queue.Pull(heard.data(), heard.size() * 2);
  EXPECT_EQ(std::vector<int16_t>(80, 1000), heard);
  // Four pulls of 80 frames each, with none of them short.
  EXPECT_EQ(320, queue.FramesPlayed());
}
