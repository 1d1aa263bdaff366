/*
 * Tests OpenPcmOutput and OpenPcmInput against the monotonic clock. They use the silent devices,
 * plus test inputs added with AddTestInput. SilentDevicesTest installs an empty card scanner, so
 * the render list holds only the silent output and the capture list holds only the silent input
 * and any test inputs. TearDown restores the real scan. TestInputsTest also removes its test
 * inputs, so later tests start from the plain lists. The constants set how early or late paced
 * calls may finish and how soon a blocked call must wake.
 */
#include "dsound/PcmStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "dsound/SoundDevices.h"
#include "testsupport/Wait.h"

namespace {

using Clock = std::chrono::steady_clock;
using dsound::PcmFormat;

// Pacing is checked against the monotonic clock: a writer may finish early by at most the
// device buffer (100 ms) and late by the scheduling slack of a busy machine.
constexpr double kEarly = 0.02;
constexpr double kLate = 0.4;
// How soon a blocked caller must wake on a busy machine.
constexpr double kWake = 0.25;

// Takes the last entry of the list. That entry is the silent device only while no test inputs have
// been added, which holds for every caller in SilentDevicesTest.
dsound::SoundDevice Silent(bool input) {
  const auto list = input ? dsound::CaptureDevices() : dsound::RenderDevices();
  return list.back();
}

double Since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

class SilentDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No cards: the lists hold only what the device layer adds.
    dsound::SetDeviceScanner([] { return std::vector<dsound::SoundDevice>{}; });
  }
  void TearDown() override { dsound::SetDeviceScanner(nullptr); }
  // With the default PcmFormat the output is 44100 Hz, 2 channels, 16-bit.
  std::unique_ptr<dsound::PcmOutput> Output(const PcmFormat& f = {}) {
    std::string error;
    auto out = dsound::OpenPcmOutput(Silent(false), f, &error);
    EXPECT_NE(nullptr, out) << error;
    return out;
  }
  // Writes `seconds` of sound in engine-sized blocks; returns whether every write succeeded.
  static bool WriteSeconds(dsound::PcmOutput& out, double seconds, const PcmFormat& f = {}) {
    std::vector<char> block(4096);
    // The frame count is truncated before it is converted to bytes. For example, 3.0 s at the
    // default format is 132300 frames, or 529200 bytes. That is 129 full 4096-byte blocks plus a
    // final block of 816 bytes.
    size_t left = static_cast<size_t>(seconds * f.sampleRate) * dsound::FrameBytes(f);
    while (left > 0) {
      const size_t n = std::min(left, block.size());
      if (!out.Write(block.data(), n)) return false;
      left -= n;
    }
    return true;
  }
};

TEST_F(SilentDevicesTest, ThreeSecondsOfSoundTakeThreeSecondsAndTheClockFollows) {
  auto out = Output();
  ASSERT_TRUE(out);
  // The sound starts with the first write: a busy machine may start the writer thread late.
  Clock::time_point t0;
  std::atomic<bool> started{false}, done{false};
  std::thread writer([&] {
    t0 = Clock::now();
    started = true;
    EXPECT_TRUE(WriteSeconds(*out, 3.0));
    done = true;
  });
  // The timing is measured from t0, so the test must not sleep before the writer has set it.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return started.load(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // The device clock in seconds must stay within 0.1 s of wall time taken from the first write.
  const double clock = out->FramesPlayed() / 44100.0;
  EXPECT_NEAR(Since(t0), clock, 0.1);
  // Halfway through, the 3-second write is still blocked.
  EXPECT_FALSE(done);
  writer.join();
  // Write can return up to one device buffer (0.1 s) before the sound ends, because the last block
  // is only queued then.
  EXPECT_GE(Since(t0), 3.0 - 0.1 - kEarly);  // returns when the last block is queued
  out->Drain();
  EXPECT_GE(Since(t0), 3.0 - kEarly);
  EXPECT_LE(Since(t0), 3.0 + kLate);
  // Exactly 3 × 44100 frames, with nothing lost or added.
  EXPECT_EQ(3 * 44100, out->FramesPlayed());
}

