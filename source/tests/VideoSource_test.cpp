#include "VideoSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "CamEffectHolder.h"
#include "FakeSource.h"
#include "FrameHash.h"
#include "FrameScaler.h"
#include "SharedFrameBlock.h"
#include "testsupport/PageFaults.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Wait.h"
#include "tonwell/LiveVideo.h"
#include "tools/Tools.h"
#include "win32/Debug.h"
#include "win32/Gdi.h"
#include "win32/NamedObjects.h"
#include "win32/Path.h"
#include "win32/Sync.h"
#include "win32/Time.h"
#include "win32/Window.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct LiveFrame {
  std::vector<unsigned char> data;
  unsigned int length = 0;
  int width = 0;
  int height = 0;
  std::int64_t start = 0;
  std::int64_t stop = 0;
};

class Compositor : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Install();
    tonwell::SetFps(100);
    tonwell::SetLiving(true);
    tonwell::SetCaptureSize(640, 480);
    tonwell::SetVideoFrameSink([this](const unsigned char* data, unsigned int length, int w, int h,
                                      std::int64_t start, std::int64_t stop) {
      std::lock_guard<std::mutex> guard(lock_);
      last_.data.assign(data, data + length);
      last_.length = length;
      last_.width = w;
      last_.height = h;
      last_.start = start;
      last_.stop = stop;
      ++frames_;
      cv_.notify_all();
    });
    win32::SetDebugOutputSink([this](std::string_view text) {
      std::lock_guard<std::mutex> guard(lock_);
      debugText_.append(text);
    });
    logFile_ = testsupport::MakeTempDir("log") / "log.txt";
    ASSERT_TRUE(OpenLog(win32::FromPath(logFile_).c_str(), "cvtb", true));
  }
  void TearDown() override {
    fake::SourceGate().Open();     // a failed test leaves no writer of the next one stuck
    cvsource::SetSourceMaker({});  // the tests of real sources that follow make real ones
    tonwell::SetVideoFrameSink(nullptr);
    win32::SetDebugOutputSink(nullptr);
    CloseLog();
  }

  // The live frame of a pass that began after this call.
  LiveFrame NextFrame() {
    std::unique_lock<std::mutex> guard(lock_);
    const long wanted = frames_ + 2;
    EXPECT_TRUE(cv_.wait_for(guard, testsupport::kEventLimit, [&] { return frames_ >= wanted; }));
    return last_;
  }
  long FramesSoFar() {
    std::lock_guard<std::mutex> guard(lock_);
    return frames_;
  }
  // Looks for a line in the process log and the debugger output.
  bool WaitForLog(const std::string& text,
                  std::chrono::milliseconds limit = testsupport::kEventLimit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      std::string all = testsupport::ReadFile(logFile_);
      {
        std::lock_guard<std::mutex> guard(lock_);
        all += debugText_;
      }
      if (all.find(text) != std::string::npos) return true;
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
  }

  std::mutex lock_;
  std::condition_variable cv_;
  LiveFrame last_;
  long frames_ = 0;
  std::string debugText_;
  std::filesystem::path logFile_;
};

// A region of the composed frame in memory rows and pixel columns.
bool SameBytes(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int row,
               int x, int pixels) {
  const size_t at = static_cast<size_t>(row) * kFrameRowBytes + x * 3;
  return std::memcmp(a.data() + at, b.data() + at, pixels * 3) == 0;
}

bool AllBytes(const std::vector<unsigned char>& f, int row, int x, int pixels, unsigned char v) {
  const size_t at = static_cast<size_t>(row) * kFrameRowBytes + x * 3;
  for (int i = 0; i < pixels * 3; ++i)
    if (f[at + i] != v) return false;
  return true;
}

// The rows of a w x h inset inside its frame are `picture` scaled to that size.
bool InsetShows(const std::vector<unsigned char>& f, const std::vector<unsigned char>& picture,
                int w, int h) {
  std::vector<unsigned char> scaled(w * h * 3);
  FrameScaler scaler(ScalerPixels::kRgb24, ScalerPixels::kRgb24, ScalerFilter::kBilinear);
  if (!scaler.Scale(picture.data(), 640, 480, 1920, scaled.data(), w, h, w * 3)) return false;
  if (f.size() != static_cast<size_t>(kFrameBytes)) return false;
  for (int row = 4; row < h - 3; ++row) {
    const size_t at = static_cast<size_t>(row) * kFrameRowBytes + (kFrameWidth - w + 3) * 3;
    if (std::memcmp(f.data() + at, scaled.data() + row * w * 3 + 9, (w - 6) * 3) != 0) return false;
  }
  return true;
}

