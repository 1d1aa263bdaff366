// The media calls load their libraries on first use and pass every kind of argument through.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mathematics.h>
#include <libswscale/swscale.h>
#include <x264.h>
}

namespace {

bool Mapped(const std::string& library) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("/" + library) != std::string::npos) return true;
  return false;
}

TEST(LazyMedia, EachLibraryLoadsAtItsFirstCallAndTheCallsGetTheirArguments) {
  EXPECT_FALSE(Mapped("libswscale.so")) << "nothing loads before its first call";
  EXPECT_FALSE(Mapped("libx264.so"));
  EXPECT_FALSE(Mapped("libavformat.so"));

  // Structures passed in registers, a 64-bit result.
  EXPECT_EQ(av_rescale_q(3, AVRational{1, 1000}, AVRational{1, 90000}), 270);
  EXPECT_EQ(av_rescale_q(-7, AVRational{1, 1000}, AVRational{1, 90000}), -630) << "bound once";

  // Eight arguments and more, some on the stack.
  EXPECT_FALSE(Mapped("libswscale.so"));
  SwsContext* scaler = sws_getContext(640, 480, AV_PIX_FMT_BGR24, 320, 240, AV_PIX_FMT_YUV420P,
                                      SWS_BILINEAR, nullptr, nullptr, nullptr);
  ASSERT_NE(scaler, nullptr);
  EXPECT_TRUE(Mapped("libswscale.so"));
  sws_freeContext(scaler);

  EXPECT_NE(avcodec_find_encoder_by_name("aac"), nullptr);
  EXPECT_EQ(avcodec_find_encoder_by_name("no such encoder"), nullptr);

  x264_param_t param{};
  EXPECT_EQ(x264_param_default_preset(&param, "veryfast", "zerolatency"), 0);
  EXPECT_TRUE(Mapped("libx264.so"));
  EXPECT_EQ(param.i_sync_lookahead, 0) << "the tune reached the library";
  EXPECT_LT(x264_param_default_preset(&param, "no such preset", nullptr), 0);
}

}  // namespace
