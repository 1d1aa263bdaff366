#include <gtest/gtest.h>
// X11's macros (None, Bool) must come after gtest.
#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "BeautyFilters.h"
#include "GLFixture.h"
#include "Log.h"
#include "OpenGL.h"
#include "Receiver.h"
#include "testsupport/GlDrivers.h"
#include "testsupport/Sandbox.h"

#include <unistd.h>

namespace e {
namespace {

using testing_gl::GLTest;

// A target that keeps what it is handed.
struct RecordingInput : GPUImageInput {
  void SetInputSize(int w, int h, int) override {
    width = w;
    height = h;
  }
  void SetInputRotation(const GPUImageRotation&, int) override {}
  void SetInputFramebuffer(AutoPtr<GPUImageFramebuffer> framebuffer, int) override {
    ++framebufferCalls;
    // Holding the framebuffer keeps it out of the cache until the test resets it.
    held = framebuffer;
  }
  // Records which framebuffer was held when each frame was announced.
  void NewFrameReady(const Time&, int) override { rendered.push_back(held.Get()); }
  int NextAvailableTextureIndex() override { return 0; }
  bool IsEnabled() override { return true; }

  int width = -1;
  int height = -1;
  int framebufferCalls = 0;
  AutoPtr<GPUImageFramebuffer> held;
  std::vector<GPUImageFramebuffer*> rendered;
};

// Counts how often the pairing logic lets a render through.
struct CountingTwoInput : GPUImageTwoInputFilter {
  void Render(const GLfloat* v, const GLfloat* t) override {
    ++renders;
    GPUImageTwoInputFilter::Render(v, t);
  }
  int renders = 0;
};

struct CountingPassthrough : GPUImageFilter {
  void Render(const GLfloat* v, const GLfloat* t) override {
    ++renders;
    GPUImageFilter::Render(v, t);
  }
  int renders = 0;
};

std::vector<std::uint8_t> Pattern(int w, int h) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w * h * 4));
  // The fixed seed makes every run upload the same bytes; each byte is the top eight bits of the
  // next seed.
  std::uint32_t seed = 12345;
  for (auto& b : px) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return px;
}

TEST_F(GLTest, CachesHandBackWhatWasReleased) {
  GPUImageFramebufferCache* cache = context_->FramebufferCache();
  const GPUImageTextureOptions options;
  auto capture = std::make_unique<testing_gl::LogCapture>();
  GPUImageFramebuffer* first = nullptr;
  {
    // It goes back to the cache idle when released at the end of the block.
    AutoPtr<GPUImageFramebuffer> fb(cache->Fetch(8, 8, options, false));
    first = fb.Get();
  }
  AutoPtr<GPUImageFramebuffer> again(cache->Fetch(8, 8, options, false));
  // A last argument of true asks for a texture without a framebuffer, which the cache keeps apart
  // from the earlier object: it gets a distinct key and framebuffer name 0.
  AutoPtr<GPUImageFramebuffer> textureOnly(cache->Fetch(8, 8, options, true));
  const std::string log = capture->Text();
  capture.reset();
  EXPECT_EQ(again.Get(), first);
  EXPECT_NE(textureOnly.Get(), first);
  EXPECT_NE(textureOnly->Key(), first->Key());
  EXPECT_EQ(textureOnly->FramebufferName(), 0u);
  std::size_t misses = 0;
  for (std::size_t p = log.find("no hit"); p != std::string::npos; p = log.find("no hit", p + 1))
    ++misses;
  // There are two misses, the first 8x8 fetch and the texture-only one; the second 8x8 fetch was a
  // hit.
  EXPECT_EQ(misses, 2u) << log;

  // A new size misses; the old one waits idle.
  again.Reset();
  AutoPtr<GPUImageFramebuffer> bigger(cache->Fetch(16, 8, options, false));
  EXPECT_NE(bigger.Get(), first);
  // The 8x8 framebuffer just released is the one idle object.
  EXPECT_EQ(cache->IdleCount(), 1u);

  GPUImageBufferCache* buffers = context_->BufferCache();
  GPUImageBuffer* upload = nullptr;
  {
    AutoPtr<GPUImageBuffer> b(buffers->Fetch(256, kUploadBuffer));
    upload = b.Get();
  }
  AutoPtr<GPUImageBuffer> readBack(buffers->Fetch(256, kReadBackBuffer));
  // Upload and read-back buffers of the same size are not interchangeable.
  EXPECT_NE(readBack.Get(), upload);
  AutoPtr<GPUImageBuffer> uploadAgain(buffers->Fetch(256, kUploadBuffer));
  EXPECT_EQ(uploadAgain.Get(), upload);
}

