#include "VertLyricLayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iostream>

#include "BackLayer.h"
#include "RenderFixture.h"
#include "testsupport/Sandbox.h"
#include "win32/Time.h"

namespace {

using namespace rendertest;
using velnor_ui::MusicRender;

constexpr int kW = 400, kH = 300;

// Lines of two words each: a one-millisecond first word that is sung at once (so the current
// line always shows played ink) and the rest.
std::vector<LineSpec> Lines(const std::vector<const wchar_t*>& texts, int first = 1000,
                            int each = 2000) {
  std::vector<LineSpec> lines;
  for (size_t i = 0; i < texts.size(); ++i)
    lines.push_back(
        {first + static_cast<int>(i) * each, each, {{0, 1, L"唱"}, {1, each - 1, texts[i]}}});
  return lines;
}

struct Vertical {
  explicit Vertical(const std::vector<LineSpec>& lines, int offset = 0)
      : render(MusicRender::kStyleVertLyric), canvas(kW, kH) {
    Configure(render, kW, kH, 18);
    render.SetFontPlayInfo({kUnplayed}, 18, {kPlayed}, 26);
    // The background fills with its colour; transparent keeps the list alone on the canvas.
    render.GetBackLayer()->SetBackColor(0);
    render.SetLyric(MakeLyric(lines, offset));
  }
  const SkBitmap& At(int tick) {
    canvas.clear(0);
    render.UpdatePlayTick(tick);
    render.DoPaint(&canvas);
    return canvas.GetBitmap();
  }
  velnor_ui::VertLyricLayer* layer() { return render.GetVertLyricLayer(); }
  MusicRender render;
  velnor_ui::DIBCanvas canvas;
};

// Horizontal bands of rows holding any ink: one per drawn line.
std::vector<std::pair<int, int>> Bands(const SkBitmap& b) {
  std::vector<std::pair<int, int>> bands;
  bool in = false;
  for (int y = 0; y < b.height(); ++y) {
    bool any = false;
    for (int x = 0; x < b.width() && !any; ++x) any = Is(b, x, y, Ink::Any);
    if (any && !in) bands.push_back({y, y});
    if (any) bands.back().second = y;
    in = any;
  }
  return bands;
}

bool SamePixels(const SkBitmap& a, const SkBitmap& b) {
  return std::memcmp(a.getPixels(), b.getPixels(), a.getSize()) == 0;
}

TEST(VertLyricLayerTest, CurrentLineSitsCentredAndMovesUpSmoothlyOnAChange) {
  Vertical v(Lines({L"一二三", L"四五六", L"七八九", L"十十十"}));
  // Settled: the played ink of line 1 is centred on the middle row.
  const Box settled = InkBox(v.At(3000 + 1000), Ink::Red);
  ASSERT_FALSE(settled.empty());
  EXPECT_NEAR((settled.top + settled.bottom) / 2.0, kH / 2.0, 8);
  // During the 600 ms after line 2 starts it rises from below the middle to the middle.
  int previous = kH;
  for (int d : {1, 150, 300, 450, 599}) {
    const Box ink = InkBox(v.At(5000 + d), Ink::Red);
    ASSERT_FALSE(ink.empty()) << d;
    const int centre = (ink.top + ink.bottom) / 2;
    EXPECT_LT(centre, previous) << d;
    previous = centre;
  }
  const Box after = InkBox(v.At(5600), Ink::Red);
  EXPECT_NEAR((after.top + after.bottom) / 2.0, kH / 2.0, 8);
}

TEST(VertLyricLayerTest, ANextLineBuiltAheadDrawsAsOneBuiltAtItsTurn) {
  const auto lines = Lines({L"一二三", L"四五六", L"七八九"});
  // Frames before the change build line 1 ahead; a fresh renderer builds it at its turn.
  Vertical ahead(lines);
  for (int tick = 1600; tick < 3000; tick += 40) ahead.At(tick);
  for (int tick : {3000, 3300, 3700}) {
    Vertical fresh(lines);
    EXPECT_TRUE(SamePixels(ahead.At(tick), fresh.At(tick))) << tick;
  }
}

TEST(VertLyricLayerTest, ChangesAfterTheNextLineWasBuiltShowAtItsTurn) {
  const auto lines = Lines({L"一二三", L"四五六", L"七八九"});
  struct Case {
    const char* what;
    std::function<void(Vertical&)> change;
  };
  const Case cases[] = {
      {"spacing", [](Vertical& v) { v.render.SetUpDownSpace(20); }},
      {"text", [](Vertical& v) { v.render.GetLyric()->lines[1].words[1].text = L"十十"; }},
      {"colours", [](Vertical& v) { v.render.SetFontPlayInfo({kPlayed}, 18, {kUnplayed}, 26); }},
  };
  for (const Case& c : cases) {
    Vertical ahead(lines);
    for (int tick = 1600; tick < 3000; tick += 40) ahead.At(tick);
    c.change(ahead);
    // The same list, drawn once while line 0 still moves into place (nothing built ahead).
    Vertical fresh(lines);
    fresh.At(1300);
    c.change(fresh);
    EXPECT_TRUE(SamePixels(ahead.At(3700), fresh.At(3700))) << c.what;
  }
}

TEST(VertLyricLayerTest, BeforeTheFirstLineAndPastTheEndTheTickIsClamped) {
  Vertical v(Lines({L"一二三", L"四五六"}));
  v.layer()->SetDragShown(true);
  // Before the first line, line 0 is the current one (lower than the middle, not yet grown).
  const Box early = InkBox(v.At(0), Ink::Blue);
  ASSERT_FALSE(early.empty());
  EXPECT_GE(early.top, kH / 2 - 20);
  // Past the end the picture is that of the lyric's last end (the marker's time included).
  SkBitmap end;
  v.At(v.render.GetLyric()->GetMaxTick()).copyTo(&end);
  EXPECT_TRUE(SamePixels(v.At(999999), end));
}

TEST(VertLyricLayerTest, OffsetPastTheEndClampsToTheStart) {
  // The maximum tick is negative here; every tick draws what tick 0 draws.
  Vertical v(Lines({L"一二三", L"四五六"}), 10000);
  v.layer()->SetDragShown(true);
  ASSERT_LT(v.render.GetLyric()->GetMaxTick(), 0);
  SkBitmap zero;
  v.At(0).copyTo(&zero);
  EXPECT_FALSE(InkBox(zero, Ink::Any).empty());
  EXPECT_TRUE(SamePixels(v.At(5000), zero));
}

TEST(VertLyricLayerTest, EmptyLinesDrawNothingAndBreakNothing) {
  // An instrumental break: a line whose only word has no text.
  std::vector<LineSpec> lines = Lines({L"一二三", L"四五六"});
  lines.insert(lines.begin() + 1, LineSpec{3000, 2000, {{0, 2000, L""}}});
  lines[2].start = 5000;
  Vertical v(lines);
  for (int tick : {3000, 3700, 4500}) {
    const SkBitmap& b = v.At(tick);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) ASSERT_FALSE(Is(b, x, y, Ink::Red)) << tick;
  }
  EXPECT_FALSE(InkBox(v.At(5700), Ink::Red).empty());
}