// An off-screen preview window of 320 x 240.
HWND PreviewWindow() {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"CvsPreviewTest";
    return RegisterClassW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowExW(0, L"CvsPreviewTest", L"", WS_POPUP, 0, 0, 320, 240, nullptr, nullptr,
                         nullptr, nullptr);
}

// The whole client area of a 640 x 480 preview, BGRA, top row first.
std::vector<BYTE> WindowPixels640(HWND window) {
  std::vector<BYTE> pixels;
  int w = 0, h = 0;
  if (!win32::ReadWindowPixels(window, pixels, w, h) || w != 640 || h != 480) pixels.clear();
  pixels.resize(640 * 480 * 4);
  return pixels;
}

std::vector<BYTE> WindowPixels(HWND window) {
  std::vector<BYTE> pixels;
  int w = 0, h = 0;
  EXPECT_TRUE(win32::ReadWindowPixels(window, pixels, w, h));
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  return pixels;
}

// Picture: the top half (the last rows in memory) red, the bottom half blue.
struct TwoColours : BaseSource {
  TwoColours() : frame(kFrameBytes) {
    type_ = kVideoPicture;
    for (int i = 0; i < kFrameWidth * kFrameHeight; ++i) {
      const bool top = i / kFrameWidth >= kFrameHeight / 2;
      frame[i * 3] = top ? 0 : 255;
      frame[i * 3 + 2] = top ? 255 : 0;
    }
  }
  const unsigned char* GetFrame(int* len, std::int64_t* start, std::int64_t* stop) override {
    *len = kFrameBytes;
    *start = *stop = -1;
    return frame.data();
  }
  std::vector<unsigned char> frame;
};

// True when the window shows the two-colour picture stretched across its whole client area:
// probes near the corners and on both sides of the middle line.
bool ShowsTwoColours(HWND window, int width, int height) {
  std::vector<BYTE> pixels;
  int w = 0, h = 0;
  if (!win32::ReadWindowPixels(window, pixels, w, h) || w != width || h != height) return false;
  const std::tuple<int, int, bool> probes[] = {
      {5, 5, true}, {w - 6, h / 2 - 5, true}, {5, h / 2 + 5, false}, {w - 6, h - 6, false}};
  for (const auto& [x, y, red] : probes) {
    const BYTE* p = pixels.data() + (y * w + x) * 4;  // BGRA, top row first
    if (p[2] != (red ? 255 : 0) || p[0] != (red ? 0 : 255)) return false;
  }
  return true;
}

bool WaitForTwoColours(HWND window, int width, int height) {
  return testsupport::WaitUntil([&] { return ShowsTwoColours(window, width, height); },
                                testsupport::kEventLimitMs, 20);
}

}  // namespace

// The UI thread makes the compositor at start, before its window shows: the composed frame, the
// window's frame copy and the lyric overlay's pictures are made by the writer when it first
// needs them, and the first pass still brings the picture.
TEST_F(Compositor, MakingItBringsInNoFrameOnTheCallersThread) {
  tonwell::SetLiving(false);
  const long before = testsupport::ThreadPagesBroughtIn();
  auto vs = std::make_unique<VideoSource>(nullptr);
  const long pages = testsupport::ThreadPagesBroughtIn() - before;
  if (testsupport::kPagesTellWhatWasTouched) {
    EXPECT_LT(pages, 64) << "one frame alone is " << kFrameBytes / 4096 << " pages";
  }
  vs->SetSourceType(kVideoPicture);
  sharedframe::Reader reader;
  ASSERT_TRUE(reader.Open());
  const auto picture = fake::FrameOf(kVideoPicture);
  EXPECT_TRUE(testsupport::WaitUntil(
      [&] { return std::memcmp(reader.Block() + 2, picture.data(), picture.size()) == 0; },
      testsupport::kEventLimitMs, 5));
}