TEST_F(GLTest, ObjectsStillHeldWhenTheContextGoesAreReportedAndFreedSafely) {
  AutoPtr<GPUImageFramebuffer> held(
      context_->FramebufferCache()->Fetch(4, 4, GPUImageTextureOptions{}, false));
  testing_gl::LogCapture capture;
  // Deleting the context while one framebuffer is still held logs the count of objects left.
  delete context_;
  context_ = nullptr;
  EXPECT_NE(capture.Text().find("error: GPUImageFramebufferCache memory leak!!! 1\n"),
            std::string::npos);
  held.Reset();  // its context is gone: no GL call, no crash
}

TEST_F(GLTest, GLErrorsAreLoggedWithOperationAndCall) {
  GLuint name = 0;
  // A negative count makes GL record GL_INVALID_VALUE.
  glGenBuffers(-1, &name);
  testing_gl::LogCapture capture;
  CheckGLError("glGenBuffers", "e::GPUImageBuffer::Create");
  CheckGLError("glGenBuffers", "e::GPUImageBuffer::Create");  // the queue is drained
  // There is one line, naming the caller and then the operation, followed by the error's name and
  // code.
  EXPECT_EQ(capture.Text(),
            "error: e::GPUImageBuffer::Create glGenBuffers : GL_INVALID_VALUE(0x501)\n");
}

TEST_F(GLTest, TargetsAreLinkedOnceAndDetachedWithZeroSize) {
  GPUImageFilter source;
  ASSERT_TRUE(source.Initialize());
  RecordingInput a, b;
  source.AddTarget(&a);
  // A second link of the same target is ignored: one framebuffer hand-over, two targets in all.
  source.AddTarget(&a);
  source.AddTarget(&b, 3);
  EXPECT_EQ(source.Targets().size(), 2u);
  EXPECT_EQ(a.framebufferCalls, 1);
  EXPECT_EQ(source.Targets()[1].index, 3);
  // Non-zero widths let the zero sizes sent by RemoveAllTargets show.
  a.width = b.width = 9;
  source.RemoveAllTargets();
  EXPECT_TRUE(source.Targets().empty());
  EXPECT_EQ(a.width, 0);
  EXPECT_EQ(a.height, 0);
  EXPECT_EQ(b.width, 0);
}

TEST_F(GLTest, OneRenderServesEveryTargetAndTheFramebufferReturnsAfterTheLast) {
  CountingPassthrough filter;
  ASSERT_TRUE(filter.Initialize());
  RecordingInput a, b;
  filter.AddTarget(&a);
  filter.AddTarget(&b);
  AutoPtr<GPUImageFramebuffer> input(
      context_->FramebufferCache()->Fetch(4, 4, GPUImageTextureOptions{}, true));
  filter.SetInputSize(4, 4, 0);
  filter.SetInputFramebuffer(input, 0);
  // The filter now holds the only reference to its input.
  input.Reset();
  filter.NewFrameReady(Time(), 0);
  EXPECT_EQ(filter.renders, 1);
  ASSERT_EQ(a.rendered.size(), 1u);
  ASSERT_EQ(b.rendered.size(), 1u);
  // Both targets were handed the same output framebuffer from a single render.
  EXPECT_EQ(a.rendered[0], b.rendered[0]);
  EXPECT_EQ(a.width, 4);
  const std::size_t idle = context_->FramebufferCache()->IdleCount();
  a.held.Reset();
  // The framebuffer goes idle only after its last holder lets go.
  EXPECT_EQ(context_->FramebufferCache()->IdleCount(), idle);
  b.held.Reset();
  EXPECT_EQ(context_->FramebufferCache()->IdleCount(), idle + 1);
  filter.RemoveAllTargets();
}