TEST(VertLyricLayerTest, CompactModeKeepsTwoLinesEachSideAndAlignmentMoves) {
  Vertical v(Lines({L"一", L"二", L"三", L"四", L"五", L"六", L"七", L"八", L"九"}));
  const int tick = 1000 + 4 * 2000 + 1000;  // line 4, settled
  const size_t full = Bands(v.At(tick)).size();
  EXPECT_GE(full, 6u);
  v.layer()->SetCompactMode(1);
  const size_t compact = Bands(v.At(tick)).size();
  EXPECT_LE(compact, 5u);
  EXPECT_GE(compact, 3u);
  EXPECT_LT(compact, full);

  v.layer()->SetCompactMode(0);
  const Box centred = InkBox(v.At(tick), Ink::Blue);
  EXPECT_GT(centred.left, kW / 3);
  v.layer()->SetAlign(0);
  const Box left = InkBox(v.At(tick), Ink::Blue);
  EXPECT_LT(left.left, 6);
}

TEST(VertLyricLayerTest, DragMarkerCrossesTheMiddle) {
  Vertical v(Lines({L"一二三"}));
  v.render.SetDrawDragLineColor(0xFF00FF00);
  v.layer()->SetDragShown(true);
  const SkBitmap& b = v.At(65000 > v.render.GetLyric()->GetMaxTick() ? 2500 : 65000);
  for (int x : {0, kW / 2, kW - 1}) EXPECT_EQ(b.getColor(x, kH / 2), 0xFF00FF00u) << x;
  // The time stands above the line at the left.
  bool text = false;
  for (int y = kH / 2 - 14; y < kH / 2 - 1; ++y)
    for (int x = 1; x < 30; ++x) text = text || SkColorGetG(b.getColor(x, y)) > 100;
  EXPECT_TRUE(text);
}

TEST(VertLyricLayerTest, SavesAPictureOfTheStyle) {
  Vertical v(Lines({L"第一行歌词", L"第二行 words", L"第三行", L"第四行很长很长的歌词", L"第五行",
                    L"第六行", L"第七行", L"第八行"}));
  v.render.SetFontPlayInfo({0xFFFFFFFF}, 18, {0xFFFFE000, 0xFFFF4000}, 26);
  v.render.GetBackLayer()->SetBackColor(0xFF000000);
  v.layer()->SetDragShown(true);
  v.At(7400);
  const auto path = testsupport::MakeTempDir("png") / "vertical-style1.png";
  ASSERT_TRUE(v.canvas.SaveBitmap(path.c_str()));
  std::cout << "style 1 picture: " << path.string() << std::endl;
}

