// The camera in another process than the picture: the video-source library publishes, a host
// program opens the camera by name and renders what it delivers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SourceFactory.h"
#include "VcamTestSupport.h"
#include "VideoSource.h"
#include "tonwell/LiveVideo.h"

using namespace vcamtest;

namespace {

class QuadrantSource : public BaseSource {
 public:
  QuadrantSource() : frame_(QuadrantFrame()) { type_ = kVideoPicture; }
  const unsigned char* GetFrame(int* len, std::int64_t* start, std::int64_t* stop) override {
    *len = static_cast<int>(frame_.size());
    *start = *stop = -1;
    return frame_.data();
  }

 private:
  std::vector<BYTE> frame_;
};

struct HostRun {
  std::string format;
  int width = 0, height = 0;
  std::vector<std::pair<long long, long long>> times;  // start, stop
  std::vector<size_t> lengths;
  std::vector<BYTE> last;
  double elapsedMs = 0;  // the host's whole run, as the test's clock saw it
};

// Runs the host over a fresh copy of the camera and collects what it printed.
HostRun RunHost(const std::string& format, int samples) {
  const auto dir = testsupport::MakeTempDir("host");
  const auto library = CameraFolder(dir / "camera");
  const auto out = dir / "last.bin";
  const std::string command = (testsupport::TestsDir() / "vcam_test_host").string() + " '" +
                              library.string() + "' " + format + " " + std::to_string(samples) +
                              " '" + out.string() + "'";
  HostRun run;
  const auto started = std::chrono::steady_clock::now();
  FILE* p = popen(command.c_str(), "r");
  EXPECT_NE(p, nullptr);
  if (p == nullptr) return run;
  char line[256];
  while (fgets(line, sizeof line, p) != nullptr) {
    char kind[16] = {};
    long long a = 0, b = 0;
    size_t length = 0;
    if (std::sscanf(line, "format %15s %d %d", kind, &run.width, &run.height) == 3) {
      run.format = kind;
    } else if (std::sscanf(line, "sample %lld %lld %zu", &a, &b, &length) == 3) {
      run.times.emplace_back(a, b);
      run.lengths.push_back(length);
    }
  }
  EXPECT_EQ(pclose(p), 0) << format;
  run.elapsedMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  const std::string bytes = testsupport::ReadFile(out);
  run.last.assign(bytes.begin(), bytes.end());
  return run;
}

// Each sample starts where the last one stopped; the stops follow the tick count at the pace
// of `periodMs` a sample, or slower on a busy machine, but never ahead of the time that passed.
void ExpectTimesFollowTheTick(const HostRun& run, double periodMs) {
  ASSERT_GE(run.times.size(), 2u);
  EXPECT_EQ(run.times.front().first, 0);
  for (size_t i = 1; i < run.times.size(); ++i) {
    EXPECT_EQ(run.times[i].first, run.times[i - 1].second) << i;
    EXPECT_GT(run.times[i].second, run.times[i].first) << i;
  }
  const double spanMs =
      static_cast<double>(run.times.back().second - run.times.front().second) / 10000.0;
  const double intervals = static_cast<double>(run.times.size() - 1);
  EXPECT_GE(spanMs, intervals * periodMs * 0.6);
  EXPECT_LE(spanMs, run.elapsedMs);
}

TEST(EndToEnd, AHostReceivesThePublishedPictureInTheFormatItSet) {
  tonwell::SetLiving(false);
  tonwell::SetFps(20);
  cvsource::SetSourceMaker([](videotype type, CamEffectHolder*) -> BaseSource* {
    return type == kVideoPicture ? new QuadrantSource : nullptr;
  });
  auto publisher = std::make_unique<VideoSource>(nullptr);
  publisher->SetSourceType(kVideoPicture);

  struct Case {
    const char* format;
    const char* subtype;
    int width, height;
  };
  const Case cases[] = {{"default", "rgb24", 640, 480},
                        {"i420:352:288", "i420", 352, 288},
                        {"rgb24:320:240", "rgb24", 320, 240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const HostRun run = RunHost(c.format, 10);
    EXPECT_EQ(run.format, c.subtype);
    EXPECT_EQ(run.width, c.width);
    EXPECT_EQ(run.height, c.height);
    ASSERT_EQ(run.times.size(), 10u);
    const bool i420 = std::string(c.subtype) == "i420";
    const auto size =
        static_cast<size_t>(i420 ? c.width * c.height * 3 / 2 : c.width * c.height * 3);
    for (size_t length : run.lengths) EXPECT_EQ(length, size);
    if (i420)
      EXPECT_TRUE(ShowsQuadrantsI420(run.last, c.width, c.height));
    else if (c.width == 640)
      EXPECT_EQ(run.last, QuadrantFrame());
    else
      EXPECT_TRUE(ShowsQuadrants(run.last, c.width, c.height, 0));
    ExpectTimesFollowTheTick(run, 50);
  }
  publisher.reset();
  cvsource::SetSourceMaker(nullptr);
}

TEST(EndToEnd, ACameraOpenedWhileNothingPublishesPacesItsSamples) {
  const HostRun run = RunHost("default", 6);
  ASSERT_EQ(run.times.size(), 6u);
  // About one frame period each (66 ms), not a busy loop.
  ExpectTimesFollowTheTick(run, 66);
  EXPECT_GE(run.times.back().second - run.times.front().second, 5 * 600000);
}

}  // namespace