TEST_F(Compositor, WindowsRolesAndSourceTypes) {
  VideoSource vs(nullptr);
  videotype main, second;
  vs.GetSourceType(main, second);
  EXPECT_EQ(main, kVideoNone);
  EXPECT_EQ(second, kVideoNone);

  vs.SetSourceType(kVideoDefault);
  EXPECT_EQ(vs.GetLastVideoType(kVideoDefault), kVideoNone);
  // A second window joins as an idle picture in the second role, side by side.
  vs.SetVideoWinNum(2);
  EXPECT_EQ(cvsource::CurrentDisplayMode(), cvsource::kLayoutLeftRight);
  vs.SetSourceType(kVideoCamera);  // no window shows a camera: the main window takes it
  vs.GetSourceType(main, second);
  EXPECT_EQ(main, kVideoCamera);
  EXPECT_EQ(second, kVideoDefault);
  EXPECT_EQ(vs.GetLastVideoType(kVideoCamera), kVideoDefault);
  EXPECT_EQ(vs.GetBeReplacedSourceType(kVideoNone), kVideoDefault);
  EXPECT_EQ(vs.GetBeReplacedSourceType(kVideoMedia), kVideoCamera);

  vs.SwitchSourceWin();
  vs.GetSourceType(main, second);
  EXPECT_EQ(main, kVideoDefault);
  EXPECT_EQ(second, kVideoCamera);
  // The camera now in the second role is still found for a new camera.
  EXPECT_EQ(vs.GetBeReplacedSourceType(kVideoCamera), kVideoCamera);

  // Nothing shows pictures: a transfer from pictures changes nothing.
  vs.SetSourceTrans(kVideoPicture, kVideoDefault);
  vs.GetSourceType(main, second);
  EXPECT_EQ(second, kVideoCamera);
  // A transfer keeps the window's last type.
  vs.SetSourceTrans(kVideoCamera, kVideoMedia);
  vs.GetSourceType(main, second);
  EXPECT_EQ(second, kVideoMedia);
  EXPECT_EQ(vs.GetLastVideoType(kVideoMedia), kVideoDefault);

  // Back to one window: the second-role window goes idle and inactive.
  vs.SetVideoWinNum(1);
  EXPECT_EQ(cvsource::CurrentDisplayMode(), cvsource::kLayoutSingle);
  vs.GetSourceType(main, second);
  EXPECT_EQ(main, kVideoDefault);
  EXPECT_EQ(second, kVideoNone);
  vs.SetVideoWinNum(3);  // ignored
  EXPECT_EQ(cvsource::CurrentDisplayMode(), cvsource::kLayoutSingle);
}

// The main window asks which sources its windows show while it starts, when the writer's
// first read of the idle picture may still be under way: the answer does not wait for a read.
TEST_F(Compositor, TheSourceTypesAreAnsweredWhileTheWriterReadsAFrame) {
  fake::SourceGate().Close();
  VideoSource vs(nullptr);
  vs.SetSourceType(kVideoPicture);
  ASSERT_TRUE(testsupport::WaitUntil([] { return fake::SourceGate().entered.load(); }));
  auto asked = std::async(std::launch::async, [&] {
    videotype main = kVideoNone, second = kVideoNone;
    vs.GetSourceType(main, second);
    return main;
  });
  const bool answered = asked.wait_for(testsupport::kEventLimit) == std::future_status::ready;
  fake::SourceGate().Open();
  ASSERT_TRUE(answered) << "the answer waited for the writer's read";
  EXPECT_EQ(asked.get(), kVideoPicture);
}

TEST_F(Compositor, SingleAndLeftRightLayouts) {
  VideoSource vs(nullptr);
  vs.SetSourceType(kVideoPicture);
  const auto picture = fake::FrameOf(kVideoPicture);
  EXPECT_EQ(NextFrame().data, picture);

  // Left-right with only one window active composes nothing: the last picture stays.
  vs.SwitchDiplayMode(true);
  EXPECT_EQ(NextFrame().data, picture);

  vs.SetVideoWinNum(2);  // second window: idle picture
  const auto idle = fake::FrameOf(kVideoDefault);
  const auto both = NextFrame().data;
  ASSERT_EQ(both.size(), static_cast<size_t>(kFrameBytes));
  for (int row = 0; row < kFrameHeight; row += 479) {
    const size_t at = static_cast<size_t>(row) * kFrameRowBytes;
    EXPECT_EQ(std::memcmp(both.data() + at, picture.data() + at + 480, 960), 0) << row;
    EXPECT_EQ(std::memcmp(both.data() + at + 960, idle.data() + at + 480, 960), 0) << row;
  }
  vs.SwitchSourceWin();
  const auto swapped = NextFrame().data;
  EXPECT_EQ(std::memcmp(swapped.data(), idle.data() + 480, 960), 0);
}

