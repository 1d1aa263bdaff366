/*
 * Exercises the lyric renderer MusicRender together with the render-side lyric model: copying
 * lines and lyrics without their caches, choosing the current line from a tick and an offset, the
 * sung width of a line, ownership of the lyric passed to SetLyric, which layers each render style
 * creates, the tip, frame-by-frame clearing, text bitmaps and which setters drop cached bitmaps. A
 * typical test sizes a Render with Configure, gives it a lyric from MakeLyric, moves the play tick
 * with UpdatePlayTick, paints with DoPaint onto a DIBCanvas and locates coloured ink with InkBox.
 * Render widens protected MusicRender members so the tests can call them directly.
 */
#include "MusicRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "BackLayer.h"
#include "CodePage.h"
#include "KalaOkLayer.h"
#include "LyricParser.h"
#include "RenderFixture.h"
#include "VertLyricLayer.h"
#include "ZwlCodec.h"
#include "testsupport/Sandbox.h"
#include "win32/Path.h"

namespace {

namespace fs = std::filesystem;
using namespace rendertest;
using velnor_ui::MusicRender;

// Reaches the renderer's services for the layers.
class Render : public MusicRender {
 public:
  // Defaults to the karaoke style, so a plain Render has a KalaOkLayer to draw lyrics and tips
  // with.
  explicit Render(RenderStyle style = kStyleKalaOk) : MusicRender(style) {}
  using MusicRender::CharWidthsToItemWidths;
  using MusicRender::ClearCache;
  using MusicRender::CreateSimpleTextCache;
  using MusicRender::InnerCreateSampleTextBitmap;
  using MusicRender::InnerCreateTextBitmap;
  using MusicRender::TextPaint;
};

TEST(RenderLyricTest, MaxTickTextAndCopiesWithoutCache) {
  // The lines end at 5000 and 8000, so endTime is 8000 and GetMaxTick takes the offset off it:
  // 8000 − 500 = 7500. GetText joins each line's words and ends every line with CRLF.
  velnor_ui::Lyric* lyric = MakeLyric(
      {{1000, 4000, {{0, 10, L"a"}, {10, 10, L"b"}}}, {6000, 2000, {{0, 10, L"c"}}}}, 500);
  EXPECT_EQ(lyric->GetMaxTick(), 7500);
  EXPECT_EQ(lyric->GetText(), L"ab\r\nc\r\n");

  velnor_ui::LyricLine& built = lyric->lines[0];
  // A filled cache on the source line shows that the copy starts with an empty cache while its
  // words and timing are copied.
  built.cache.text = L"ab";
  built.cache.unplayedBitmap.setConfig(SkBitmap::kARGB_8888_Config, 2, 2);
  built.cache.unplayedBitmap.allocPixels();
  const velnor_ui::LyricLine copy(built);
  EXPECT_TRUE(copy.cache.text.empty());
  EXPECT_TRUE(copy.cache.unplayedBitmap.empty());
  EXPECT_EQ(copy.words.size(), 2u);
  EXPECT_EQ(copy.start, 1000);

  // Assignment behaves like copying: the text the target had cached is cleared, neither kept nor
  // taken from the source.
  velnor_ui::LyricLine target = lyric->lines[1];
  target.cache.text = L"built";
  target = lyric->lines[1];
  EXPECT_TRUE(target.cache.text.empty());

  // Copying a whole Lyric copies its lines the same way, so their caches start empty, and it keeps
  // the offset.
  const velnor_ui::Lyric whole(*lyric);
  EXPECT_EQ(whole.lines.size(), 2u);
  EXPECT_TRUE(whole.lines[0].cache.text.empty());
  EXPECT_EQ(whole.offset, 500);
  delete lyric;
}

TEST(RenderLyricTest, WideToGbkConvertsAndMarksWhatItCannotHold) {
  // Characters GBK can hold become their multibyte codes, while a character outside the Basic
  // Multilingual Plane, stored as a surrogate pair, becomes one question mark rather than one per
  // half.
  EXPECT_EQ(velnor::WideToGBK(L""), "");
  EXPECT_EQ(velnor::WideToGBK(L"a歌"), "a\xB8\xE8");
  EXPECT_EQ(velnor::WideToGBK(L"x\U0001F600y"), "x?y");
}

TEST(MusicRenderTest, LineIndexFollowsLineEndsAndOffset) {
  Render render;
  EXPECT_EQ(render.GetLyricLineIndex(0), -1);
  render.SetLyric(MakeLyric({{1000, 2000, {}}, {5000, 2000, {}}}));
  const struct {
    int tick, offset, index;
  } cases[] = {{0, 0, 0},    {2999, 0, 0},   {3000, 0, 1},  {4000, 0, 1},
               {9000, 0, 1}, {2500, 500, 1}, {-99999, 0, 0}};
  for (const auto& c : cases) {
    // The offset is set for every case, so a previous case's offset never carries over.
    render.SetLyricOffset(c.offset);
    EXPECT_EQ(render.GetLyricLineIndex(c.tick), c.index) << c.tick << " " << c.offset;
  }
}

TEST(MusicRenderTest, ALineAtTheEndOfTheTimeScaleEndsThereAndIsNotSungBeforeItsTime) {
  const fs::path dir = testsupport::MakeTempDir();
  // Encodes the text as a ZWL container and writes it under a name with a CJK character and a
  // space. It then loads the file through LyricParser using the wide path and converts the result
  // with MakeRenderLyric, the same path a real file takes.
  const auto load = [&](const std::string& text) {
    const std::vector<char> container = ZwlEncode(text);
    testsupport::WriteFile(dir / "歌 词.zwl", std::string(container.begin(), container.end()));
    LyricParser parser;
    EXPECT_TRUE(parser.LoadZWLFile(win32::FromPath(dir / "歌 词.zwl")));
    return velnor_ui::MakeRenderLyric(parser);
  };
  Render render;
  // In time order, the last line starting at the largest time there is.
  render.SetLyric(
      load("[offset:-500]\n[1000,2000]<0,2000,0>第一句\n"
           "[2147483647,3000]<0,3000,0>最后一句\n"));
  const velnor_ui::Lyric* lyric = render.GetLyric();
  ASSERT_EQ(lyric->lines.size(), 2u);
  // End() is start plus duration, held at INT_MAX instead of overflowing, and endTime takes that
  // value.
  EXPECT_EQ(lyric->lines[1].End(), INT_MAX);
  EXPECT_EQ(lyric->endTime, INT_MAX);
  EXPECT_EQ(lyric->GetMaxTick(), INT_MAX) << "the offset does not wrap it either";
  for (const auto& [tick, index] : {std::pair{0, 0}, {3500, 1}, {INT_MAX - 10, 1}})
    EXPECT_EQ(render.GetLyricLineIndex(tick), index) << tick;
  // Out of time order: until it ends the line is current, not one sung before the next.
  render.SetLyric(load("[2147483647,3000]<0,3000,0>最后一句\n[5000,2000]<0,2000,0>第二句\n"));
  // The first line in the file is current at tick 0 and still at 9000, even though the second line
  // (5000 to 7000) has both started and ended by then.
  EXPECT_EQ(render.GetLyricLineIndex(0), 0);
  EXPECT_EQ(render.GetLyricLineIndex(9000), 0);
}

TEST(MusicRenderTest, SungWidthFollowsWordTiming) {
  Render render;
  // Unplayed text is 20 units and played text 30; the slant tested below scales with the size that
  // matches the played flag.
  render.SetFontPlayInfo({kUnplayed}, 20, {kPlayed}, 30);
  render.SetLyric(MakeLyric({{1000, 4000, {{0, 1000, L"x"}, {1500, 1000, L"y"}}}}));
  const velnor_ui::LyricLine& line = render.GetLyric()->lines[0];
  // There is one width per word. The first word is sung from 1000 to 2000 and the second from 2500
  // to 3500, each growing in proportion to time, so at 3000 the width is 100 + 40 × 0.5 = 120.
  const std::vector<float> widths{100, 40};
  const struct {
    int tick;
    float upright, italic;
  } cases[] = {
      {900, 0, 0},                       // before the line
      {1500, 50, 50},                    // half the first word
      {2200, 100, 100},                  // between the words
      {3000, 120, 120 + 1.5f * 30 / 2},  // half the last word: its slant counts too
      {9000, 140, 140 + 1.5f * 30},      // all sung
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(render.GetLyricLineSep(line, c.tick, true, &widths), c.upright) << c.tick;
  // With an italic face, the part of the last word sung so far adds 1.5 × size × its fraction: at
  // 3000 that is 1.5 × 30 × 0.5 = 22.5, while half of the first word adds nothing.
  render.SetFontTypeface(kFace, SkTypeface::kItalic);
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(render.GetLyricLineSep(line, c.tick, true, &widths), c.italic) << c.tick;
  // Unplayed widths use the unplayed size for the slant.
  EXPECT_FLOAT_EQ(render.GetLyricLineSep(line, 9000, false, &widths), 140 + 1.5f * 20);
}

TEST(MusicRenderTest, SetLyricOwnsAndRestartsButIgnoresTheSamePointer) {
  Render render;
  velnor_ui::Lyric* lyric = MakeLyric({{0, 1000, {{0, 1000, L"a"}}}});
  // The renderer takes ownership of the lyric it is given, and the test never deletes it.
  render.SetLyric(lyric);
  render.UpdatePlayTick(700);
  lyric->lines[0].cache.text = L"built";
  // Passing the pointer it already holds changes nothing: the play tick and the cached text both
  // survive.
  render.SetLyric(lyric);
  EXPECT_EQ(render.GetPlayTick(), 700);
  EXPECT_EQ(lyric->lines[0].cache.text, L"built");
  // SetLyricOffset writes straight into the lyric the renderer holds.
  render.SetLyricOffset(-300);
  EXPECT_EQ(lyric->offset, -300);
  render.SetLyric(MakeLyric({}));  // deletes the first one
  // A different lyric restarts playback at tick 0.
  EXPECT_EQ(render.GetPlayTick(), 0);
  render.SetLyric(nullptr);
  render.SetLyricOffset(5);  // nothing to change, no fault
  EXPECT_EQ(render.GetLyric(), nullptr);
}

TEST(MusicRenderTest, StyleDecidesTheLayers) {
  Render render(MusicRender::kStyleKalaOk);
  velnor_ui::KalaOkLayer* kala = render.GetKalaOkLayer();
  ASSERT_NE(kala, nullptr);
  EXPECT_EQ(render.GetVertLyricLayer(), nullptr);
  EXPECT_EQ(render.GetBackLayer(), nullptr);
  // Setting the style it already has keeps the existing layer object rather than building a new
  // one.
  render.SetRenderStyle(MusicRender::kStyleKalaOk);
  EXPECT_EQ(render.GetKalaOkLayer(), kala);  // kept
  // The vertical style pairs a VertLyricLayer with a BackLayer and drops the karaoke layer.
  render.SetRenderStyle(MusicRender::kStyleVertLyric);
  EXPECT_EQ(render.GetKalaOkLayer(), nullptr);
  EXPECT_NE(render.GetVertLyricLayer(), nullptr);
  EXPECT_NE(render.GetBackLayer(), nullptr);
  // A value outside the named styles leaves the renderer with no layers at all.
  render.SetRenderStyle(static_cast<MusicRender::RenderStyle>(7));
  EXPECT_EQ(render.GetVertLyricLayer(), nullptr);
  EXPECT_EQ(render.GetBackLayer(), nullptr);
  velnor_ui::DIBCanvas canvas(10, 10);
  render.DoPaint(&canvas);  // no layers: nothing drawn, no fault
}

TEST(MusicRenderTest, TipReplacesTheLyricCentredUntilCleared) {
  Render render;
  Configure(render, 300, 66);
  render.SetLyric(MakeLyric({{0, 5000, {{0, 5000, L"歌词歌词"}}}}));
  // This is midway through the only word, so without the tip some played red ink would show.
  render.UpdatePlayTick(2500);
  render.SetTip(L"提示");
  velnor_ui::DIBCanvas canvas(300, 66);
  render.DoPaint(&canvas);
  // The tip is in the unplayed colour, centred; no lyric ink anywhere else.
  const Box tip = InkBox(canvas.GetBitmap(), Ink::Blue);
  ASSERT_FALSE(tip.empty());
  // The tip is centred within a few pixels of the 300 × 66 canvas centre, (150, 33).
  EXPECT_NEAR((tip.left + tip.right) / 2.0, 150, 4);
  EXPECT_NEAR((tip.top + tip.bottom) / 2.0, 33, 5);
  EXPECT_TRUE(InkBox(canvas.GetBitmap(), Ink::Red).empty());
  EXPECT_TRUE(render.GetKalaOkLayer()->enabled);

  // A disabled main layer keeps both the lyric and the tip away.
  render.GetKalaOkLayer()->enabled = false;
  // The canvas is cleared before each paint, so every check sees that frame alone.
  canvas.clear(0);
  render.DoPaint(&canvas);
  EXPECT_TRUE(InkBox(canvas.GetBitmap(), Ink::Any).empty());
  render.GetKalaOkLayer()->enabled = true;

  // An empty tip means no tip, and the lyric is drawn again at the current tick.
  render.SetTip(L"");
  canvas.clear(0);
  render.DoPaint(&canvas);
  EXPECT_FALSE(InkBox(canvas.GetBitmap(), Ink::Red).empty());  // the sung part is back
}

TEST(MusicRenderTest, ClearingOnlyWhatAFrameDrewLeavesEveryNextFrameExact) {
  // A song as singers have them: title pages, a pause with its countdown, words with spaces, a
  // line too long for the canvas that scrolls while sung, and a tip over the lyric for a while.
  const std::wstring longLine = std::wstring(30, L'唱') + L" 一首 很长 很长的 歌";
  const std::vector<LineSpec> song = {
      {12000, 3000, {{0, 1500, L"我们 一起"}, {1500, 1500, L"唱这首歌"}}},
      {15200, 2800, {{0, 1400, L"la la"}, {1400, 1400, L" 啦啦啦"}}},
      {24000, 9000, {{0, 4500, longLine.c_str()}, {4500, 4500, L"完"}}},
      {33500, 2000, {{0, 2000, L"再见 了"}}},
  };
  // The cases are karaoke at full and partial opacity plus the vertical style; partial alpha makes
  // clearing undo blended pixels, not only opaque ones.
  struct Case {
    MusicRender::RenderStyle style;
    uint8_t alpha;
  } cases[] = {{MusicRender::kStyleKalaOk, 255},
               {MusicRender::kStyleKalaOk, 150},
               {MusicRender::kStyleVertLyric, 255}};
  for (const Case& c : cases) {
    // The two renderers get identical settings and ticks, and only their canvases are handled
    // differently: one is cleared by ClearDrawn alone, the other wiped completely before each
    // frame.
    Render reused(c.style), fresh(c.style);
    velnor_ui::DIBCanvas kept(530, 108), clean(530, 108);
    for (Render* r : {&reused, &fresh}) {
      Configure(*r, 530, 108);
      r->SetLyric(MakeLyric(song));
      r->SetAlpha(c.alpha);
    }
    // There are 100 frames 370 ms apart, covering the time before the first line at 12000, the gap
    // between 18000 and 24000, the long scrolling line and the time after the end at 35500.
    for (int tick = 0; tick < 37000; tick += 370) {
      // The tip is on from the frame at 16280 to the one at 19980, so the frames include both its
      // arrival and its removal over a sung line.
      const bool tip = tick > 16000 && tick < 20000;
      for (Render* r : {&reused, &fresh}) {
        r->SetTip(tip ? L"暂停 一下" : L"");
        r->UpdatePlayTick(tick);
      }
      kept.ClearDrawn();  // undoes the last frame only
      reused.DoPaint(&kept);
      clean.clear(0);
      fresh.DoPaint(&clean);
      // At 4 bytes a pixel, the two canvases must match byte for byte, alpha included.
      ASSERT_EQ(std::memcmp(kept.GetDataBit(), clean.GetDataBit(), 530 * 108 * 4), 0)
          << "style " << c.style << ", alpha " << int{c.alpha} << ", tick " << tick;
    }
    // Cleared, nothing is left over.
    kept.ClearDrawn();
    // After the last frame, ClearDrawn alone must bring the canvas back to all zero.
    const auto* bytes = static_cast<const uint8_t*>(kept.GetDataBit());
    EXPECT_TRUE(std::all_of(bytes, bytes + 530 * 108 * 4, [](uint8_t b) { return b == 0; }));
  }
}

TEST(MusicRenderTest, TipHonoursTheRendererAlpha) {
  Render render;
  Configure(render, 200, 60);
  render.SetTip(L"Tip");
  // The tip is drawn with the renderer's alpha, so its most opaque pixel must stay at or below 100
  // (101 allows one step of rounding) and still exceed 80.
  render.SetAlpha(100);
  velnor_ui::DIBCanvas canvas(200, 60);
  render.DoPaint(&canvas);
  unsigned most = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x) most = std::max(most, *canvas.GetBitmap().getAddr32(x, y) >> 24);
  EXPECT_GT(most, 80u);
  EXPECT_LE(most, 101u);
}

TEST(MusicRenderTest, TextBitmapsAreFlatOrGradientAndGlowWidensTheFirstWord) {
  Render render;
  render.SetFontTypeface(kFace, SkTypeface::kNormal);
  const SkPaint paint = render.TextPaint(30);
  SkBitmap flat, gradient, plain;
  std::vector<float> glowWidths, plainWidths;
  // The same two characters are drawn three ways: flat red, a red-to-blue gradient, and through
  // InnerCreateSampleTextBitmap without glow.
  render.InnerCreateTextBitmap(&flat, paint, {kPlayed}, L"国国", glowWidths, 0, 2, nullptr);
  render.InnerCreateTextBitmap(&gradient, paint, {SK_ColorRED, SK_ColorBLUE}, L"国国", glowWidths,
                               0, 2, nullptr);
  render.InnerCreateSampleTextBitmap(&plain, paint, {SK_ColorRED}, L"国国", plainWidths, 3, 0,
                                     nullptr);
  ASSERT_FALSE(flat.empty());
  // Glow margins: two pixels on every side; the plain bitmap has three padding rows instead.
  EXPECT_EQ(flat.width(), plain.width() + 4);
  // The glow bitmap's height is the plain height less the plain padding plus two glow rows above
  // and two below: for plain height h it is h − 6 + 4.
  EXPECT_EQ(flat.height(), plain.height() - 6 + 4);
  // Only the first word's width takes the left glow margin, and later words keep their plain
  // widths.
  EXPECT_FLOAT_EQ(glowWidths[0], plainWidths[0] + 2);
  EXPECT_FLOAT_EQ(glowWidths[1], plainWidths[1]);
  // The top three rows and the last row of the plain bitmap hold no ink at all.
  for (int y : {0, 1, 2, plain.height() - 1})
    for (int x = 0; x < plain.width(); ++x) ASSERT_EQ(*plain.getAddr32(x, y), 0u);

  const Box f = InkBox(flat, Ink::Red);
  const Box top = InkBox(gradient, Ink::Red);
  const Box bottom = InkBox(gradient, Ink::Blue);
  ASSERT_FALSE(f.empty());
  ASSERT_FALSE(top.empty());
  ASSERT_FALSE(bottom.empty());
  EXPECT_LT(top.top, bottom.top);  // red at the top, blue at the bottom
  EXPECT_LT(top.bottom, bottom.bottom);
  EXPECT_TRUE(InkBox(flat, Ink::Blue).empty());
  // In the gradient, red covers only the upper part of the glyphs, so the flat red ink is more
  // than half as tall again as the gradient's red.
  EXPECT_GT(f.bottom - f.top, (top.bottom - top.top) * 3 / 2);
}

TEST(MusicRenderTest, ItemWidthsSumTheCharactersOfEachWord) {
  Render render;
  // The empty word in the middle shows that a word with no letters takes no character widths.
  velnor_ui::Lyric* lyric = MakeLyric({{0, 0, {{0, 0, L"ab"}, {0, 0, L""}, {0, 0, L"cde"}}}});
  std::vector<float> items;
  render.CharWidthsToItemWidths(items, {1, 2, 3, 4, 5, 6}, lyric->lines[0]);
  // Widths are used in order: 1 + 2 = 3 for ab, 0 for the empty word and 3 + 4 + 5 = 12 for cde;
  // the sixth width is left over.
  EXPECT_EQ(items, (std::vector<float>{3, 0, 12}));
  render.CharWidthsToItemWidths(items, {1, 2}, lyric->lines[0]);  // fewer widths than letters
  // Missing widths count as 0, so ab still gets 3 and cde gets nothing. The vector is overwritten
  // each call, not appended to.
  EXPECT_EQ(items, (std::vector<float>{3, 0, 0}));
  delete lyric;
}

TEST(MusicRenderTest, CachesAreDroppedByContentChangesOnly) {
  Render render;
  Configure(render, 300, 66);
  render.SetLyric(MakeLyric({{0, 5000, {{0, 5000, L"歌词"}}}}));
  velnor_ui::DIBCanvas canvas(300, 66);
  const velnor_ui::LyricLine& line = render.GetLyric()->lines[0];
  const struct {
    const char* what;
    std::function<void()> change;
    bool drops;
  } cases[] = {
      {"alpha", [&] { render.SetAlpha(10); }, false},
      {"played alpha", [&] { render.SetPlayedAlpha(10); }, false},
      {"tick", [&] { render.UpdatePlayTick(300); }, false},
      {"colours", [&] { render.SetFontPlayInfo({SK_ColorWHITE}, 24, {kPlayed}, 24); }, true},
      {"face", [&] { render.SetFontTypeface(kFace, SkTypeface::kBold); }, true},
  };
  // Each case paints first so the line's cache is built, then applies one change. Alpha and tick
  // changes keep both the cached text and the played bitmap, while colour and face changes empty
  // both. The cases run in order on one renderer, so later cases see earlier changes.
  for (const auto& c : cases) {
    render.DoPaint(&canvas);
    ASSERT_FALSE(line.cache.text.empty());
    c.change();
    EXPECT_EQ(line.cache.text.empty(), c.drops) << c.what;
    EXPECT_EQ(line.cache.playedBitmap.empty(), c.drops) << c.what;
  }
}

TEST(MusicRenderTest, LineHeightAndDragTick) {
  Render render;
  render.SetFontTypeface(kFace, SkTypeface::kNormal);
  // Line height grows with the font size: it is more than the size itself, and about three times
  // as much for three times the size.
  const int small = render.GetLineHeight(12), big = render.GetLineHeight(36);
  EXPECT_GT(small, 12);
  EXPECT_LT(small, 24);
  EXPECT_NEAR(big, 3 * small, 4);
  // The default anchor acts as pixel 0 at tick 0, and dragging up adds 250 ms a pixel: (0 − (−4))
  // × 250 = 1000.
  EXPECT_EQ(render.CalcDragTick(-4), 1000);  // 250 ms a pixel
  render.SetDragAnchor(100, 5000);
  // Measured from the anchor: 5000 + (100 − 110) × 250 = 2500.
  EXPECT_EQ(render.CalcDragTick(110), 2500);
  // Before SetPos the client rectangle has zero width.
  EXPECT_EQ(render.GetClientRect().right, 0);
  render.SetPos(530, 108);
  EXPECT_EQ(render.GetClientRect().bottom, 108);
  EXPECT_FLOAT_EQ(render.GetClientSkRect().width(), 530);
}

}  // namespace