TEST_F(GLTest, TwoInputFilterTakesIndicesInLinkOrderAndRendersOncePerPair) {
  CountingTwoInput blend;
  ASSERT_TRUE(blend.Initialize());
  GPUImageFilter a, b;
  ASSERT_TRUE(a.Initialize());
  ASSERT_TRUE(b.Initialize());
  for (int round = 0; round < 2; ++round) {
    a.AddTarget(&blend);
    b.AddTarget(&blend);
    // The first link takes index 0, so the second gets 1.
    EXPECT_EQ(a.Targets()[0].index, 0) << round;
    EXPECT_EQ(b.Targets()[0].index, 1) << round;
    a.RemoveAllTargets();  // clears the first input: linking again gives the same indices
    // The filter ignores the zero size sent at index 1; only the first input's reset matters.
    b.RemoveAllTargets();
  }

  auto frame = [&](int index) {
    // Each frame gets a texture-only framebuffer, which the filter keeps after this local goes out
    // of scope.
    AutoPtr<GPUImageFramebuffer> fb(
        context_->FramebufferCache()->Fetch(4, 4, GPUImageTextureOptions{}, true));
    blend.SetInputSize(4, 4, index);
    blend.SetInputFramebuffer(fb, index);
    blend.NewFrameReady(Time(), index);
  };
  frame(0);
  // A repeated frame on the same input only replaces the stored one.
  frame(0);
  EXPECT_EQ(blend.renders, 0);
  frame(1);
  EXPECT_EQ(blend.renders, 1);
  frame(1);
  EXPECT_EQ(blend.renders, 1) << "a new pair needs a frame on each input";
  // Input 0 completes the pair started by the previous input-1 frame.
  frame(0);
  EXPECT_EQ(blend.renders, 2);
}

TEST_F(GLTest, TexelOffsetsFollowTheInputSize) {
  GPUImageBilateralFilter bilateral;
  ASSERT_TRUE(bilateral.Initialize());
  // No size yet: offsets stay finite.
  EXPECT_EQ(bilateral.HeightOffset(0), 0.0f);
  EXPECT_EQ(bilateral.WidthOffset(1), 0.0f);
  // At 640x480 with spacing 1, the first pass steps one row down and the second one column across.
  bilateral.SetInputSize(640, 480, 0);
  EXPECT_FLOAT_EQ(bilateral.WidthOffset(0), 0.0f);
  EXPECT_FLOAT_EQ(bilateral.HeightOffset(0), 1.0f / 480);
  EXPECT_FLOAT_EQ(bilateral.WidthOffset(1), 1.0f / 640);
  EXPECT_FLOAT_EQ(bilateral.HeightOffset(1), 0.0f);
  // A zero size leaves the last offsets in place.
  bilateral.SetInputSize(0, 0, 0);
  EXPECT_FLOAT_EQ(bilateral.HeightOffset(0), 1.0f / 480);

  // A spacing set before the first frame applies when the size arrives.
  GPUImageBilateralFilter spaced;
  ASSERT_TRUE(spaced.Initialize());
  spaced.SetTexelSpacing(2.0f);
  spaced.SetInputSize(320, 240, 0);
  EXPECT_FLOAT_EQ(spaced.HeightOffset(0), 2.0f / 240);
  EXPECT_FLOAT_EQ(spaced.WidthOffset(1), 2.0f / 320);
}