TEST_F(Compositor, BigSmallLayoutPutsTheFramedInsetBottomRight) {
  VideoSource vs(nullptr);
  vs.SetSourceType(kVideoPicture);
  vs.SetVideoWinNum(2);
  vs.SwitchDiplayMode(false);
  const auto main = fake::FrameOf(kVideoPicture);
  const auto second = fake::FrameOf(kVideoDefault);

  struct Case {
    int w, h;
    bool drawn;
  };
  for (const Case c : {Case{240, 180, true}, Case{100, 81, true}, Case{50, 6, true},
                       Case{800, 600, false}, Case{0, 180, false}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    vs.SetSmallSize(c.w, c.h);
    int w, h;
    vs.GetSmallSize(w, h);
    EXPECT_EQ(w, c.w);
    const auto f = NextFrame().data;
    ASSERT_EQ(f.size(), static_cast<size_t>(kFrameBytes));
    if (!c.drawn) {
      EXPECT_EQ(f, main);  // a size outside the picture draws no inset
      continue;
    }
    const int x = kFrameWidth - c.w;
    EXPECT_TRUE(InsetShows(f, second, c.w, c.h));
    for (int row = 0; row < kFrameHeight; ++row) {
      EXPECT_TRUE(SameBytes(f, main, row, 0, row < c.h ? x : kFrameWidth)) << row;
      if (row >= c.h) continue;
      if (row < 4 || row >= c.h - 3) {
        EXPECT_TRUE(AllBytes(f, row, x, c.w, 0xC1)) << row;
        continue;
      }
      EXPECT_TRUE(AllBytes(f, row, x, 3, 0xC0)) << row;
      EXPECT_TRUE(AllBytes(f, row, kFrameWidth - 3, 3, 0xC0)) << row;
    }
  }
}

TEST_F(Compositor, TheInsetFollowsTheSecondPictureAsItChanges) {
  // Every source shows its type's pattern shifted by a step the test moves on.
  struct Stepping : BaseSource {
    explicit Stepping(videotype type, const std::atomic<int>* step) : step_(step) { type_ = type; }
    const unsigned char* GetFrame(int* len, std::int64_t* start, std::int64_t* stop) override {
      frame_ = Pattern(type_, *step_);
      *len = kFrameBytes;
      *start = *stop = -1;
      return frame_.data();
    }
    static std::vector<unsigned char> Pattern(videotype type, int step) {
      return fake::FrameOf(static_cast<videotype>(type + step));
    }
    const std::atomic<int>* step_;
    std::vector<unsigned char> frame_;
  };
  static std::atomic<int> step{0};
  cvsource::SetSourceMaker(
      [](videotype type, CamEffectHolder*) -> BaseSource* { return new Stepping(type, &step); });
  VideoSource vs(nullptr);
  vs.SetSourceType(kVideoPicture);
  vs.SetVideoWinNum(2);  // the second window: idle picture
  vs.SwitchDiplayMode(false);
  EXPECT_TRUE(InsetShows(NextFrame().data, Stepping::Pattern(kVideoDefault, 0), 240, 180));
  step = 1;
  EXPECT_TRUE(InsetShows(NextFrame().data, Stepping::Pattern(kVideoDefault, 1), 240, 180));
  vs.SetSmallSize(160, 120);
  EXPECT_TRUE(InsetShows(NextFrame().data, Stepping::Pattern(kVideoDefault, 1), 160, 120));
  vs.SwitchSourceWin();  // the inset now shows the other window
  EXPECT_TRUE(InsetShows(NextFrame().data, Stepping::Pattern(kVideoPicture, 1), 160, 120));
  step = 0;
}

TEST_F(Compositor, CameraTimesWinThenMediaThenTheMainPicture) {
  VideoSource vs(nullptr);
  vs.SetVideoWinNum(2);  // first: empty main window, second: idle picture
  struct Case {
    videotype first, second, timesOf;
  };
  for (const Case c : {Case{kVideoMedia, kVideoCamera, kVideoCamera},
                       Case{kVideoPicture, kVideoMedia, kVideoMedia},
                       Case{kVideoPicture, kVideoDefault, kVideoPicture}}) {
    vs.SetSourceTrans(vs.GetBeReplacedSourceType(kVideoNone), c.second);
    vs.SetSourceType(c.first);  // the main window
    const LiveFrame f = NextFrame();
    EXPECT_EQ(f.start, fake::StartOf(c.timesOf)) << c.first << "/" << c.second;
    EXPECT_EQ(f.stop, fake::StartOf(c.timesOf) + 1);
  }
}

TEST_F(Compositor, LiveHandOffFollowsTheCaptureSize) {
  VideoSource vs(nullptr);
  vs.SetSourceType(kVideoPicture);
  struct Case {
    int w, h;
    int handedWidth, handedHeight;
    unsigned int length;
  };
  for (const Case c : {Case{320, 240, 320, 240, 320 * 240 * 3}, Case{0, 0, 0, 0, 0},
                       Case{-4, 100, 0, 0, 0}, Case{640, 480, 640, 480, kFrameBytes}}) {
    tonwell::SetCaptureSize(c.w, c.h);
    NextFrame();  // a pass may have read the old size
    const LiveFrame f = NextFrame();
    EXPECT_EQ(f.length, c.length) << c.w;
    EXPECT_EQ(f.data.size(), c.length);
    EXPECT_EQ(f.width, c.handedWidth);
    EXPECT_EQ(f.height, c.handedHeight);
  }
  // Not live: nothing is handed over.
  tonwell::SetLiving(false);
  std::this_thread::sleep_for(50ms);
  const long before = FramesSoFar();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(FramesSoFar(), before);
}

// A pass asked for from outside (a caller's WriteData2ShareBuffer) while the writer thread is
// in its own pass waits for it: two passes at once would compose into the frame the other is
// still handing on.
TEST_F(Compositor, OnePassAtATime) {
  std::mutex lock;
  std::condition_variable changed;
  int inside = 0, most = 0, entries = 0;
  bool released = false;
  tonwell::SetVideoFrameSink(
      [&](const unsigned char*, unsigned int, int, int, std::int64_t, std::int64_t) {
        std::unique_lock<std::mutex> hold(lock);
        most = std::max(most, ++inside);
        const bool first = ++entries == 1;
        changed.notify_all();
        // The first pass stays inside until the test lets it go.
        if (first) changed.wait(hold, [&] { return released; });
        --inside;
        changed.notify_all();
      });
  VideoSource vs(nullptr);
  vs.SetSourceType(kVideoPicture);
  {
    std::unique_lock<std::mutex> hold(lock);
    ASSERT_TRUE(changed.wait_for(hold, testsupport::kEventLimit, [&] { return entries >= 1; }));
  }
  std::thread caller([&] { vs.WriteData2ShareBuffer(); });
  {
    // Before the fix the caller's pass came in beside the first one at once; now it waits.
    std::unique_lock<std::mutex> hold(lock);
    changed.wait_for(hold, 1s, [&] { return inside >= 2; });
    released = true;
    changed.notify_all();
  }
  caller.join();
  std::lock_guard<std::mutex> hold(lock);
  EXPECT_EQ(most, 1);
  EXPECT_GE(entries, 2);
}

// Another process opens the block and its event, and sees the composed frames at the frame
// rate with the leading word 0.
TEST_F(Compositor, AReaderProcessSeesTheFramesAtTheFrameRate) {
  tonwell::SetLiving(false);
  tonwell::SetFps(20);
  const std::string reader = (testsupport::TestsDir() / "source_frame_reader").string();
  FILE* before = popen((reader + " open").c_str(), "r");
  char line[256] = {};
  ASSERT_NE(fgets(line, sizeof line, before), nullptr);
  pclose(before);
  EXPECT_STREQ(line, "absent\n");

  VideoSource vs(nullptr);
  vs.SetSourceType(kVideoPicture);
  const auto picture = fake::FrameOf(kVideoPicture);
  const std::string expected = FrameHash(picture.data(), picture.size());
  FILE* p = popen((reader + " frames 12 3000").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<long> times;
  int matching = 0;
  while (fgets(line, sizeof line, p) != nullptr) {
    long ms = 0;
    unsigned word = 1;
    char hash[64] = {};
    ASSERT_EQ(std::sscanf(line, "frame %ld %u %63s", &ms, &word, hash), 3) << line;
    times.push_back(ms);
    EXPECT_EQ(word, 0u);
    matching += expected == hash;
  }
  pclose(p);
  ASSERT_EQ(times.size(), 12u);
  // The first frames may predate the picture; the rest show it.
  EXPECT_GE(matching, 10);
  // Eleven periods of 50 ms, with room for a loaded machine.
  EXPECT_GE(times.back(), 400);
  EXPECT_LE(times.back(), 2000);
}

TEST_F(Compositor, PassesWithoutSourceStillSetTheEventAndKeepTheLastFrame) {
  tonwell::SetLiving(false);
  VideoSource vs(nullptr);
  vs.SetSourceType(kVideoPicture);
  sharedframe::Reader reader;
  ASSERT_TRUE(reader.Open());
  const auto picture = fake::FrameOf(kVideoPicture);
  const auto deadline = Clock::now() + testsupport::kEventLimit;
  while (std::memcmp(reader.Block() + 2, picture.data(), picture.size()) != 0 &&
         Clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  vs.SetSourceType(kVideoDesk);  // a window without source
  std::this_thread::sleep_for(50ms);
  for (int i = 0; i < 3; ++i) {
    reader.ResetFrameEvent();
    EXPECT_TRUE(reader.WaitFrame(testsupport::kEventLimitMs));
  }
  EXPECT_EQ(std::memcmp(reader.Block() + 2, picture.data(), picture.size()), 0);
}

// Without a block nothing composed leaves the pass: no live frame, no event. A pass that
// composed nothing still sets the event.
TEST_F(Compositor, AFailedBlockStopsEveryComposedPass) {
  HANDLE squatter = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16,
                                       sharedframe::MappingName().c_str());
  ASSERT_NE(squatter, nullptr);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, sharedframe::EventName().c_str());
  HWND window = PreviewWindow();
  VideoSource vs(window);
  // Passes that compose nothing still paint the old buffer and the guides: wait for them.
  const std::vector<BYTE> unpainted = WindowPixels(window);
  std::vector<BYTE> blank = unpainted;
  testsupport::WaitUntil([&] { return (blank = WindowPixels(window)) != unpainted; },
                         testsupport::kEventLimitMs, 10);
  vs.SetSourceType(kVideoPicture);
  std::this_thread::sleep_for(30ms);
  const long before = FramesSoFar();
  ResetEvent(event);
  EXPECT_EQ(WaitForSingleObject(event, 200), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(FramesSoFar(), before);
  EXPECT_EQ(WindowPixels(window), blank);  // no preview either

  vs.SetSourceType(kVideoDesk);
  EXPECT_EQ(WaitForSingleObject(event, testsupport::kEventLimitMs), WAIT_OBJECT_0);
  CloseHandle(event);
  CloseHandle(squatter);
}

TEST_F(Compositor, ThePreviewShowsThePictureUprightAcrossTheWindow) {
  cvsource::SetSourceMaker([](videotype, CamEffectHolder*) { return new TwoColours; });
  HWND window = PreviewWindow();
  VideoSource vs(window);
  EXPECT_EQ(vs.GetHwnd(), window);
  vs.SetSourceType(kVideoPicture);
  NextFrame();
  EXPECT_TRUE(WaitForTwoColours(window, 320, 240));
}

// The writer keeps its window DC for the preview's whole life; a resize gives the window a new
// surface, which the next frames must reach.
TEST_F(Compositor, AResizedPreviewShowsNewFramesInTheNewSize) {
  cvsource::SetSourceMaker([](videotype, CamEffectHolder*) { return new TwoColours; });
  HWND window = PreviewWindow();
  VideoSource vs(window);
  vs.SetSourceType(kVideoPicture);
  NextFrame();
  ASSERT_TRUE(WaitForTwoColours(window, 320, 240));
  for (const auto& [w, h] : {std::pair{480, 360}, std::pair{200, 150}}) {
    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER));
    EXPECT_TRUE(WaitForTwoColours(window, w, h)) << w << " x " << h;
  }
}

