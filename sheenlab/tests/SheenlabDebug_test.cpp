/*
 * Runs one session for about 1.15 seconds in a temporary working folder, where the library writes
 * sheenlab_log.txt. It then checks that the debug build logged exactly one frame-rate line in that
 * span, with a positive figure no larger than the number of frames actually processed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "Frames.h"
#include "Sheenlab.h"
#include "testsupport/Sandbox.h"

namespace {

TEST(SheenlabDebugBuild, LogsTheFrameRateOncePerSecond) {
  const auto dir = testsupport::MakeTempDir("beautyd");
  ASSERT_EQ(chdir(dir.c_str()), 0);
  QvBeautyHandle h = qv_beauty_open(reinterpret_cast<HWND>(0x10), SHEENLAB_CALLER_ID);
  qv_beauty_mode(h, 1);
  frames::Frame f = frames::Flat(4, 4, 1, 2, 3);
  const auto start = std::chrono::steady_clock::now();
  int frames = 0;
  // 1150 ms passes the one-second mark once but not twice, so exactly one report is due.
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1150)) {
    ASSERT_TRUE(qv_beauty_process(h, f.pixels.data(), f.Size(), 4, 4, 0));
    ++frames;
  }
  qv_beauty_close(h);
  const std::string log = testsupport::ReadFile(dir / "sheenlab_log.txt");
  const auto at = log.find("debug: OpenGL sample process fps = ");
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find("debug: OpenGL sample process fps = ", at + 1), std::string::npos);
  int logged = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + at, "debug: OpenGL sample process fps = %d", &logged), 1);
  EXPECT_GT(logged, 0);
  EXPECT_LE(logged, frames);
}

}  // namespace
