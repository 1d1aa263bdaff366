// The compositor's lyric overlay.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "LyricOverlay.h"
#include "LyricParser.h"
#include "SharedFrameBlock.h"
#include "SourceFactory.h"
#include "VideoSource.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Wait.h"
#include "tonwell/LiveVideo.h"
#include "win32/Path.h"

namespace {

// Lines starting at the given times, each of two 500 ms words; the song lasts `total` ms.
std::wstring WriteLyric(const std::string& name, const std::vector<int>& starts, int total) {
  LyricParser doc;
  for (size_t i = 0; i < starts.size(); ++i) {
    doc.AddLine(L"唱一句歌");
    const int n = static_cast<int>(i);
    doc.SetLineInfo(n, starts[i], 1000);
    doc.CreateUnit(n, 0, 2, 0, 500, 0);
    doc.CreateUnit(n, 2, 2, 500, 500, 0);
  }
  doc.SetDuration(total);
  const auto path = testsupport::MakeTempDir("lyric") / name;
  EXPECT_TRUE(doc.SaveAs(win32::FromPath(path)));
  return win32::FromPath(path);
}

constexpr unsigned char kGrey = 90;

struct Grey : BaseSource {
  std::vector<unsigned char> f = std::vector<unsigned char>(kFrameBytes, kGrey);
  const unsigned char* GetFrame(int* len, std::int64_t* s, std::int64_t* e) override {
    *len = kFrameBytes;
    *s = *e = -1;
    return f.data();
  }
};

// The rows (counted from the picture's bottom) and columns the lyric changed; empty: none.
struct Box {
  int bottom = kFrameHeight, top = -1, left = kFrameWidth, right = -1;
  bool Empty() const { return top < 0; }
  bool operator==(const Box&) const = default;
};

Box Changed(const std::vector<unsigned char>& frame) {
  Box b;
  for (int row = 0; row < kFrameHeight; ++row)
    for (int x = 0; x < kFrameWidth; ++x) {
      const unsigned char* p = frame.data() + row * kFrameRowBytes + x * 3;
      if (p[0] == kGrey && p[1] == kGrey && p[2] == kGrey) continue;
      b = {std::min(b.bottom, row), std::max(b.top, row), std::min(b.left, x),
           std::max(b.right, x)};
    }
  return b;
}

// The writer thread passes too, possibly still with the state from before the last call:
// passes until the shared block shows a frame whose changed box `wanted` accepts (bounded),
// and returns that box, else the last one.
Box SharedBox(VideoSource& video, const sharedframe::Reader& reader,
              const std::function<bool(const Box&)>& wanted) {
  const auto deadline = std::chrono::steady_clock::now() + testsupport::kEventLimit;
  Box box;
  do {
    video.WriteData2ShareBuffer();
    const unsigned char* f = reader.Block() + sharedframe::kFrameOffset;
    box = Changed(std::vector<unsigned char>(f, f + sharedframe::kFrameSize));
    if (wanted(box)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < deadline);
  return box;
}

}  // namespace

TEST(LyricOverlay, GapsAreTheLongSilencesBetweenSungStretches) {
  struct Case {
    std::vector<int> starts;
    int total;
    std::vector<AccompanyTime> gaps;
  } const cases[] = {
      {{8000, 14000}, 15000, {{0, 8000}}},
      {{1000, 6999}, 20000, {{7999, 20000}}},  // 4999 ms apart: no gap between them
      {{3000, 9001}, 10001, {{4000, 9001}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    VideoSource video(nullptr);
    std::vector<AccompanyTime> gaps;
    int offset = -1;
    std::wstring path = WriteLyric("song" + std::to_string(n++) + ".zwl", c.starts, c.total);
    video.ShowLyric(path.data(), gaps, offset);
    EXPECT_EQ(gaps, c.gaps) << n;
    EXPECT_EQ(offset, 0);
    EXPECT_TRUE(video.IsLyricShown());
  }
}

TEST(LyricOverlay, AFailedLoadClearsAndHidesTheLastSong) {
  VideoSource video(nullptr);
  std::vector<AccompanyTime> gaps;
  int offset = 0;
  std::wstring good = WriteLyric("good.zwl", {0, 2000}, 4000);
  video.ShowLyric(good.data(), gaps, offset);
  video.LyricChange(1200);
  const auto drawn = video.LyricOverlayCopy();
  EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](unsigned char b) { return b != 0; }));
  video.HideLyric(true);
  EXPECT_FALSE(video.IsLyricShown());
  video.HideLyric(false);
  EXPECT_TRUE(video.IsLyricShown());