// The preview moves to another window (of another size) and back, while the writer paints.
TEST_F(Compositor, ThePreviewFollowsTheWindowItIsRenderedInto) {
  cvsource::SetSourceMaker([](videotype, CamEffectHolder*) { return new TwoColours; });
  HWND first = PreviewWindow();
  HWND second = PreviewWindow();
  ASSERT_TRUE(SetWindowPos(second, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER));
  VideoSource vs(first);
  vs.SetSourceType(kVideoPicture);
  NextFrame();
  ASSERT_TRUE(WaitForTwoColours(first, 320, 240));
  EXPECT_FALSE(ShowsTwoColours(second, 400, 300));
  vs.Render(second);
  EXPECT_EQ(vs.GetHwnd(), second);
  EXPECT_TRUE(WaitForTwoColours(second, 400, 300));
  vs.Render(nullptr);  // no window: the writer goes on without painting
  NextFrame();
  vs.Render(first);
  EXPECT_TRUE(WaitForTwoColours(first, 320, 240));
  DestroyWindow(second);
}

// A still subtitle at the top, drawn by the effect library into the composed frame, stays whole
// inside it; in the preview the recording mark shows beside it and leaves all of it showing.
TEST_F(Compositor, TheTopSubtitleStaysWholeAndClearOfThePreviewsRecordingMark) {
  struct Grey : BaseSource {
    std::vector<unsigned char> f = std::vector<unsigned char>(kFrameBytes, 60);
    const unsigned char* GetFrame(int* len, std::int64_t* start, std::int64_t* stop) override {
      *len = kFrameBytes;
      *start = *stop = -1;
      return f.data();
    }
  };
  cvsource::SetPrismadeMaker({});
  cvsource::SetSourceMaker([](videotype, CamEffectHolder*) { return new Grey; });
  HWND window = PreviewWindow();
  ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER));
  VideoSource vs(window);
  vs.SetSourceType(kVideoPicture);
  ASSERT_TRUE(vs.CreateSubTitle());
  wchar_t text[] = L"欢迎使用Corvane Tembra";
  vs.SetTitleText(text);
  vs.SetTitleTextPos(0);
  vs.SetTitleState(2);
  vs.StartSubTitle();
  vs.SetDrawRecordMark(true, true);

  // The subtitle in the composed frame (bottom row first): its rows and columns.
  const LiveFrame frame = NextFrame();
  ASSERT_EQ(frame.data.size(), static_cast<size_t>(kFrameBytes));
  auto subtitleAt = [&](int x, int y) {  // y from the top
    const unsigned char* p = frame.data.data() + (479 - y) * kFrameRowBytes + 3 * x;
    return p[0] != 60 || p[1] != 60 || p[2] != 60;
  };
  int top = 480, bottom = -1, left = 640, right = -1;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (subtitleAt(x, y)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
        right = std::max(right, x);
      }
  ASSERT_GE(bottom, 0) << "no subtitle";
  EXPECT_GT(top, 0);
  EXPECT_LT(bottom, 240) << "at the top";
  EXPECT_GT(left, 0);
  EXPECT_LT(right, 639);

  // The preview (1:1) shows the red mark and every subtitle pixel as composed; the guides'
  // white dashes aside. The preview may still show a frame from before the subtitle started.
  auto isRed = [](const BYTE* p) { return p[2] > 150 && p[1] < 80 && p[0] < 80; };
  int red = 0, covered = 0, checked = 0;
  testsupport::WaitUntil(
      [&] {
        const std::vector<BYTE> shown = WindowPixels640(window);
        red = covered = checked = 0;
        for (int y = 0; y < 60; ++y)
          for (int x = 0; x < 300; ++x) red += isRed(&shown[(y * 640 + x) * 4]);
        for (int y = top; y <= bottom; ++y)
          for (int x = left; x <= right; ++x) {
            if (!subtitleAt(x, y) || std::abs(x - 187) <= 2 || std::abs(x - 453) <= 2) continue;
            const unsigned char* want = frame.data.data() + (479 - y) * kFrameRowBytes + 3 * x;
            const BYTE* got = &shown[(y * 640 + x) * 4];
            ++checked;
            covered += got[0] != want[0] || got[1] != want[1] || got[2] != want[2];
          }
        return red > 50 && covered == 0;
      },
      testsupport::kEventLimitMs, 20);
  EXPECT_GT(red, 50) << "no recording mark";
  EXPECT_GT(checked, 500);
  EXPECT_EQ(covered, 0) << "subtitle pixels under the mark";
  DestroyWindow(window);
}

