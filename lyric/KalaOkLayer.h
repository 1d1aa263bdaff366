#pragma once
// Two-row karaoke (or one centred row): the line being sung changes colour word by word, the
// neighbouring line waits in the other row, countdown dots run before a line that follows a
// long pause, and the title, singer and lyric maker show in turn before the first line. A
// paint only places and copies cached bitmaps.
#include <string>

#include "Export.h"
#include "RenderLayer.h"
#include "RenderLyric.h"

namespace velnor_ui {

class VERSADO_API KalaOkLayer : public IRenderLayer {
 public:
  explicit KalaOkLayer(MusicRender* render);
  ~KalaOkLayer() override;

  void Draw(SkCanvas* canvas, int tick) override;
  // Driven by the tick alone.
  void Start() override {}
  void Pause() override {}
  void Resume() override {}
  void Stop() override {}
  void ClearCache() override;

  // The countdown: `seconds` copies of the character, one a second.
  void SetHint(wchar_t character, int seconds);
  wchar_t GetHintChar() const { return hintCache.text.empty() ? 0 : hintCache.text[0]; }
  int GetHintSec() const { return static_cast<int>(hintCache.text.size()); }
  void SetHintVisible(bool visible) { hintVisible = visible; }
  bool GetHintVisible() const { return hintVisible; }
  void SetSingleLine(bool single) { singleLine = single; }
  bool GetSingleLine() const { return singleLine; }

  // The canvas height that fits text of size s, and the reverse.
  int GetFitHeight(float s) const;
  float CalcTextSize(int h) const;

  // Whether drawing at tick would differ from the frame drawn last.
  bool IsChanged(int tick);

 protected:
  bool IsNeedHintKala(int i) const;
  bool IsSecondLine(int i) const;
  SkPoint CalcLineDrawPos(int i, bool needHint, bool secondRow, float played) const;
  void DrawLine(SkCanvas* canvas, const SkPoint& point, const LyricLine& line, float played);
  float CalcHintSep(int i, int tick) const;
  bool CalcTipStrAndAlpha(std::wstring& text, uint8_t& alphaOut, int tick) const;
  void CreateLineCache(LyricLine& line);

 private:
  int LineEnd(int i) const;
  void DrawWithAlpha(SkCanvas* canvas, const SkBitmap& bitmap, const SkIRect& src,
                     const SkRect& dst) const;

  SimpleTextCache hintCache;
  SimpleTextCache tipCache;
  bool hintVisible = true;
  bool singleLine = false;
  int lastTick = 0;
  int lastLineIndex = -2;
  float lastSep = -1.0f;
  float hintSep = 0;
  uint8_t tipAlpha = 0;
  std::wstring tipText;
};

}  // namespace velnor_ui
