#pragma once
// The background of the vertical lyric view: a colour, logos, or a slide show of pictures that
// pan or zoom slowly and cross-fade into each other.
#include <functional>
#include <vector>

#include "Export.h"
#include "RenderLayer.h"
#include "skia/SkBitmap.h"
#include "skia/SkTypes.h"
#include "win32/Types.h"

namespace velnor_ui {

class VERSADO_API BackLayer : public IRenderLayer {
 public:
  static constexpr int kShowMs = 31000;    // each picture
  static constexpr int kFadeMs = 1000;     // cross-fade
  static constexpr int kPanTravel = 2480;  // pixels
  static constexpr int kEffectMs = 62000;

  explicit BackLayer(MusicRender* render);
  ~BackLayer() override;  // deletes the pictures

  void Draw(SkCanvas* canvas, int tick) override;
  void Start() override;
  void Pause() override;
  void Resume() override;
  void Stop() override;

  // Owner settings. Pictures become the layer's; logos stay their owner's.
  void SetSlideShowOn(bool on) { slideShowOn = on; }
  void SetAnimate(bool on) { animate = on; }
  void SetBackColor(SkColor color) { backColor = color; }
  void SetCornerLogo(const SkBitmap* logo) { cornerLogo = logo; }
  void SetCenterLogo(const SkBitmap* logo) { centerLogo = logo; }
  void AddPicture(SkBitmap* picture);
  void RemoveAllPictures();
  int GetPictureCount() const { return static_cast<int>(pictures.size()); }
  // Called when the slide show has shown every picture once (and at Start without pictures).
  void SetCycleEnded(std::function<void(MusicRender*)> callback) {
    cycleEnded = std::move(callback);
  }
  int GetCurrentIndex() const { return currentIndex; }
  int GetPreviousIndex() const { return previousIndex; }

  // Where a picture w x h is drawn by an effect at a time within its show.
  SkRect EffectRect(int effect, int time, int w, int h) const;

 private:
  void SlideShow(SkCanvas* canvas);
  void DrawPicture(SkCanvas* canvas, int index, const SkRect& dst, int pictureAlpha) const;
  SkRect FitRect(int w, int h) const;

  bool slideShowOn = false;
  std::vector<SkBitmap*> pictures;
  int previousIndex = -1;
  int currentIndex = -1;
  int firstIndex = -1;
  int previousEffect = 0;
  int currentEffect = 0;
  bool animate = false;
  SkColor backColor = 0xFF000000;
  SkColor secondColor = 0xFF000000;
  const SkBitmap* cornerLogo = nullptr;
  const SkBitmap* centerLogo = nullptr;
  std::function<void(MusicRender*)> cycleEnded;
  DWORD startTick = 0;
  DWORD pausedAt = 0;
  int lastPeriod = 0;
};

}  // namespace velnor_ui