TEST(WriterPacing, SleepsWhatIsLeftOfThePeriod) {
  struct Case {
    std::int64_t elapsedUs;
    int fps;
    int sleepMs;
  };
  for (const Case c : {Case{10000, 25, 30}, Case{39501, 25, 0}, Case{39500, 25, 1},
                       Case{39999, 25, 0}, Case{40000, 25, -1}, Case{600000, 25, -1},
                       Case{0, 0, 1000}, Case{0, -3, 1000}, Case{250, 1000, 1}}) {
    EXPECT_EQ(cvsource::WriterSleepMs(c.elapsedUs, c.fps), c.sleepMs)
        << c.elapsedUs << " us at " << c.fps;
  }
}

TEST_F(Compositor, ASlowPassIsLoggedAndNotFollowedByASleep) {
  // Every clock reading is 600 ms after the last: each pass seems to take 600 ms.
  auto now = std::make_shared<std::atomic<std::uint64_t>>(0);
  win32::SetMonotonicClockForTest([now] { return now->fetch_add(600000000ull); });
  VideoSource vs(nullptr);
  EXPECT_TRUE(WaitForLog("cvsource_write_sm too slow.time used:600000"));
  EXPECT_TRUE(WaitForLog("cvtb warn vs write raw frame too slow.use time in microsecond:600000"));
  win32::SetMonotonicClockForTest(nullptr);
}

