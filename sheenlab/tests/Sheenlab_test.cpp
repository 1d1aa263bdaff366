/*
 * Exercises the qv_beauty interface end to end: opening with a window and the caller tag, refusing
 * bad arguments, pass-through, tone curves, smoothing, mode changes, the two-call delay of pixel
 * buffers, parameter clamping and logging, and the stderr fallback. It also covers probes, several
 * sessions on one thread or two, and driver limits forced through Mesa overrides. Every case works
 * in a fresh temporary folder, where the library writes sheenlab_log.txt. Results are read back
 * from the frames and from that log. Filter is the usual way to push a frame through, because with
 * pixel buffers a result arrives two calls after its input.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "Frames.h"
#include "Sheenlab.h"
#include "testsupport/OwnProcess.h"
#include "testsupport/Sandbox.h"

namespace {

using frames::Frame;

// An integer turned into a window handle; the tests never dereference it, and different values
// give different windows.
HWND Window(std::uintptr_t v = 0x1234) { return reinterpret_cast<HWND>(v); }

// Each case runs in its own process: set-up state and the log start empty.
class SheenlabTest : public testing::Test {
 protected:
  void SetUp() override {
    // The library's copy of the windows layer writes debugger output to stderr then.
    setenv("CVTB_DEBUG_OUTPUT", "1", 1);
    dir_ = testsupport::MakeTempDir("beauty");
    // The library writes its log into the working folder, so changing into the fresh folder gives
    // every case its own empty log.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  std::string LogFile() const { return testsupport::ReadFile(dir_ / "sheenlab_log.txt"); }
  static std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // Searching again from p + 1 counts overlapping matches too, so "aa" is found twice in "aaa".
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  }
  static QvBeautyHandle Open(std::uintptr_t window = 0x1234) {
    return qv_beauty_open(Window(window), SHEENLAB_CALLER_ID);
  }
  // With pixel buffers a frame comes back two calls later: pass it three times.
  static bool Filter(QvBeautyHandle h, Frame* f) {
    // Each pass overwrites the buffer with an earlier frame's result, so the input is restored
    // before every call. After the third call the buffer holds the first pass's output. The first
    // refused call stops the loop and leaves the frame as that pass left it.
    const Frame in = *f;
    for (int i = 0; i < 3; ++i) {
      *f = in;
      if (!qv_beauty_process(h, f->pixels.data(), f->Size(), f->width, f->height, 0)) return false;
    }
    return true;
  }

  std::filesystem::path dir_;
};

TEST_F(SheenlabTest, OpenWantsAWindowAndTheExactCallerTag) {
  const std::string tag = SHEENLAB_CALLER_ID;
  // The tag must be 19 characters long, so that index 10 exists and cutting it to 18 really
  // shortens it.
  ASSERT_EQ(tag.size(), 19u);
  std::string otherCase = tag;
  otherCase[0] = static_cast<char>(std::toupper(otherCase[0]));
  std::string oneOff = tag;
  oneOff[10] = static_cast<char>(oneOff[10] + 1);
  // A changed case, one changed character, one character too few, one too many, and an empty tag
  // are all refused.
  for (const std::string& wrong : {otherCase, oneOff, tag.substr(0, 18), tag + "x", std::string()})
    EXPECT_EQ(qv_beauty_open(Window(), wrong.c_str()), nullptr) << wrong;
  EXPECT_EQ(qv_beauty_open(Window(), nullptr), nullptr);
  EXPECT_EQ(qv_beauty_open(nullptr, tag.c_str()), nullptr);
  QvBeautyHandle h = qv_beauty_open(Window(), tag.c_str());
  EXPECT_NE(h, nullptr);
  qv_beauty_close(h);
  EXPECT_EQ(LogFile(), "") << "open does no GL work";
}

TEST_F(SheenlabTest, ProcessRefusesBadArgumentsAndLeavesTheBufferAlone) {
  QvBeautyHandle h = Open();
  qv_beauty_mode(h, 1);
  Frame f = frames::Flat(4, 4, 10, 20, 30);
  const Frame original = f;
  const struct {
    const char* what;
    QvBeautyHandle handle;
    int* data;
    int size;
    int width;
    int height;
  } cases[] = {
      {"null handle", nullptr, f.pixels.data(), f.Size(), 4, 4},
      {"null data", h, nullptr, f.Size(), 4, 4},
      {"size 0", h, f.pixels.data(), 0, 4, 4},
      {"negative size", h, f.pixels.data(), -64, 4, 4},
      {"buffer shorter than the frame", h, f.pixels.data(), f.Size(), 4, 5},
      {"size not covering one row", h, f.pixels.data(), 15, 4, 4},
      {"width 0", h, f.pixels.data(), f.Size(), 0, 4},
      {"negative height", h, f.pixels.data(), f.Size(), 4, -4},
      {"overflowing frame", h, f.pixels.data(), f.Size(), 65536, 65536},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(qv_beauty_process(c.handle, c.data, c.size, c.width, c.height, 0)) << c.what;
    // After each refusal the pixels must still be the untouched copy.
    EXPECT_EQ(f.pixels, original.pixels) << c.what;
  }
  // Null handles are ignored everywhere else.
  const double points[] = {0, 1, 1, 0};
  qv_beauty_mode(nullptr, 1);
  qv_beauty_set(nullptr, 0, 0.5f);
  qv_beauty_curve(nullptr, 4, points, 2);
  qv_beauty_close(nullptr);
  // None of the refusals above or null-handle calls may have spoiled the session's state.
  EXPECT_TRUE(Filter(h, &f)) << "the session still works";
  qv_beauty_close(h);
}

TEST_F(SheenlabTest, ModeZeroAndUnknownModesReturnTheFrameUnchanged) {
  QvBeautyHandle h = Open();
  for (int mode : {0, 7}) {
    qv_beauty_mode(h, mode);
    Frame f = frames::NoisySkin(12, 8, 20);
    const Frame original = f;
    ASSERT_TRUE(Filter(h, &f)) << mode;
    // Filter feeds the same frame three times, so whatever the delay, the frame that comes back is
    // this input, unchanged by either mode.
    EXPECT_EQ(f.pixels, original.pixels) << mode;
  }
  qv_beauty_close(h);
}

TEST_F(SheenlabTest, ToneCurveMapsKnownValues) {
  QvBeautyHandle h = Open();
  qv_beauty_mode(h, 1);
  Frame f = frames::Flat(8, 8, 128, 128, 128);
  ASSERT_TRUE(Filter(h, &f));
  // Byte 0 of a pixel is blue and byte 2 is red, as the comments below mark.
  EXPECT_NEAR(f.At(3, 3, 0), 128, 1) << "identity curve keeps a flat colour";
  EXPECT_NEAR(f.At(3, 3, 2), 128, 1);

  const double lifted[] = {0, 0, 0.5, 0.7, 1, 1};
  // Points come as x, y pairs, and the last argument counts pairs. Index 4 sets the curve for
  // every channel, and 0.5 → 0.7 lifts 128 to about 0.7 × 255 ≈ 178.
  qv_beauty_curve(h, 4, lifted, 3);
  const double invert[] = {0, 1, 1, 0};
  qv_beauty_curve(h, 0, invert, 2);  // red only
  f = frames::Flat(8, 8, 128, 128, 40);
  ASSERT_TRUE(Filter(h, &f));
  EXPECT_NEAR(f.At(5, 2, 0), 178, 2);       // blue
  EXPECT_NEAR(f.At(5, 2, 1), 178, 2);       // green
  // Under the red-only inversion, red comes out as 255 − 40 = 215, while alpha stays at 255.
  EXPECT_NEAR(f.At(5, 2, 2), 255 - 40, 2);  // red
  EXPECT_EQ(f.At(5, 2, 3), 255);
  qv_beauty_close(h);
}

TEST_F(SheenlabTest, SmoothingLowersSkinNoiseAndKeepsTheEdge) {
  QvBeautyHandle h = Open();
  qv_beauty_mode(h, 2);
  const int w = 48, hgt = 24;
  const Frame in = frames::NoisySkin(w, hgt, 14);
  Frame out = in;
  // The first pass builds the filters. A parameter set before any frame is dropped, as a later
  // case shows, so sharpness can only be turned off after this pass.
  ASSERT_TRUE(Filter(h, &out));
  // The default sharpening brings fine grain back; without it the smoothing shows alone.
  qv_beauty_set(h, 3, 0.0f);
  out = in;
  ASSERT_TRUE(Filter(h, &out));
  // The region starts 6 pixels right of the dark third and keeps a 4-pixel margin on every side,
  // so only flat skin is measured.
  const frames::Region skin{w / 3 + 6, 4, w - 4, hgt - 4};
  for (int c = 0; c < 3; ++c) {
    // Smoothing must cut each channel's variance to below a quarter of the input's.
    EXPECT_LT(frames::Variance(out, skin, c), 0.25 * frames::Variance(in, skin, c)) << c;
    EXPECT_GE(frames::Mean(out, skin, c), frames::Mean(in, skin, c))
        << "skin is lifted, not dimmed";
  }
  // The edge between the dark third and the skin stays a step, not a ramp.
  const int edge = w / 3;
  for (int y = 2; y < hgt - 2; ++y) {
    EXPECT_LT(out.At(edge - 1, y, 2), 90) << y;
    // With w = 48 the edge falls at column 16. Column 15 must stay dark (red under 90) and column
    // 16 bright (over 180), with no blurred ramp between them.
    EXPECT_GT(out.At(edge, y, 2), 180) << y;
  }
  qv_beauty_close(h);
}

TEST_F(SheenlabTest, PixelBuffersReturnTheFrameOfTwoCallsAgo) {
  QvBeautyHandle h = Open();
  qv_beauty_mode(h, 1);
  Frame a = frames::Flat(4, 4, 10, 10, 10);
  Frame b = frames::Flat(4, 4, 100, 100, 100);
  Frame c = frames::Flat(4, 4, 200, 200, 200);
  ASSERT_TRUE(qv_beauty_process(h, a.pixels.data(), a.Size(), 4, 4, 0));
  const double invert[] = {0, 1, 1, 0};
  qv_beauty_curve(h, 4, invert, 2);
  ASSERT_TRUE(qv_beauty_process(h, b.pixels.data(), b.Size(), 4, 4, 0));
  ASSERT_TRUE(qv_beauty_process(h, c.pixels.data(), c.Size(), 4, 4, 0));
  // Frame A comes back on the third call. The inversion, set only after A was handed in, still
  // shows in its result: 255 − 10 = 245.
  EXPECT_NEAR(c.At(1, 1, 0), 245, 2) << "frame A, inverted";
  qv_beauty_close(h);
}

TEST_F(SheenlabTest, FrameSizeChangesMidSession) {
  QvBeautyHandle h = Open();
  qv_beauty_mode(h, 1);
  const double invert[] = {0, 1, 1, 0};
  for (const auto& [w, hgt] : {std::pair{8, 8}, std::pair{16, 12}, std::pair{4, 2}}) {
    Frame f = frames::Flat(w, hgt, 50, 60, 70);
    ASSERT_TRUE(Filter(h, &f)) << w;
    qv_beauty_curve(h, 4, invert, 2);
    f = frames::Flat(w, hgt, 50, 60, 70);
    ASSERT_TRUE(Filter(h, &f)) << w;
    // Once the inversion is set, the first channel's 50 becomes 205 and the third channel's 70
    // becomes 185, at the far corner and the near one alike, for each frame size.
    EXPECT_NEAR(f.At(w - 1, hgt - 1, 0), 205, 2) << w;
    EXPECT_NEAR(f.At(0, 0, 2), 185, 2) << w;
    qv_beauty_curve(h, 4, nullptr, 0);
  }
  qv_beauty_close(h);
}

TEST_F(SheenlabTest, ModeChangesRebuildTheChain) {
  QvBeautyHandle h = Open();
  qv_beauty_mode(h, 3);
  Frame f = frames::NoisySkin(12, 6, 10);
  ASSERT_TRUE(Filter(h, &f));
  qv_beauty_mode(h, 1);
  const double invert[] = {0, 1, 1, 0};
  qv_beauty_curve(h, 4, invert, 2);
  f = frames::Flat(6, 6, 20, 20, 20);
  ASSERT_TRUE(Filter(h, &f));
  // The curve alone gives 255 − 20 = 235. Any smoothing or tint left over from mode 3 would move
  // this value.
  EXPECT_NEAR(f.At(2, 2, 1), 235, 2) << "the curve alone, nothing smoothed or tinted";
  // The mode changes with no frame after it, so close must cope with a chain still waiting to be
  // rebuilt.
  qv_beauty_mode(h, 3);  // closed before the next frame
  qv_beauty_close(h);
}

TEST_F(SheenlabTest, ParametersAreClampedLoggedAndOnlyTakenOnceFiltersExist) {
  QvBeautyHandle h = Open();
  QvBeautyHandle plain = Open(0x5678);
  qv_beauty_mode(h, 2);
  qv_beauty_mode(plain, 2);
  qv_beauty_set(h, 0, 0.0f);  // before the first frame: dropped
  Frame a = frames::NoisySkin(12, 6, 10);
  Frame b = a;
  ASSERT_TRUE(Filter(h, &a));
  ASSERT_TRUE(Filter(plain, &b));
  // Both sessions use the same window-free defaults, so identical output and no blendAlpha line
  // prove the early set was dropped.
  EXPECT_EQ(a.pixels, b.pixels);
  EXPECT_EQ(Count(LogFile(), "blendAlpha"), 0u);

  testing::internal::CaptureStderr();
  qv_beauty_set(h, 0, 1.5f);
  qv_beauty_set(h, 1, 12.0f);
  qv_beauty_set(h, 2, -3.0f);
  qv_beauty_set(h, 3, 0.25f);
  // Index 0 is clamped from 1.5 to 1.0, index 1 from 12 to 10 and index 2 from −3 to 0. Index 3
  // passes as given, and index 9 writes no line at all.
  qv_beauty_set(h, 9, 1.0f);
  const std::string expected =
      "debug: OpenGL blendAlpha 1.000000\n"
      "debug: OpenGL texelSpacing 10.000000\n"
      "debug: OpenGL distanceNormalization 0.000000\n"
      "debug: OpenGL sharpness 0.250000\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
  const std::string log = LogFile();
  // The same four lines also end the log file.
  EXPECT_EQ(log.substr(log.size() - expected.size()), expected);
  qv_beauty_close(plain);
  qv_beauty_close(h);
}

TEST_F(SheenlabTest, LinesReachTheDebuggerOutputWhenTheLogFileCannotBeWritten) {
  const auto gone = testsupport::MakeTempDir("gone");
  ASSERT_EQ(chdir(gone.c_str()), 0);
  // The working folder is removed, so the library cannot create its log there.
  std::filesystem::remove(gone);
  QvBeautyHandle h = Open();
  Frame f = frames::Flat(4, 4, 1, 2, 3);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(qv_beauty_process(h, f.pixels.data(), f.Size(), 4, 4, 0));
  qv_beauty_set(h, 3, 0.5f);
  const std::string out = testing::internal::GetCapturedStderr();
  // The first process call creates the context and logs it. With no file to write, the line must
  // still reach stderr.
  EXPECT_NE(out.find("info: OpenGL init context ok : "), std::string::npos);
  EXPECT_NE(out.find("debug: OpenGL sharpness 0.500000\n"), std::string::npos);
  qv_beauty_close(h);
}

// Another session's close or the probe on the same thread must not leave this session
// rendering without its context.
TEST_F(SheenlabTest, SessionKeepsWorkingAfterProbeAndAfterAnotherSessionCloses) {
  QvBeautyHandle h = Open();
  qv_beauty_mode(h, 1);
  Frame f = frames::Flat(4, 4, 30, 30, 30);
  ASSERT_TRUE(Filter(h, &f));
  const double invert[] = {0, 1, 1, 0};
  qv_beauty_curve(h, 4, invert, 2);

  // The probe runs on this thread with another window. The next frame shows h still renders under
  // its own inverted curve: 255 − 30 = 225.
  EXPECT_TRUE(qv_beauty_issupported(Window(0x2222)));
  f = frames::Flat(4, 4, 30, 30, 30);
  ASSERT_TRUE(Filter(h, &f));
  EXPECT_NEAR(f.At(0, 0, 0), 225, 2);

  QvBeautyHandle other = Open(0x3333);
  Frame g = frames::Flat(4, 4, 90, 90, 90);
  ASSERT_TRUE(Filter(other, &g));
  qv_beauty_close(other);
  f = frames::Flat(4, 4, 60, 60, 60);
  ASSERT_TRUE(Filter(h, &f));
  // After another session opened, filtered and closed on this thread, h still inverts: 255 − 60 =
  // 195.
  EXPECT_NEAR(f.At(3, 3, 2), 195, 2);
  qv_beauty_close(h);
}

TEST_F(SheenlabTest, TwoSessionsOnTwoThreads) {
  auto run = [](std::uintptr_t window, const double* curve, int start, Frame* last, bool* ok) {
    QvBeautyHandle h = Open(window);
    qv_beauty_mode(h, 1);
    *ok = true;
    for (int i = 0; i < 12; ++i) {
      Frame f = frames::Flat(16, 8, start, start, start);
      *ok = *ok && Filter(h, &f);
      // The curve is set after the first frame. The eleven frames after it, each pushed three
      // times, leave no result from before the curve in the last frame kept.
      if (i == 0) qv_beauty_curve(h, 4, curve, 2);
      *last = f;
    }
    qv_beauty_close(h);
  };
  const double invert[] = {0, 1, 1, 0};
  const double dark[] = {0, 0, 1, 0.5};
  Frame a, b;
  bool okA = false, okB = false;
  std::thread ta(run, 0x41, invert, 40, &a, &okA);
  std::thread tb(run, 0x42, dark, 200, &b, &okB);
  ta.join();
  tb.join();
  EXPECT_TRUE(okA);
  EXPECT_TRUE(okB);
  // Thread A inverts 40 to 215. Thread B's curve runs from (0, 0) to (1, 0.5), which halves 200 to
  // 100. Each thread therefore kept its own curve.
  EXPECT_NEAR(a.At(7, 4, 1), 215, 2);
  EXPECT_NEAR(b.At(7, 4, 1), 100, 2);
}

TEST_F(SheenlabTest, ProbeAnswersForAWindow) {
  EXPECT_FALSE(qv_beauty_issupported(nullptr));
  // With no window the probe fails and logs the GetDC error. With a window it succeeds.
  EXPECT_NE(LogFile().find("error: OpenGL Check GetDC failed!\n"), std::string::npos);
  EXPECT_TRUE(qv_beauty_issupported(Window()));
}

// Driver limits are forced per process through Mesa's overrides, before any GL is made: each of
// these tests runs in a process of its own.
class SheenlabDriverTest : public SheenlabTest {
 protected:
  // The override must be in place before the library creates any GL, since the driver reads it
  // then.
  void Force(const char* name, const char* value) { setenv(name, value, 1); }
};

TEST_F(SheenlabDriverTest, WithoutPixelBuffersEveryCallReturnsItsOwnFrame) {
  if (testsupport::RanInOwnProcess()) return;
  // Mesa drops to GL 2.0 without the extension unless the versions are held.
  Force("MESA_EXTENSION_OVERRIDE", "-GL_ARB_pixel_buffer_object");
  Force("MESA_GL_VERSION_OVERRIDE", "4.5COMPAT");
  Force("MESA_GLSL_VERSION_OVERRIDE", "450");
  QvBeautyHandle h = Open();
  qv_beauty_mode(h, 1);
  Frame f = frames::Gradient(8, 6);
  const Frame original = f;
  // A single call with no pixel buffers must already give back this frame, within 1 of each
  // channel of the gradient.
  ASSERT_TRUE(qv_beauty_process(h, f.pixels.data(), f.Size(), 8, 6, 0));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(f.At(x, y, c), original.At(x, y, c), 1) << x << "," << y << "," << c;
  // The extension line is logged exactly once, when the context is set up.
  EXPECT_EQ(Count(LogFile(), "debug: OpenGL extension : "), 1u);
  qv_beauty_close(h);
}

TEST_F(SheenlabDriverTest, WithoutShadersSetUpFailsOnceForTheWholeProcess) {
  if (testsupport::RanInOwnProcess()) return;
  Force("MESA_GL_VERSION_OVERRIDE", "1.5");
  EXPECT_FALSE(qv_beauty_issupported(Window()));
  // Version 1.5 has no shading language, so the probe refuses and logs the version it saw.
  EXPECT_NE(LogFile().find("debug: OpenGL not supported GLSL, version: 1.5"), std::string::npos);
  QvBeautyHandle a = Open(0x61);
  QvBeautyHandle b = Open(0x62);
  Frame f = frames::Flat(4, 4, 1, 2, 3);
  const Frame original = f;
  EXPECT_FALSE(qv_beauty_process(a, f.pixels.data(), f.Size(), 4, 4, 0));
  EXPECT_FALSE(qv_beauty_process(a, f.pixels.data(), f.Size(), 4, 4, 0));
  EXPECT_FALSE(qv_beauty_process(b, f.pixels.data(), f.Size(), 4, 4, 0));
  EXPECT_EQ(f.pixels, original.pixels);
  // Three failed calls over two sessions log the shader error only once, and the buffer stays
  // untouched.
  EXPECT_EQ(Count(LogFile(), "error: OpenGL not supported shader failed!\n"), 1u);
  qv_beauty_close(a);
  qv_beauty_close(b);
}

// A GL 2.0 driver: shaders run, but only GLSL 1.20, older than the library's shaders.
TEST_F(SheenlabDriverTest, ShadingLanguageOlderThanTheShadersIsRefused) {
  if (testsupport::RanInOwnProcess()) return;
  Force("MESA_EXTENSION_OVERRIDE", "-GL_ARB_pixel_buffer_object");
  // Without pixel buffers Mesa drops to GL 2.0, and with it to GLSL 1.20, which is older than the
  // library's shaders, so the probe refuses.
  EXPECT_FALSE(qv_beauty_issupported(Window()));
  QvBeautyHandle h = Open();
  Frame f = frames::Flat(4, 4, 1, 2, 3);
  EXPECT_FALSE(qv_beauty_process(h, f.pixels.data(), f.Size(), 4, 4, 0));
  EXPECT_NE(LogFile().find("error: OpenGL not supported shader failed!\n"), std::string::npos);
  qv_beauty_close(h);
}

}  // namespace