  std::wstring missing = L"/nonexistent/next.zwl";
  video.ShowLyric(missing.data(), gaps, offset);
  EXPECT_FALSE(video.IsLyricShown());
  const auto cleared = video.LyricOverlayCopy();
  EXPECT_TRUE(std::all_of(cleared.begin(), cleared.end(), [](unsigned char b) { return b == 0; }));
  video.LyricChange(1200);  // nothing of the old song is drawn again
  const auto after = video.LyricOverlayCopy();
  EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](unsigned char b) { return b == 0; }));
}

TEST(LyricOverlay, EachTickCopiesTheSamePictureAFreshOverlayWould) {
  // Title pages, the countdown, two rows of lines, then a seek back to the title: the rows the
  // last picture used and this one does not must come out empty.
  std::wstring song = WriteLyric("歌 曲 one.zwl", {9000, 10500, 12000, 20000}, 30000);
  LyricOverlay running;
  std::vector<AccompanyTime> gaps;
  int offset = 0;
  ASSERT_TRUE(running.Show(song.data(), gaps, offset));
  for (const unsigned long tick : {1000ul, 4000ul, 7500ul, 9700ul, 10900ul, 12400ul, 13500ul,
                                   21000ul, 29000ul, 1000ul, 9700ul}) {
    running.Change(tick);
    LyricOverlay fresh;
    ASSERT_TRUE(fresh.Show(song.data(), gaps, offset));
    fresh.Change(tick);
    const auto picture = fresh.Copy();
    EXPECT_TRUE(std::any_of(picture.begin(), picture.end(), [](std::uint8_t b) { return b != 0; }))
        << tick;
    EXPECT_TRUE(running.Copy() == picture) << tick;
  }
}

TEST(LyricOverlay, BlendKeepsEmptyPixelsAndClipsToTheFrame) {
  std::vector<std::uint8_t> frame(640 * 480 * 3, 100);
  // Overlay 2 x 2, top row first: empty, white; half-grey at 128 alpha, black opaque.
  const std::uint8_t overlay[] = {0, 0, 0, 0, 255, 255, 255, 255, 200, 200, 200, 128, 0, 0, 0, 255};
  LyricOverlay::Blend(frame.data(), overlay, 640, 480, 2, 2, 10, 5);
  auto at = [&](int row, int x) { return frame[static_cast<size_t>(row) * 1920 + 3 * x]; };
  EXPECT_EQ(at(6, 10), 100);  // the overlay's top row lands above its bottom row
  EXPECT_EQ(at(6, 11), 255);
  EXPECT_EQ(at(5, 10), static_cast<int>(200 * (128 / 255.0) + 100 * (127 / 255.0)));
  EXPECT_EQ(at(5, 11), 0);
  // Reaching past every edge: only the inside is touched.
  LyricOverlay::Blend(frame.data(), overlay, 640, 480, 2, 2, 639, 479);
  LyricOverlay::Blend(frame.data(), overlay, 640, 480, 2, 2, -1, -1);
  EXPECT_EQ(at(0, 0), 255);
  EXPECT_EQ(at(479, 639), static_cast<int>(200 * (128 / 255.0) + 100 * (127 / 255.0)));
}

