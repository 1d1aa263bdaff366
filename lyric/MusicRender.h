#pragma once
// The karaoke renderer: holds a render-side lyric, fonts, colours and a drawing size, and paints
// the lyric at the play position through its layers onto a canvas. Not thread-safe: the thread
// that sets the tick paints.
#include <string>
#include <vector>

#include "Export.h"
#include "RenderLayer.h"
#include "RenderLyric.h"
#include "skia/SkCanvas.h"
#include "skia/SkPaint.h"
#include "skia/SkTypeface.h"
#include "win32/Types.h"

namespace velnor_ui {

class KalaOkLayer;
class BackLayer;
class VertLyricLayer;
struct TextMask;

class VERSADO_API MusicRender {
 public:
  // 0: one karaoke layer; 1: a background layer under a vertical lyric list.
  enum RenderStyle : int { kStyleKalaOk = 0, kStyleVertLyric = 1 };
  static const int cDragPixelPerSec;

  explicit MusicRender(RenderStyle style);
  virtual ~MusicRender();
  MusicRender(const MusicRender&) = delete;
  MusicRender& operator=(const MusicRender&) = delete;

  // Draws every enabled layer at the play tick, or the tip in place of the lyric while set.
  virtual void DoPaint(SkCanvas* canvas);

  void SetRenderStyle(RenderStyle style);
  RenderStyle GetRenderStyle() const { return renderStyle; }
  KalaOkLayer* GetKalaOkLayer() const;
  VertLyricLayer* GetVertLyricLayer() const;
  BackLayer* GetBackLayer() const;

  // Takes ownership (null allowed), deletes the one held before, restarts at tick 0.
  void SetLyric(Lyric* newLyric);
  Lyric* GetLyric() const { return lyric; }
  void SetLyricOffset(int ms);

  void SetFontTypeface(const std::string& utf8Name, SkTypeface::Style style);
  SkTypeface* GetTypeface() const { return typeface; }
  // One colour draws flat, two or more a top-to-bottom gradient.
  void SetFontPlayInfo(const std::vector<SkColor>& unplayed, float size,
                       const std::vector<SkColor>& played, float playedSize);
  float GetTextSize() const { return textSize; }
  float GetPlayedTextSize() const { return playedTextSize; }
  // Applied when drawing; no cache is dropped.
  void SetAlpha(uint8_t value) { alpha = value; }
  uint8_t GetAlpha() const { return alpha; }
  void SetPlayedAlpha(uint8_t value) { playedAlpha = value; }
  uint8_t GetPlayedAlpha() const { return playedAlpha; }

  void SetPos(int w, int h) {
    width = w;
    height = h;
  }
  int GetWidth() const { return width; }
  int GetHeight() const { return height; }
  RECT GetClientRect() const { return RECT{0, 0, width, height}; }
  SkRect GetClientSkRect() const {
    return SkRect::MakeWH(SkIntToScalar(width), SkIntToScalar(height));
  }

  void SetTip(const std::wstring& text);
  std::wstring GetTipInfo() const { return tipCache.text; }

  void SetSampleTextDraw(bool on) { sampleTextDraw = on; }
  bool GetSamleTextDraw() const { return sampleTextDraw; }
  void SetUpDownSpace(int rows) { upDownSpace = rows; }
  int GetUpDownSpace() const { return upDownSpace; }
  void SetAllowDrag(bool on) { allowDrag = on; }
  bool GetAllowDrag() const { return allowDrag; }
  void SetDrawDragLineColor(SkColor color) { dragLineColor = color; }
  SkColor GetDrawDragLineColor() const { return dragLineColor; }
  // Where a drag began: the pixel row and the tick under it.
  void SetDragAnchor(int y, int tick) {
    dragAnchorY = y;
    dragAnchorTick = tick;
  }

  void BeginUpdate() { ++updateCount; }
  void EndUpdate() { --updateCount; }

  void UpdatePlayTick(int ms) { playTick = ms; }
  int GetPlayTick() const { return playTick; }
  void Start();
  void Pause();
  void Resume();
  void Stop();

  // The first line that has not ended at tick (between lines, the coming one); the last line
  // when all have; -1 without lines.
  int GetLyricLineIndex(int tick) const;
  // Width in pixels of the part of the line sung at tick.
  float GetLyricLineSep(const LyricLine& line, int tick, bool played,
                        const std::vector<float>* widths) const;
  int GetLineHeight(float size) const;
  int CalcDragTick(int y) const;

 protected:
  void AddLayer(IRenderLayer* layer);
  void Draw(SkCanvas* canvas, int tick);

  void CharWidthsToItemWidths(std::vector<float>& out, const std::vector<float>& charWidths,
                              const LyricLine& line) const;
  void CreateSimpleTextCache(SimpleTextCache& cache, float size,
                             const std::vector<SkColor>& colors);
  void ClearSimpleTextCache(SimpleTextCache& cache);
  void ClearCache();
  // Text with a black outline and glow; the first width grows by the glow margin.
  void InnerCreateTextBitmap(SkBitmap* out, const SkPaint& paint,
                             const std::vector<SkColor>& colors, const std::wstring& text,
                             std::vector<float>& widths, int pad, int glowPasses,
                             const float* glowStrength);
  // Plain text; pad transparent rows above and below.
  void InnerCreateSampleTextBitmap(SkBitmap* out, const SkPaint& paint,
                                   const std::vector<SkColor>& colors, const std::wstring& text,
                                   std::vector<float>& widths, int pad, int glowPasses,
                                   const float* glowStrength);
  // The same in two steps, so that one text's mask serves several colours.
  TextMask CreateTextMask(const SkPaint& paint, const std::wstring& text) const;
  void CreateSampleTextBitmap(SkBitmap* out, const std::vector<SkColor>& colors,
                              const TextMask& mask, int pad) const;
  SkPaint TextPaint(float size) const;

 private:
  friend class KalaOkLayer;
  friend class BackLayer;
  friend class VertLyricLayer;

  void InnerSetRenderStyle(RenderStyle style);

  RenderStyle renderStyle;
  SkColor dragLineColor = 0xFFFADA83;
  int dragAnchorY = 0;
  int dragAnchorTick = 0;
  bool allowDrag = true;
  std::vector<IRenderLayer*> layers;
  IRenderLayer* mainLayer = nullptr;
  int updateCount = 0;
  SimpleTextCache tipCache;
  int playTick = 0;
  Lyric* lyric = nullptr;
  SkTypeface* typeface = nullptr;
  std::vector<SkColor> unplayedColors;
  std::vector<SkColor> playedColors;
  float textSize = 0;
  float playedTextSize = 0;
  uint8_t alpha = 255;
  uint8_t playedAlpha = 255;
  bool sampleTextDraw = false;
  int upDownSpace = 7;
  int width = 0;
  int height = 0;
};

}  // namespace velnor_ui