TEST_F(Compositor, AZeroFrameRateNeitherCrashesNorDelaysTheStop) {
  tonwell::SetFps(0);
  auto vs = std::make_unique<VideoSource>(nullptr);
  vs->SetSourceType(kVideoPicture);
  {
    std::unique_lock<std::mutex> guard(lock_);
    ASSERT_TRUE(cv_.wait_for(guard, testsupport::kEventLimit, [&] { return frames_ >= 1; }));
  }
  // The writer now pauses for a second: the stop cuts the pause short.
  const auto start = Clock::now();
  vs.reset();
  EXPECT_LT(Clock::now() - start, 900ms);
  EXPECT_TRUE(WaitForLog("~VideoSource deconstruct finish", 0ms));
}

// A writer stuck in a source is given up after the bound; what it can reach stays valid, so
// it finishes its pass safely when the source lets go, then frees it.
TEST_F(Compositor, AWriterStuckInASourceIsLeftBehindAfterTheBound) {
  const int sourcesBefore = fake::LiveSources();
  fake::SourceGate().Close();
  auto vs = std::make_unique<VideoSource>(nullptr);
  vs->SetSourceType(kVideoPicture);
  const auto deadline = Clock::now() + 3s;
  while (!fake::SourceGate().entered && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(fake::SourceGate().entered);
  const auto start = Clock::now();
  vs.reset();
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, 4900ms);
  EXPECT_LT(waited, 8s);
  EXPECT_TRUE(WaitForLog("close m_hWriteData wait thread", 0ms));
  EXPECT_TRUE(WaitForLog("timeout,kill it", 0ms));
  const long before = FramesSoFar();
  fake::SourceGate().Open();
  // The released pass still reaches the live room, then the writer ends and frees its windows.
  {
    std::unique_lock<std::mutex> guard(lock_);
    EXPECT_TRUE(cv_.wait_for(guard, 3s, [&] { return frames_ > before; }));
  }
  EXPECT_TRUE(WaitForLog("VideoSource writer left behind is freed"));
  EXPECT_EQ(fake::LiveSources(), sourcesBefore);
}
