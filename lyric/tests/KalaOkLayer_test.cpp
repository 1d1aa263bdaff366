#include "KalaOkLayer.h"

#include <gtest/gtest.h>

#include <iostream>

#include "RenderFixture.h"
#include "testsupport/Sandbox.h"

namespace {

using namespace rendertest;
using velnor_ui::MusicRender;

// The layer's protected rules, on a layer of its own over the renderer under test.
class Layer : public velnor_ui::KalaOkLayer {
 public:
  using KalaOkLayer::CalcHintSep;
  using KalaOkLayer::CalcTipStrAndAlpha;
  using KalaOkLayer::IsNeedHintKala;
  using KalaOkLayer::IsSecondLine;
  using KalaOkLayer::KalaOkLayer;
};

constexpr int kW = 530;

struct Karaoke {
  explicit Karaoke(const std::vector<LineSpec>& lines, int w = kW, float size = 24)
      : render(MusicRender::kStyleKalaOk), canvas(w, render.GetKalaOkLayer()->GetFitHeight(size)) {
    Configure(render, w, canvas.GetHeight(), size);
    render.SetLyric(MakeLyric(lines));
  }
  const SkBitmap& At(int tick) {
    canvas.clear(0);
    render.UpdatePlayTick(tick);
    render.DoPaint(&canvas);
    return canvas.GetBitmap();
  }
  int H() const { return canvas.GetHeight(); }
  MusicRender render;
  velnor_ui::DIBCanvas canvas;
};

// Column runs of red ink inside rows [y0, y1): one per countdown dot.
int RedRuns(const SkBitmap& b, int y0, int y1) {
  int runs = 0;
  bool in = false;
  for (int x = 0; x < b.width(); ++x) {
    bool any = false;
    for (int y = y0; y < y1 && !any; ++y) any = Is(b, x, y, Ink::Red);
    if (any && !in) ++runs;
    in = any;
  }
  return runs;
}

TEST(KalaOkLayerTest, FitHeightAndTextSizeByRowCount) {
  MusicRender render(MusicRender::kStyleKalaOk);
  velnor_ui::KalaOkLayer* layer = render.GetKalaOkLayer();
  EXPECT_EQ(layer->GetFitHeight(24), 66);
  EXPECT_FLOAT_EQ(layer->CalcTextSize(66), 24);
  layer->SetSingleLine(true);
  EXPECT_EQ(layer->GetFitHeight(24), 30);
  EXPECT_FLOAT_EQ(layer->CalcTextSize(36), 24);
  EXPECT_EQ(layer->GetHintChar(), L'\u25CF');
  EXPECT_EQ(layer->GetHintSec(), 5);
  layer->SetHint(L'*', 3);
  EXPECT_EQ(layer->GetHintChar(), L'*');
  EXPECT_EQ(layer->GetHintSec(), 3);
  layer->SetHint(L'*', 0);
  EXPECT_EQ(layer->GetHintChar(), 0);
}

TEST(KalaOkLayerTest, CountdownNeedsAPauseAndCountsTheSecondsLeft) {
  MusicRender render(MusicRender::kStyleKalaOk);
  render.SetLyric(MakeLyric({{0, 2000, {{0, 2000, L"a"}}},
                             {2500, 1500, {{0, 1500, L"b"}}},
                             {20000, 2000, {{0, 2000, L"c"}}}}));
  Layer layer(&render);
  EXPECT_FALSE(layer.IsNeedHintKala(0));
  EXPECT_FALSE(layer.IsNeedHintKala(1));
  EXPECT_TRUE(layer.IsNeedHintKala(2));
  layer.SetHint(L'\u25CF', 0);
  EXPECT_FALSE(layer.IsNeedHintKala(2));  // no countdown text, no countdown

  // What is drawn: one dot per started second still to wait, at most five.
  Karaoke k({{0, 2000, {{0, 2000, L"啊"}}},
             {2500, 1500, {{0, 1500, L"哦"}}},
             {20000, 2000, {{0, 2000, L"歌"}}}});
  const int upper = k.H() / 2;
  const struct {
    int tick, dots;
  } cases[] = {{14000, 5}, {16500, 4}, {19200, 1}, {20000, 1}, {20001, 0}};
  for (const auto& c : cases) EXPECT_EQ(RedRuns(k.At(c.tick), 0, upper), c.dots) << c.tick;
}

TEST(KalaOkLayerTest, TitlePagesShowBeforeTheFirstLine) {
  MusicRender render(MusicRender::kStyleKalaOk);
  velnor_ui::Lyric* lyric = MakeLyric({{20000, 2000, {{0, 2000, L"c"}}}});
  render.SetLyric(lyric);
  Layer layer(&render);
  const struct {
    int tick;
    const wchar_t* text;  // null: no tip
  } cases[] = {{0, L"Song"},
               {2999, L"Song"},
               {3000, L"演唱：Singer"},
               {6000, L"歌词制作：Maker"},
               {8999, L"歌词制作：Maker"},
               {9000, nullptr},
               {14999, nullptr},
               {15000, nullptr}};
  for (const auto& c : cases) {
    std::wstring text;
    uint8_t alpha = 0;
    EXPECT_EQ(layer.CalcTipStrAndAlpha(text, alpha, c.tick), c.text != nullptr) << c.tick;
    EXPECT_EQ(text, c.text != nullptr ? c.text : L"") << c.tick;
    if (c.text == nullptr) {
      EXPECT_EQ(alpha, 255) << c.tick;
    }
  }
  lyric->ti.clear();
  std::wstring text;
  uint8_t alpha = 0;
  EXPECT_FALSE(layer.CalcTipStrAndAlpha(text, alpha, 100));
  // Without the countdown the pages may run up to the first line.
  layer.SetHintVisible(false);
  EXPECT_TRUE(layer.CalcTipStrAndAlpha(text, alpha, 7000));
  EXPECT_FALSE(layer.CalcTipStrAndAlpha(text, alpha, 20000));

  // Drawn in the upper row, centred.
  Karaoke k({{20000, 2000, {{0, 2000, L"歌"}}}});
  const Box tip = InkBox(k.At(500), Ink::Red, 0, k.H() / 2);
  ASSERT_FALSE(tip.empty());
  EXPECT_NEAR((tip.left + tip.right) / 2.0, kW / 2.0, 5);
}

TEST(KalaOkLayerTest, RowsAlternateFromTheLineAfterAPause) {
  MusicRender render(MusicRender::kStyleKalaOk);
  render.SetLyric(MakeLyric({{8000, 1000, {}},
                             {9000, 1000, {}},
                             {10000, 1000, {}},
                             {30000, 1000, {}},
                             {31000, 1000, {}}}));
  Layer layer(&render);
  const bool lower[] = {true, false, true, true, false};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(layer.IsSecondLine(i), lower[i]) << i;
  layer.SetSingleLine(true);
  EXPECT_FALSE(layer.IsSecondLine(0));
}

TEST(KalaOkLayerTest, PlayedShareMatchesWordTimingAndGlyphs) {
  Karaoke k(
      {{1000, 4000, {{0, 1000, L"国"}, {1500, 1000, L"家"}}}, {5000, 1000, {{0, 1000, L"一"}}}});
  // Between the words: the first glyph is all played, the second all unplayed.
  const SkBitmap& b = k.At(2200);
  const Box red = InkBox(b, Ink::Red), blue = InkBox(b, Ink::Blue, k.H() / 2, k.H());
  ASSERT_FALSE(red.empty());
  ASSERT_FALSE(blue.empty());
  EXPECT_LT(red.right, blue.left);
  EXPECT_LT(red.left, 6);  // the first line after the start sits at the left of the lower row
  EXPECT_GT(red.top, k.H() / 2);
  const float sep = k.render.GetLyricLineSep(k.render.GetLyric()->lines[0], 2200, true, nullptr);
  EXPECT_GT(sep, red.right);
  EXPECT_LE(sep, blue.left + 1);

  // Half way through the first word the split runs through its glyph.
  const SkBitmap& half = k.At(1500);
  const Box r2 = InkBox(half, Ink::Red), b2 = InkBox(half, Ink::Blue, k.H() / 2, k.H());
  ASSERT_FALSE(r2.empty());
  EXPECT_LT(b2.left, red.right);
  EXPECT_NEAR(r2.right, sep / 2, 3);
}

TEST(KalaOkLayerTest, TheOtherRowSwapsWhenTheNextLineStarts) {
  Karaoke k({{1000, 2000, {{0, 2000, L"第一"}}},
             {3000, 2000, {{0, 2000, L"第二"}}},
             {5000, 2000, {{0, 2000, L"第三"}}}});
  const int mid = k.H() / 2;
  // Line 0 is sung in the lower row (left); line 1 waits in the upper row.
  const SkBitmap& before = k.At(2999);
  const Box lowerBefore = InkBox(before, Ink::Any, mid, k.H());
  const Box upperBefore = InkBox(before, Ink::Blue, 0, mid);
  EXPECT_LT(lowerBefore.left, 6);
  EXPECT_LT(upperBefore.left, 6);
  // From line 1's start it is sung in the upper row and line 2 waits in the lower row, right.
  const SkBitmap& after = k.At(3000);
  const Box lowerAfter = InkBox(after, Ink::Blue, mid, k.H());
  ASSERT_FALSE(lowerAfter.empty());
  EXPECT_GT(lowerAfter.left, kW / 2);
  EXPECT_GT(lowerAfter.right, kW - 6);
  // The sung line remains shown played while the coming one has not started.
  Karaoke gap({{1000, 1000, {{0, 1000, L"第一"}}}, {3000, 1000, {{0, 1000, L"第二"}}}});
  const SkBitmap& g = gap.At(2500);
  EXPECT_FALSE(InkBox(g, Ink::Red, mid, gap.H()).empty());
  EXPECT_TRUE(InkBox(g, Ink::Blue, mid, gap.H()).empty());
}

TEST(KalaOkLayerTest, LongLinesScrollOnlyOnceTheSungPartNearsTheEdge) {
  std::wstring text(40, L'国');
  Karaoke k({{0, 40000, {{0, 40000, text.c_str()}}}}, 300);
  const SkBitmap& early = k.At(2000);
  EXPECT_LT(InkBox(early, Ink::Any).left, 6);  // not scrolled yet
  const SkBitmap& mid = k.At(20000);
  // Scrolled so that a quarter of the width lies ahead of the sung point.
  const Box red = InkBox(mid, Ink::Red);
  EXPECT_NEAR(red.right, 300 * 3 / 4, 6);
  EXPECT_FALSE(InkBox(mid, Ink::Blue).empty());
  const SkBitmap& end = k.At(39990);
  const Box all = InkBox(end, Ink::Any);
  EXPECT_GT(all.right, 300 - 6);  // its end is in view and goes no further
}

TEST(KalaOkLayerTest, OneRowShowsOnlyTheCurrentLineCentred) {
  MusicRender render(MusicRender::kStyleKalaOk);
  render.GetKalaOkLayer()->SetSingleLine(true);
  const int h = render.GetKalaOkLayer()->GetFitHeight(24);
  Configure(render, kW, h);
  render.SetLyric(
      MakeLyric({{20000, 2000, {{0, 2000, L"歌"}}}, {22000, 2000, {{0, 2000, L"词"}}}}));
  velnor_ui::DIBCanvas canvas(kW, h);
  for (int tick : {500, 17000, 21000}) {
    canvas.clear(0);
    render.UpdatePlayTick(tick);
    render.DoPaint(&canvas);
    const Box ink = InkBox(canvas.GetBitmap(), Ink::Any);
    ASSERT_FALSE(ink.empty()) << tick;
    EXPECT_NEAR((ink.left + ink.right) / 2.0, kW / 2.0, 4) << tick;  // one glyph, centred
    EXPECT_LT(ink.right - ink.left, 40) << tick;
  }
}

TEST(KalaOkLayerTest, NothingIsWrittenOutsideTheCanvas) {
  // The canvas sits inside a larger buffer whose guard rows must stay untouched.
  const int w = 120, h = 66, guard = 8;
  std::vector<uint32_t> memory(static_cast<size_t>(w) * (h + 2 * guard), 0);
  SkBitmap view;
  view.setConfig(SkBitmap::kARGB_8888_Config, w, h);
  view.setPixels(memory.data() + w * guard);
  SkCanvas canvas(view);
  MusicRender render(MusicRender::kStyleKalaOk);
  Configure(render, w, h);
  std::wstring wide(30, L'歌');
  render.SetLyric(MakeLyric({{0, 3000, {{0, 3000, wide.c_str()}}},
                             {3000, 3000, {{0, 3000, wide.c_str()}}},
                             {20000, 3000, {{0, 3000, L"x"}}}}));
  render.SetAlpha(200);
  for (int tick : {-5000, 0, 1500, 2999, 3000, 5000, 16000, 21000, 999999}) {
    render.UpdatePlayTick(tick);
    render.DoPaint(&canvas);
  }
  EXPECT_FALSE(InkBox(view, Ink::Any).empty());
  for (int i = 0; i < w * guard; ++i) ASSERT_EQ(memory[static_cast<size_t>(i)], 0u);
  for (size_t i = static_cast<size_t>(w) * (h + guard); i < memory.size(); ++i)
    ASSERT_EQ(memory[i], 0u);
}

TEST(KalaOkLayerTest, IsChangedComparesWithTheLastFrame) {
  Karaoke k({{20000, 2000, {{0, 2000, L"歌"}}}});
  k.At(500);
  auto* layer = k.render.GetKalaOkLayer();
  EXPECT_FALSE(layer->IsChanged(500));
  EXPECT_TRUE(layer->IsChanged(501));
  k.At(16500);
  EXPECT_FALSE(layer->IsChanged(16500));
  k.render.SetLyric(nullptr);
  EXPECT_TRUE(layer->IsChanged(16500));  // no line any more
}

TEST(KalaOkLayerTest, SavesAPictureOfTheStyle) {
  Karaoke k({{1000, 3000, {{0, 1000, L"你好"}, {1000, 1000, L"世界"}, {2000, 1000, L" karaoke"}}},
             {4000, 3000, {{0, 1500, L"第二行"}, {1500, 1500, L"歌词"}}}});
  k.render.SetFontPlayInfo({0xFFFFFFFF, 0xFF80C0FF}, 24, {0xFFFFE000, 0xFFFF4000}, 24);
  k.canvas.clear(0xFF303030);
  k.render.UpdatePlayTick(2500);
  k.render.DoPaint(&k.canvas);
  const auto path = testsupport::MakeTempDir("png") / "karaoke-style0.png";
  ASSERT_TRUE(k.canvas.SaveBitmap(path.c_str()));
  std::cout << "style 0 picture: " << path.string() << std::endl;
}

}  // namespace