TEST_F(GLTest, NeutralSettingsLeaveFramesAsTheyAre) {
  const int w = 8, h = 6;
  const auto input = Pattern(w, h);

  GPUImageFilter passthrough;
  ASSERT_TRUE(passthrough.Initialize());
  // The check is byte-exact: any flip of rows or swap of channels would fail here.
  EXPECT_EQ(RunThrough(&passthrough, input, w, h), input) << "rows and byte order kept";

  GPUImageBilateralFilter bilateral;
  ASSERT_TRUE(bilateral.Initialize());
  // A blend of 0 keeps each pixel's own colour whatever the smoothing computes.
  bilateral.SetBlendAlpha(0.0f);
  EXPECT_EQ(RunThrough(&bilateral, input, w, h), input);

  // Sharpness 0: colours as they were, alpha from the row below in texture terms (the
  // previous row of the buffer; the first row clamps to itself).
  GPUImageSharpenFilter sharpen;
  ASSERT_TRUE(sharpen.Initialize());
  sharpen.SetSharpness(0.0f);
  const auto out = RunThrough(&sharpen, input, w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>((y * w + x) * 4);
      for (int c = 0; c < 3; ++c) EXPECT_EQ(out[i + c], input[i + c]) << x << "," << y;
      // The alpha comes from the row above in the buffer, or from row 0 itself: at y 3 it comes
      // from row 2.
      const std::size_t below = static_cast<std::size_t>(((y > 0 ? y - 1 : 0) * w + x) * 4);
      EXPECT_EQ(out[i + 3], input[below + 3]) << x << "," << y;
    }
  }
}

// The smoothing against its formula worked out on the CPU: nine taps down the columns, the
// result stored as bytes, then nine taps along the rows, edges clamped. The frame is skin-like
// (small noise on a slope) with a hard edge, so the distance weights span their whole range.
TEST_F(GLTest, BilateralComputesItsFormula) {
  const int w = 24, h = 16;
  std::vector<std::uint8_t> input(static_cast<std::size_t>(w * h * 4));
  std::uint32_t seed = 99;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        seed = seed * 1103515245u + 12345u;
        // The left half sits around 120 and the right half around 200, rising 2 per row and 10 per
        // channel; the seed's top four bits add noise of 0 to 15.
        const int base = (x < w / 2 ? 120 : 200) + 2 * y + 10 * c;
        input[static_cast<std::size_t>((y * w + x) * 4 + c)] =
            static_cast<std::uint8_t>(c == 3 ? 255 : base + static_cast<int>(seed >> 28));
      }
  struct Case {
    float distance, blend, spacing;
  };
  for (const Case& k : {Case{3.0f, 1.0f, 1.0f}, Case{8.0f, 0.6f, 2.0f}}) {
    // The weights sum to 1.0 and peak at the centre tap.
    const double weights[9] = {0.05, 0.09, 0.12, 0.15, 0.18, 0.15, 0.12, 0.09, 0.05};
    auto pass = [&](const std::vector<std::uint8_t>& from, int dx, int dy) {
      std::vector<std::uint8_t> to(from.size());
      auto at = [&](int x, int y, int c) {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return from[static_cast<std::size_t>((y * w + x) * 4 + c)] / 255.0;
      };
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          double sum[4] = {}, total = 0;
          for (int i = 0; i < 9; ++i) {
            // dx and dy set the direction; a step of 2 takes every other pixel.
            const int sx = x + (i - 4) * dx, sy = y + (i - 4) * dy;
            double d = 0;
            // Squared colour distance over all four channels, each scaled to 0..1.
            for (int c = 0; c < 4; ++c) d += std::pow(at(sx, sy, c) - at(x, y, c), 2);
            const double weight =
                weights[i] * (i == 4 ? 1.0 : 1.0 - std::min(std::sqrt(d) * k.distance, 1.0));
            total += weight;
            for (int c = 0; c < 4; ++c) sum[c] += at(sx, sy, c) * weight;
          }
          for (int c = 0; c < 4; ++c) {
            // The blend moves the pixel toward the weighted average: 1 takes the average whole,
            // and 0.6 moves 60% of the way.
            const double v = at(x, y, c) + (sum[c] / total - at(x, y, c)) * k.blend;
            to[static_cast<std::size_t>((y * w + x) * 4 + c)] =
                static_cast<std::uint8_t>(std::lround(v * 255));
          }
        }
      return to;
    };
    const int step = static_cast<int>(k.spacing);
    // Columns first, then rows, matching the filter's pass order.
    const auto expected = pass(pass(input, 0, step), step, 0);

    GPUImageBilateralFilter bilateral;
    ASSERT_TRUE(bilateral.Initialize());
    bilateral.SetDistanceNormalization(k.distance);
    bilateral.SetBlendAlpha(k.blend);
    bilateral.SetTexelSpacing(k.spacing);
    const auto out = RunThrough(&bilateral, input, w, h);
    ASSERT_EQ(out.size(), expected.size());
    int changed = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_NEAR(out[i], expected[i], 1) << "pixel " << i / 4 << " byte " << i % 4;
      changed += expected[i] != input[i];
    }
    // More bytes changed than there are pixels, so the smoothing did act.
    EXPECT_GT(changed, static_cast<int>(out.size() / 4)) << "the frame was smoothed";
  }
}