// ---- background layer, on a clock the tests move

class BackLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::SetMonotonicClockForTest([this] { return nowMs * 1000000ull; });
    render.SetPos(8, 6);
  }
  void TearDown() override { win32::SetMonotonicClockForTest({}); }
  static SkBitmap* Picture(SkColor color, int w = 8, int h = 6) {
    auto* b = new SkBitmap();
    b->setConfig(SkBitmap::kARGB_8888_Config, w, h);
    b->allocPixels();
    b->eraseColor(color);
    return b;
  }
  SkColor CentreAt(std::uint64_t ms) {
    nowMs = ms;
    canvas.clear(0);
    render.DoPaint(&canvas);
    return canvas.GetBitmap().getColor(4, 3);
  }
  std::uint64_t nowMs = 1000000;
  MusicRender render{MusicRender::kStyleVertLyric};
  velnor_ui::BackLayer* back = render.GetBackLayer();
  velnor_ui::DIBCanvas canvas{8, 6};
};

TEST_F(BackLayerTest, ColourLogosOrBlackBeforeTheShowStarts) {
  EXPECT_EQ(CentreAt(nowMs), SK_ColorBLACK);  // the default background colour
  back->SetBackColor(0);
  EXPECT_EQ(CentreAt(nowMs), 0u);
  SkBitmap* logo = Picture(SK_ColorRED, 2, 2);
  back->SetCenterLogo(logo);
  EXPECT_EQ(CentreAt(nowMs), SK_ColorRED);
  EXPECT_EQ(canvas.GetBitmap().getColor(0, 0), 0u);
  back->SetCenterLogo(nullptr);
  delete logo;
  back->AddPicture(Picture(SK_ColorBLUE));
  EXPECT_EQ(CentreAt(nowMs), SK_ColorBLACK);  // pictures wait for the start on black
  render.Start();
  EXPECT_EQ(CentreAt(nowMs + 5000), 0u);  // started, show off: the (transparent) colour only
  back->SetSlideShowOn(true);
  EXPECT_EQ(CentreAt(nowMs + 5000), SK_ColorBLUE);
}

TEST_F(BackLayerTest, OnePictureWrapsToItselfAndEndsACycleEveryShow) {
  back->SetSlideShowOn(true);
  back->AddPicture(Picture(SK_ColorGREEN));
  int cycles = 0;
  back->SetCycleEnded([&](MusicRender* owner) {
    EXPECT_EQ(owner, &render);
    ++cycles;
  });
  const std::uint64_t start = nowMs;
  render.Start();
  EXPECT_EQ(cycles, 0);
  EXPECT_EQ(SkColorGetG(CentreAt(start + 500)), 127u);  // fading in over black
  EXPECT_EQ(CentreAt(start + 2000), SK_ColorGREEN);
  EXPECT_EQ(CentreAt(start + 31500), SK_ColorGREEN);  // no fade from itself to itself
  EXPECT_EQ(cycles, 1);
  CentreAt(start + 62100);
  EXPECT_EQ(cycles, 2);
}

TEST_F(BackLayerTest, CrossFadesLinearlyAndPauseFreezesTheClock) {
  back->SetSlideShowOn(true);
  back->AddPicture(Picture(SK_ColorRED));
  back->AddPicture(Picture(SK_ColorBLUE));
  const std::uint64_t start = nowMs;
  render.Start();
  CentreAt(start + 100);
  const int first = back->GetCurrentIndex();
  const auto channel = [](SkColor c, int index) {
    return index == 0 ? SkColorGetR(c) : SkColorGetB(c);
  };
  // 500 ms into the second picture it stands at alpha 127 over the first.
  const SkColor mid = CentreAt(start + 31000 + 500);
  EXPECT_EQ(back->GetPreviousIndex(), first);
  EXPECT_EQ(back->GetCurrentIndex(), 1 - first);
  EXPECT_EQ(channel(mid, 1 - first), 127u);
  EXPECT_GT(channel(mid, first), 0u);

  // Paused for 10 s: the same frame; resumed: it goes on where it stopped.
  render.Pause();
  const SkColor paused = CentreAt(start + 31000 + 10500);
  EXPECT_EQ(paused, mid);
  nowMs = start + 31000 + 10500;
  render.Resume();
  const SkColor resumed = CentreAt(start + 31000 + 10500 + 250);  // 750 ms into its show
  EXPECT_EQ(channel(resumed, 1 - first), 191u);
  EXPECT_EQ(back->GetCurrentIndex(), 1 - first);
}

