/*
 * Paints the background behind the lyrics: before Start, or while the slide show is on, it draws
 * the logos (or the colour when there are none) or, with pictures, a black field with cross-fading
 * pictures; once started with the slide show off, only the colour. Start, Pause, Resume and Stop
 * keep a start tick and a pause tick from which SlideShow derives elapsed time, so a pause freezes
 * the frame and a resume continues from it. Each kShowMs period moves to the next picture with a
 * random effect, and cycleEnded lets the owner refill the list.
 */
#include "BackLayer.h"

#include <algorithm>
#include <cstdlib>

#include "MusicRender.h"
#include "TextBitmap.h"
#include "win32/Time.h"

namespace velnor_ui {

BackLayer::BackLayer(MusicRender* owner) : IRenderLayer(owner) {}

BackLayer::~BackLayer() { RemoveAllPictures(); }

void BackLayer::AddPicture(SkBitmap* picture) {
  // Null is ignored; the layer now owns the picture and deletes it in RemoveAllPictures or the
  // destructor.
  if (picture != nullptr) pictures.push_back(picture);
}

void BackLayer::RemoveAllPictures() {
  for (SkBitmap* p : pictures) delete p;
  pictures.clear();
}

void BackLayer::Start() {
  // lastPeriod 0 can never equal a computed period (at least 1), so the first SlideShow call
  // always starts a new period and picks a random first picture.
  previousIndex = currentIndex = -1;
  lastPeriod = 0;
  pausedAt = 0;
  // A nonzero startTick is what Draw takes as started.
  startTick = GetTickCount();
  // Lets the owner supply pictures.
  if (pictures.empty() && cycleEnded) cycleEnded(render);
}

// SlideShow uses this tick as its clock while it is nonzero, so the picture and fade stop moving.
void BackLayer::Pause() { pausedAt = GetTickCount(); }

void BackLayer::Resume() {
  // A Resume without a Pause does nothing.
  if (pausedAt == 0) return;
  // Shifts the start by the paused span so elapsed time carries on: started at 10000, paused at
  // 25000, resumed at 40000 gives startTick 25000 and still 15000 ms elapsed.
  startTick += GetTickCount() - pausedAt;
  pausedAt = 0;
}

void BackLayer::Stop() {
  startTick = 0;
  previousIndex = currentIndex = -1;
}

void BackLayer::Draw(SkCanvas* canvas, int) {
  if (render == nullptr || canvas == nullptr) return;
  const int W = render->GetWidth(), H = render->GetHeight();
  const bool started = startTick != 0;
  if (!started || slideShowOn) {
    if (pictures.empty()) {
      if (centerLogo != nullptr)
        canvas->drawBitmap(*centerLogo, SkIntToScalar((W - centerLogo->width()) / 2),
                           SkIntToScalar((H - centerLogo->height()) / 2));
      if (cornerLogo != nullptr)
        canvas->drawBitmap(*cornerLogo, SkIntToScalar(W - cornerLogo->width()),
                           SkIntToScalar(H - cornerLogo->height()));
      // The colour is drawn only when neither logo is set and it is not fully transparent.
      if (centerLogo == nullptr && cornerLogo == nullptr && SkColorGetA(backColor) != 0)
        canvas->drawColor(backColor, SkXfermode::kSrcOver_Mode);
    } else {
      // kSrc replaces whatever is beneath, so the bands a fitted picture leaves free stay black;
      // before Start only this black shows.
      canvas->drawColor(SK_ColorBLACK, SkXfermode::kSrc_Mode);
      if (started) SlideShow(canvas);
    }
  } else if (SkColorGetA(backColor) != 0) {
    canvas->drawColor(backColor, SkXfermode::kSrcOver_Mode);
  }
}

void BackLayer::SlideShow(SkCanvas* canvas) {
  const DWORD now = pausedAt != 0 ? pausedAt : GetTickCount();
  // Unsigned subtraction, so a tick counter wrap still yields the right difference.
  const int t0 = static_cast<int>(now - startTick);
  // Periods count from 1: t0 = 65000 gives 65000 / 31000 + 1 = 3.
  const int period = t0 / kShowMs + 1;
  if (period != lastPeriod) {
    previousIndex = currentIndex;
    // Seeded from the clock, so the first picture and the effects vary from run to run.
    std::srand(now);
    const int r = std::rand();
    const int count = static_cast<int>(pictures.size());
    if (currentIndex < 0) {
      currentIndex = r % count;
      firstIndex = currentIndex;
    } else {
      // Pictures then follow in order with wrap: with 4 pictures starting at 2, the order is 2, 3,
      // 0, 1, and reaching 2 again ends a cycle.
      currentIndex = (currentIndex + 1) % count;
      if (currentIndex == firstIndex && cycleEnded) {
        // The owner may add or remove pictures here.
        cycleEnded(render);
        if (pictures.empty()) {
          previousIndex = currentIndex = -1;
          // Recording the period keeps the callback from firing again on every frame of this
          // period.
          lastPeriod = period;
          return;
        }
        // The callback may have shrunk the list.
        const int last = static_cast<int>(pictures.size()) - 1;
        currentIndex = std::min(currentIndex, last);
        previousIndex = std::min(previousIndex, last);
      }
    }
    previousEffect = currentEffect;
    // Effect 0..5, one of the cases EffectRect knows.
    currentEffect = std::rand() % 6;
    lastPeriod = period;
  }
  if (pictures.empty() || currentIndex < 0) return;

  const int t = t0 % kShowMs;
  // Fade ramps from 0 to 255 over the first kFadeMs: t = 500 gives 127, t of 1000 or more gives
  // 255.
  int fade = t > kFadeMs - 1 ? 255 : t * 255 / kFadeMs;
  if (animate) {
    if (previousIndex >= 0) {
      const SkBitmap* prev = pictures[static_cast<size_t>(previousIndex)];
      // The outgoing picture is timed t + kShowMs so its pan or zoom continues from where its own
      // show ended while it fades out.
      DrawPicture(canvas, previousIndex,
                  EffectRect(previousEffect, t + kShowMs, prev->width(), prev->height()),
                  255 - fade);
    }
    const SkBitmap* cur = pictures[static_cast<size_t>(currentIndex)];
    DrawPicture(canvas, currentIndex, EffectRect(currentEffect, t, cur->width(), cur->height()),
                fade);
  } else {
    // With a single picture both indices match; without this it would fade against itself.
    if (previousIndex == currentIndex) fade = 255;
    if (previousIndex >= 0) {
      const SkBitmap* prev = pictures[static_cast<size_t>(previousIndex)];
      DrawPicture(canvas, previousIndex, FitRect(prev->width(), prev->height()), 255 - fade);
    }
    const SkBitmap* cur = pictures[static_cast<size_t>(currentIndex)];
    DrawPicture(canvas, currentIndex, FitRect(cur->width(), cur->height()), fade);
  }
}

void BackLayer::DrawPicture(SkCanvas* canvas, int index, const SkRect& dst,
                            int pictureAlpha) const {
  // Zero alpha or an index outside the list draws nothing.
  if (pictureAlpha <= 0 || index < 0 || index >= static_cast<int>(pictures.size())) return;
  const SkBitmap& picture = *pictures[static_cast<size_t>(index)];
  if (pictureAlpha >= 255) {
    canvas->drawBitmapRect(picture, nullptr, dst);
    return;
  }
  SkPaint paint;
  // The paint keeps its own reference to the filter, so unref drops the one from new and the paint
  // frees it.
  paint.setMaskFilter(new SimpleAlphaMaskFilter(static_cast<uint8_t>(pictureAlpha)))->unref();
  canvas->drawBitmapRect(picture, nullptr, dst, &paint);
}

SkRect BackLayer::FitRect(int w, int h) const {
  const float W = static_cast<float>(render->GetWidth()),
              H = static_cast<float>(render->GetHeight());
  if (w <= 0 || h <= 0) return SkRect::MakeWH(0, 0);
  // Scales to fit inside the view and centres it: a 400x400 picture in 800x600 gets s = 1.5 and
  // lands 600x600 at (100, 0).
  const float s = std::min(W / w, H / h);
  return SkRect::MakeXYWH((W - w * s) / 2, (H - h * s) / 2, w * s, h * s);
}

SkRect BackLayer::EffectRect(int effect, int time, int w, int h) const {
  const float W = static_cast<float>(render->GetWidth()),
              H = static_cast<float>(render->GetHeight());
  if (w <= 0 || h <= 0) return SkRect::MakeWH(0, 0);
  // The time is already relative to the picture's show.
  const int c = ((time % kEffectMs) + kEffectMs) % kEffectMs;
  // 0.08 px per ms, so one show of 31000 ms covers exactly kPanTravel (2480 px).
  const float d = static_cast<float>(c) * 4 / 50;
  const int e = c * 4 / 50;
  const float D = kPanTravel;
  SkRect r = SkRect::MakeWH(W, H);
  switch (effect) {
    case 0:
    case 1:
      // Effects 0 and 1 widen the picture by D keeping its aspect and slide it horizontally: 0
      // moves right from -D, 1 moves left from D.
      r = SkRect::MakeWH(W + D, h * (W + D) / w);
      r.offset(effect == 0 ? d - D : D - e, 0);
      break;
    case 2:
    case 3:
      // Effects 2 and 3 heighten by D at the view's aspect and slide vertically: 2 moves down from
      // 0, 3 moves up from D.
      r = SkRect::MakeWH(W * (H + D) / H, H + D);
      r.offset(0, effect == 2 ? d : D - e);
      break;
    default: {
      // Effects 4 and 5 scale to cover the view, then grow each side by g (4 zooms in from 0, 5
      // zooms out from D), the vertical growth following the picture's aspect.
      const float s = std::max(W / w, H / h);
      r = SkRect::MakeWH(w * s, h * s);
      const float g = effect == 4 ? d : D - d;
      const float gv = g * h / w;
      r.set(r.fLeft - g, r.fTop - gv, r.fRight + g, r.fBottom + gv);
      break;
    }
  }
  return r;
}

}  // namespace velnor_ui