TEST_F(GLTest, SharpenLeavesFlatColourAlone) {
  const int w = 6, h = 4;
  std::vector<std::uint8_t> flat(static_cast<std::size_t>(w * h * 4));
  for (std::size_t i = 0; i < flat.size(); i += 4) {
    flat[i] = 90;
    flat[i + 1] = 140;
    flat[i + 2] = 200;
    flat[i + 3] = 255;
  }
  GPUImageSharpenFilter sharpen;
  ASSERT_TRUE(sharpen.Initialize());
  sharpen.SetSharpness(1.0f);
  const auto out = RunThrough(&sharpen, flat, w, h);
  // Equal neighbours leave nothing to sharpen, so each byte stays within 1.
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], flat[i], 1) << i;
}

// A plain X11 window stands for the caller's window; the session renders on its GLX context.
TEST(SessionOnX11Window, FiltersFramesThroughGlx) {
  // Needs an X server; the test is skipped otherwise.
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  ASSERT_EQ(chdir(testsupport::MakeTempDir("glx").c_str()), 0);
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  // Static so the lambda below can return it without capturing.
  static ::Window window = 0;
  window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 32, 32, 0, 0, 0);
  XSync(dpy, False);
  // Every window handle maps to this X window.
  glctx::SetNativeWindowLookup([](HWND) -> unsigned long { return window; });
  {
    OpenGL session(reinterpret_cast<HWND>(0x99));
    session.SetMode(1);
    std::vector<int> frame(8 * 8);
    for (int round = 0; round < 3; ++round) {  // pixel buffers: two frames behind
      // The frame is refilled each round because Process writes its result back into it. In memory
      // the int's bytes are 0x14, 0x28, 0x3C, 0xFF: blue, green, red, alpha.
      frame.assign(frame.size(), static_cast<int>(0xFF3C2814u));
      ASSERT_TRUE(session.Process(frame.data(), 8, 8));
      if (round == 0) {
        const double invert[] = {0, 1, 1, 0};
        // Inverts red, green and blue together from the second frame on.
        session.SetCurve(4, invert, 2);
      }
    }
    // The session made the X window current for GLX.
    EXPECT_EQ(glXGetCurrentDrawable(), window);
    testsupport::KeepGlDriversLoaded();
    const auto* px = reinterpret_cast<const std::uint8_t*>(frame.data());
    // The expected bytes are the inverted inputs, within 2.
    EXPECT_NEAR(px[0], 255 - 0x14, 2);
    EXPECT_NEAR(px[1], 255 - 0x28, 2);
    EXPECT_NEAR(px[2], 255 - 0x3C, 2);
  }
  // The lookup is cleared after the session is gone and before the window is destroyed.
  glctx::SetNativeWindowLookup(nullptr);
  XDestroyWindow(dpy, window);
  XCloseDisplay(dpy);
}

}  // namespace
}  // namespace e
