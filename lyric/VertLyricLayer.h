#pragma once
// The lyric as a vertical list: the current line in the middle, larger and highlighted word by
// word; the list scrolls smoothly to the next line and fades out towards the edges.
#include "Export.h"
#include "RenderLayer.h"
#include "RenderLyric.h"
#include "TextBitmap.h"

namespace velnor_ui {

class VERSADO_API VertLyricLayer : public IRenderLayer {
 public:
  static constexpr int kChangeMs = 600;  // line change animation

  explicit VertLyricLayer(MusicRender* render);
  ~VertLyricLayer() override;

  void Draw(SkCanvas* canvas, int tick) override;
  // Driven by the tick alone.
  void Start() override {}
  void Pause() override {}
  void Resume() override {}
  void Stop() override {}
  void ClearCache() override;

  // Owner settings: compact shows at most two lines on each side of the current one; the drag
  // marker is a line across the middle with the play time; align 0 left, 1 centred.
  void SetCompactMode(int mode) { compactMode = mode; }
  int GetCompactMode() const { return compactMode; }
  void SetDragShown(bool shown) { dragShown = shown; }
  bool GetDragShown() const { return dragShown; }
  void SetAlign(int value) { align = value; }
  int GetAlign() const { return align; }

 private:
  // The current line's bitmaps, built in steps: the mask, then each colour.
  struct CurrentBuild {
    int index = -1;
    int step = 0;
    int pad = 0;
    TextMask mask;
    LineDrawCache cache;
  };
  static constexpr int kBuilt = 3;

  void BuildLineCache(LyricLine& line);
  void BuildCurrentCache(int i);
  void BuildStep(CurrentBuild& build) const;
  void BuildNextAhead(int i);
  void DrawListLine(SkCanvas* canvas, const LyricLine& line, int y, bool rightAlignWide, int shrink,
                    int lineAlpha) const;
  void DrawCurrentLine(SkCanvas* canvas, int i, int tick, int y, int shrink) const;
  void DrawDragMarker(SkCanvas* canvas, int tick) const;

  CurrentBuild currentCache;
  CurrentBuild next;  // the following line's, built a step a frame before its turn
  int compactMode = 0;
  bool dragShown = false;
  int align = 1;
};

}  // namespace velnor_ui