TEST_F(BackLayerTest, CycleCallbackMayShrinkOrEmptyTheList) {
  back->SetSlideShowOn(true);
  for (SkColor c : {SK_ColorRED, SK_ColorGREEN, SK_ColorBLUE}) back->AddPicture(Picture(c));
  bool empty = false;
  back->SetCycleEnded([&](MusicRender*) {
    back->RemoveAllPictures();
    if (!empty) back->AddPicture(Picture(SK_ColorWHITE));
  });
  const std::uint64_t start = nowMs;
  render.Start();
  for (int period = 0; period < 4; ++period) CentreAt(start + period * 31000 + 2000);
  // The cycle ended once; both indexes point into the one picture left.
  EXPECT_EQ(back->GetPictureCount(), 1);
  EXPECT_EQ(back->GetCurrentIndex(), 0);
  EXPECT_LE(back->GetPreviousIndex(), 0);
  EXPECT_EQ(CentreAt(start + 4 * 31000 + 2000), SK_ColorWHITE);

  empty = true;
  for (int period = 5; period < 8; ++period) CentreAt(start + period * 31000 + 2000);
  EXPECT_EQ(back->GetPictureCount(), 0);
  EXPECT_EQ(CentreAt(start + 9 * 31000), SK_ColorBLACK);
}

TEST_F(BackLayerTest, EffectRectanglesPanAndZoomWithinTheirShow) {
  render.SetPos(640, 480);
  const struct {
    int effect, time;
    SkRect expected;
  } cases[] = {
      // Horizontal pan of a 320 x 240 picture: 640 + 2480 wide, left edge from -2480 to 0.
      {0, 0, SkRect::MakeXYWH(-2480, 0, 3120, 2340)},
      {0, 15500, SkRect::MakeXYWH(-1240, 0, 3120, 2340)},
      {0, 31000, SkRect::MakeXYWH(0, 0, 3120, 2340)},
      {1, 31000, SkRect::MakeXYWH(0, 0, 3120, 2340)},
      {2, 0, SkRect::MakeXYWH(0, 0, 640.0f * 2960 / 480, 2960)},
      {3, 31000, SkRect::MakeXYWH(0, 0, 640.0f * 2960 / 480, 2960)},
      // Zoom: covering scale 2, grown by d on each side (d x h / w vertically).
      {4, 0, SkRect::MakeXYWH(0, 0, 640, 480)},
      {4, 500, SkRect::MakeLTRB(-40, -30, 680, 510)},
      {5, 31000, SkRect::MakeXYWH(0, 0, 640, 480)},
      // The time wraps at the effect period instead of going negative.
      {0, 62000 + 15500, SkRect::MakeXYWH(-1240, 0, 3120, 2340)},
  };
  for (const auto& c : cases) {
    const SkRect r = back->EffectRect(c.effect, c.time, 320, 240);
    EXPECT_NEAR(r.fLeft, c.expected.fLeft, 0.01) << c.effect << "@" << c.time;
    EXPECT_NEAR(r.fTop, c.expected.fTop, 0.01) << c.effect << "@" << c.time;
    EXPECT_NEAR(r.width(), c.expected.width(), 0.01) << c.effect << "@" << c.time;
    EXPECT_NEAR(r.height(), c.expected.height(), 0.01) << c.effect << "@" << c.time;
  }
}

TEST_F(BackLayerTest, AnimatedShowAndListStayInsideTheCanvas) {
  const int w = 64, h = 48, guard = 4;
  render.SetPos(w, h);
  render.SetFontTypeface(kFace, SkTypeface::kNormal);
  render.SetFontPlayInfo({kUnplayed}, 12, {kPlayed}, 16);
  render.SetLyric(MakeLyric(Lines({L"很长很长很长很长的一行歌词", L"二", L"三"})));
  back->SetSlideShowOn(true);
  back->SetAnimate(true);
  back->AddPicture(Picture(SK_ColorRED, 40, 30));
  back->AddPicture(Picture(SK_ColorBLUE, 30, 40));
  std::vector<uint32_t> memory(static_cast<size_t>(w) * (h + 2 * guard), 0);
  SkBitmap view;
  view.setConfig(SkBitmap::kARGB_8888_Config, w, h);
  view.setPixels(memory.data() + w * guard);
  SkCanvas target(view);
  const std::uint64_t start = nowMs;
  render.Start();
  for (int step = 0; step < 40; ++step) {
    nowMs = start + static_cast<std::uint64_t>(step) * 3700;
    render.UpdatePlayTick(step * 300);
    render.DoPaint(&target);
  }
  for (int i = 0; i < w * guard; ++i) ASSERT_EQ(memory[static_cast<size_t>(i)], 0u);
  for (size_t i = static_cast<size_t>(w) * (h + guard); i < memory.size(); ++i)
    ASSERT_EQ(memory[i], 0u);
}

}  // namespace