TEST_F(SilentDevicesTest, PauseStopsTheClockAndHoldsTheWriter) {
  auto out = Output();
  ASSERT_TRUE(out);
  const Clock::time_point t0 = Clock::now();
  // 0.6 s of sound; the pause falls about 0.2 s into it.
  std::thread writer([&] { EXPECT_TRUE(WriteSeconds(*out, 0.6)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  out->SetPaused(true);
  const int64_t atPause = out->FramesPlayed();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(atPause, out->FramesPlayed());
  out->SetPaused(false);
  writer.join();
  out->Drain();
  // The 0.4 s spent paused adds to the 0.6 s of sound, because the clock stood still during the
  // pause.
  EXPECT_GE(Since(t0), 1.0 - kEarly);  // 0.6 s of sound and 0.4 s of pause
  EXPECT_LE(Since(t0), 1.0 + kLate);
  // 0.6 × 44100 is 26460 frames.
  EXPECT_EQ(static_cast<int64_t>(0.6 * 44100), out->FramesPlayed());
}

TEST_F(SilentDevicesTest, AbortWakesABlockedWriterAndRefusesLaterWrites) {
  auto out = Output();
  ASSERT_TRUE(out);
  Clock::time_point woke;
  const Clock::time_point t0 = Clock::now();
  std::thread writer([&] {
    // Ten seconds of sound cannot finish before the abort at 0.3 s, so this Write must fail.
    EXPECT_FALSE(WriteSeconds(*out, 10.0));
    woke = Clock::now();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Clock::time_point aborted = Clock::now();
  out->Abort();
  writer.join();
  EXPECT_LT(std::chrono::duration<double>(woke - aborted).count(), kWake);
  const int64_t played = out->FramesPlayed();  // the clock stopped at the abort
  // The frames played can be at most the elapsed time before the abort, plus 441 frames (10 ms) of
  // slack.
  EXPECT_LE(played, std::chrono::duration<double>(aborted - t0).count() * 44100 + 441);
  // At least 0.25 s of the 0.3 s must have played before the abort.
  EXPECT_GE(played, 0.25 * 44100);
  char frame[4] = {};
  EXPECT_FALSE(out->Write(frame, sizeof frame));
  const Clock::time_point t = Clock::now();
  // Abort dropped the queue, so Drain has nothing to wait for.
  out->Drain();  // nothing queued after an abort
  EXPECT_LT(Since(t), 0.05);
  EXPECT_EQ(played, out->FramesPlayed());
}

TEST_F(SilentDevicesTest, TimeWithoutSoundIsNotPlayedAndSplitFramesJoin) {
  // At 8000 Hz stereo 16-bit a frame is 4 bytes, so 0.1 s is 800 frames.
  const PcmFormat f{8000, 2, 16};
  auto out = Output(f);
  ASSERT_TRUE(out);
  ASSERT_TRUE(WriteSeconds(*out, 0.1, f));
  // The clock counts only sound written, so the 300 ms idle gap adds nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the device runs dry
  EXPECT_EQ(800, out->FramesPlayed());
  const char bytes[3] = {};
  // Three bytes are held back until the next call completes the frame.
  ASSERT_TRUE(out->Write(bytes, 3));  // three bytes of a four-byte frame
  ASSERT_TRUE(out->Write(bytes, 1));
  const Clock::time_point t0 = Clock::now();
  ASSERT_TRUE(WriteSeconds(*out, 0.2, f));
  out->Drain();
  EXPECT_GE(Since(t0), 0.2 - kEarly);
  EXPECT_LE(Since(t0), 0.2 + kLate);
  // 800 frames before the gap, 1 frame joined from the split bytes, and 0.2 s × 8000 = 1600 frames
  // after.
  EXPECT_EQ(800 + 1 + 1600, out->FramesPlayed());
}

TEST_F(SilentDevicesTest, SilentInputDeliversSilenceAtRealPace) {
  struct Case {
    PcmFormat format;
    unsigned char silence;
  };
  // Silence is 0 for signed 16-bit and 0x80 for unsigned 8-bit.
  for (const Case& c : {Case{{44100, 2, 16}, 0}, Case{{8000, 1, 8}, 0x80}}) {
    std::string error;
    auto in = dsound::OpenPcmInput(Silent(true), c.format, &error);
    ASSERT_TRUE(in) << error;
    // Each read is 0.1 s: 17640 bytes in the first case and 800 in the second. The 0x55 fill
    // exposes any byte the read does not overwrite.
    std::vector<unsigned char> buf(
        static_cast<size_t>(c.format.sampleRate) * dsound::FrameBytes(c.format) / 10, 0x55);
    const Clock::time_point t0 = Clock::now();
    // Ten reads of 0.1 s must take about one second of wall time.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(in->Read(buf.data(), buf.size()));
    EXPECT_GE(Since(t0), 1.0 - kEarly);
    EXPECT_LE(Since(t0), 1.0 + kLate);
    for (unsigned char b : buf) ASSERT_EQ(c.silence, b);
  }
}

TEST_F(SilentDevicesTest, AbortWakesABlockedReader) {
  auto in = dsound::OpenPcmInput(Silent(true), {});
  ASSERT_TRUE(in);
  // Ten seconds of stereo 16-bit, far more than can arrive before the abort at 0.2 s.
  std::vector<char> buf(44100 * 4 * 10);
  Clock::time_point woke;
  std::thread reader([&] {
    EXPECT_FALSE(in->Read(buf.data(), buf.size()));
    woke = Clock::now();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const Clock::time_point aborted = Clock::now();
  in->Abort();
  reader.join();
  EXPECT_LT(std::chrono::duration<double>(woke - aborted).count(), kWake);
  // Like output, a later Read fails immediately after an abort.
  EXPECT_FALSE(in->Read(buf.data(), 4));
}

TEST_F(SilentDevicesTest, UnusableFormatsAndDirectionsAreRefusedWithAReason) {
  // Refused formats: zero rate, zero channels, 9 channels, 12-bit samples, and a 1,000,000 Hz
  // rate.
  const PcmFormat bad[] = {
      {0, 2, 16}, {44100, 0, 16}, {44100, 9, 16}, {44100, 2, 12}, {1000000, 2, 16}};
  for (const PcmFormat& f : bad) {
    std::string error;
    EXPECT_EQ(nullptr, dsound::OpenPcmOutput(Silent(false), f, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(nullptr, dsound::OpenPcmInput(Silent(true), f));
  }
  std::string error;
  // A device opened in the wrong direction is refused with a fixed message.
  EXPECT_EQ(nullptr, dsound::OpenPcmInput(Silent(false), {}, &error));
  EXPECT_EQ("the device has no input", error);
  EXPECT_EQ(nullptr, dsound::OpenPcmOutput(Silent(true), {}, &error));
  EXPECT_EQ("the device has no output", error);
}

}  // namespace

namespace {

class TestInputsTest : public SilentDevicesTest {
 protected:
  void TearDown() override {
    dsound::RemoveTestInputs();
    SilentDevicesTest::TearDown();
  }
  static dsound::SoundDevice Named(const std::wstring& name) {
    dsound::SoundDevice d;
    EXPECT_TRUE(dsound::FindCaptureDevice(name, &d));
    return d;
  }
};

TEST_F(TestInputsTest, ASteadyToneIsRecordedAtRealPaceBesideTheSilentInput) {
  dsound::TestTone tone;
  tone.frequency = 441;
  tone.amplitude = 0.5;
  dsound::AddTestInput(L"Tone", tone);
  const auto inputs = dsound::CaptureDevices();
  // No cards are scanned, so the list is the silent input followed by the added tone.
  ASSERT_EQ(2u, inputs.size());
  EXPECT_EQ(L"Silent Input", inputs[0].name);
  EXPECT_EQ(L"Tone", inputs[1].name);
  auto in = dsound::OpenPcmInput(Named(L"Tone"), {44100, 2, 16});
  ASSERT_TRUE(in);
  // 0.1 s of stereo is 8820 samples; five reads make half a second.
  std::vector<int16_t> buf(44100 / 10 * 2);
  const Clock::time_point t0 = Clock::now();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(in->Read(buf.data(), buf.size() * 2));
  EXPECT_GE(Since(t0), 0.5 - kEarly);
  int peak = 0;
  for (size_t i = 0; i < buf.size(); i += 2) {
    ASSERT_EQ(buf[i], buf[i + 1]);  // both channels carry the tone
    peak = std::max(peak, std::abs(static_cast<int>(buf[i])));
  }
  // Amplitude 0.5 of the 16-bit full scale of 32767 is about 16383, within 20.
  EXPECT_NEAR(16383, peak, 20);
}

TEST_F(TestInputsTest, BeepsSoundFromTheirMonotonicTimes) {
  dsound::TestTone tone;
  tone.frequency = 1000;
  tone.beeps = std::make_shared<dsound::BeepTimes>();
  tone.beepLength = std::chrono::milliseconds(100);
  dsound::AddTestInput(L"Beeps", tone);
  const Clock::time_point now = Clock::now();
  auto in = dsound::OpenPcmInput(Named(L"Beeps"), {8000, 1, 16});
  const Clock::time_point opened = Clock::now();
  ASSERT_TRUE(in);
  // Placed once the input is open, however long a busy machine took to open it.
  tone.beeps->Add(opened + std::chrono::milliseconds(300));
  tone.beeps->Add(opened + std::chrono::milliseconds(700));
  std::vector<int16_t> pcm(8000);  // one second
  ASSERT_TRUE(in->Read(pcm.data(), pcm.size() * 2));
  std::vector<double> onsets;
  bool on = false;
  for (size_t i = 0; i < pcm.size(); ++i) {
    const bool loud = std::abs(pcm[i]) > 1000;
    if (loud && !on) onsets.push_back(static_cast<double>(i) / 8000);
    if (loud) on = true;
    // At 1000 Hz sampled at 8000 Hz, a cycle is 8 samples and passes through quiet samples near
    // zero. The onset flag is therefore cleared only at the end of a 16-sample group, and only
    // when the last three samples are all quiet. Without this, each zero crossing inside a beep
    // would count as a new onset.
    if (i % 16 == 15 && !loud && std::abs(pcm[i - 1]) < 1000 && std::abs(pcm[i - 2]) < 1000)
      on = false;
  }
  ASSERT_EQ(2u, onsets.size());
  // The samples count from the input's start, somewhere in the open.
  const double open = std::chrono::duration<double>(opened - now).count();
  for (size_t i = 0; i < 2; ++i) {
    // 0.002 s is 16 samples at 8000 Hz.
    EXPECT_GE(onsets[i], (i == 0 ? 0.3 : 0.7) - 0.002) << i;
    EXPECT_LE(onsets[i], (i == 0 ? 0.3 : 0.7) + open + 0.002) << i;
  }
}

TEST_F(TestInputsTest, InputsOfferingOneFormatRefuseTheOthers) {
  struct Case {
    int onlyRate, onlyChannels;
    dsound::PcmFormat asked;
    bool opens;
  };
  const Case cases[] = {{48000, 0, {44100, 2, 16}, false},
                        {48000, 0, {48000, 2, 16}, true},
                        {0, 1, {44100, 2, 16}, false},
                        {0, 1, {44100, 1, 16}, true}};
  for (const Case& c : cases) {
    dsound::TestTone tone;
    tone.onlySampleRate = c.onlyRate;
    tone.onlyChannels = c.onlyChannels;
    // Each case replaces the previous "Narrow" input, because inputs of the same name are
    // replaced.
    dsound::AddTestInput(L"Narrow", tone);
    std::string error;
    EXPECT_EQ(c.opens, dsound::OpenPcmInput(Named(L"Narrow"), c.asked, &error) != nullptr)
        << c.onlyRate << " " << c.onlyChannels;
    // An error message is set exactly when the open fails.
    EXPECT_EQ(c.opens, error.empty()) << error;
  }
}

}  // namespace
