/*
 * Routes debug output into a string for as long as a LogCapture lives, and gives each GL test a
 * fresh temp folder and context with pixel buffers switched off.
 */
#include "GLFixture.h"

#include <unistd.h>

#include "Receiver.h"
#include "testsupport/Sandbox.h"
#include "win32/Debug.h"

namespace e::testing_gl {

LogCapture::LogCapture() {
  win32::SetDebugOutputSink([this](std::string_view line) { text_.append(line); });
}

// Installing an empty sink ends the capture.
LogCapture::~LogCapture() { win32::SetDebugOutputSink({}); }

void GLTest::SetUp() {
  // The log file goes to the current folder.
  ASSERT_EQ(chdir(testsupport::MakeTempDir("gl").c_str()), 0);
  context_ = GPUImageContext::Create(reinterpret_cast<HWND>(0x77), 16, 16);
  ASSERT_NE(context_, nullptr);
  g_pboSupported = false;
}

void GLTest::TearDown() { delete context_; }

std::vector<std::uint8_t> GLTest::RunThrough(GPUImageFilter* filter,
                                             std::vector<std::uint8_t> pixels, int width,
                                             int height) {
  GPUImageReceiver receiver;
  GPUImageFinalFilter final;
  receiver.AddTarget(filter);
  filter->AddTarget(&final);
  // The copied pixels are uploaded and then overwritten by the final filter, so the result comes
  // back in the same vector.
  final.SetDestination(pixels.data());
  receiver.Upload(pixels.data(), width, height, GL_BGRA);
  filter->RemoveAllTargets();
  receiver.RemoveAllTargets();
  return pixels;
}

}  // namespace e::testing_gl