TEST(LyricOverlay, BlendingTheRowsDrawnOnGivesTheFrameTheWholeOverlayGives) {
  // Before the first line only the upper row is drawn on; then both rows.
  std::wstring song = WriteLyric("two rows.zwl", {12000, 13500, 15000}, 18000);
  LyricOverlay overlay;
  std::vector<AccompanyTime> gaps;
  int offset = 0;
  ASSERT_TRUE(overlay.Show(song.data(), gaps, offset));
  overlay.Hide(false);
  for (const int y : {40, 10, 0, 400}) {
    for (const unsigned long tick : {1000ul, 8000ul, 12700ul, 14000ul}) {
      overlay.SetPosY(y);
      overlay.Change(tick);
      std::vector<std::uint8_t> rows(kFrameBytes, 77), whole(kFrameBytes, 77);
      overlay.BlendInto(rows.data(), kFrameWidth, kFrameHeight);
      LyricOverlay::Blend(whole.data(), overlay.Copy().data(), kFrameWidth, kFrameHeight,
                          LyricOverlay::kWidth, LyricOverlay::kHeight,
                          (kFrameWidth - LyricOverlay::kWidth) / 2, y);
      EXPECT_NE(whole, std::vector<std::uint8_t>(kFrameBytes, 77)) << y << " " << tick;
      EXPECT_TRUE(rows == whole) << y << " " << tick;
    }
  }
}

// What the live room, the virtual camera and the preview see: the lyric centred near the
// picture's bottom while shown, at the height asked for, gone while hidden.
TEST(LyricOverlay, TheComposedPictureCarriesTheLyricOnlyWhileShown) {
  tonwell::SetLiving(false);
  cvsource::SetSourceMaker([](videotype, CamEffectHolder*) { return new Grey; });
  {
    VideoSource video(nullptr);
    video.SetSourceType(kVideoPicture);
    sharedframe::Reader reader;
    ASSERT_TRUE(reader.Open());
    auto none = [](const Box& b) { return b.Empty(); };
    EXPECT_TRUE(SharedBox(video, reader, none).Empty());

    std::vector<AccompanyTime> gaps;
    int offset = 0;
    std::wstring song = WriteLyric("shown.zwl", {0, 2000}, 4000);
    video.ShowLyric(song.data(), gaps, offset);
    video.LyricChange(1200);
    const Box high = SharedBox(video, reader, [](const Box& b) { return !b.Empty(); });
    ASSERT_FALSE(high.Empty());
    EXPECT_GE(high.bottom, 40);  // the default height
    EXPECT_LT(high.top, 40 + LyricOverlay::kHeight);
    EXPECT_GE(high.left, 55);  // centred: (640 - 530) / 2
    EXPECT_LT(high.right, 55 + LyricOverlay::kWidth);

    video.SetLyricPosY(10);
    const Box low = SharedBox(video, reader, [&](const Box& b) { return b.bottom < high.bottom; });
    EXPECT_EQ(low, (Box{high.bottom - 30, high.top - 30, high.left, high.right}));

    video.HideLyric(true);
    EXPECT_TRUE(SharedBox(video, reader, none).Empty());
    video.HideLyric(false);
    EXPECT_EQ(SharedBox(video, reader, [](const Box& b) { return !b.Empty(); }), low);

    // Side by side with one window the pass keeps the last picture: no second blend over it.
    video.SwitchDiplayMode(true);
    video.WriteData2ShareBuffer();
    const unsigned char* block = reader.Block() + sharedframe::kFrameOffset;
    const std::vector<unsigned char> kept(block, block + sharedframe::kFrameSize);
    for (int i = 0; i < 3; ++i) video.WriteData2ShareBuffer();
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), block));
    video.SetVideoWinNum(1);

    // The next song shows nothing of the last one before its first position.
    std::wstring next = WriteLyric("next.zwl", {5000}, 9000);
    video.ShowLyric(next.data(), gaps, offset);
    EXPECT_TRUE(SharedBox(video, reader, none).Empty());
  }
  cvsource::SetSourceMaker({});
}
