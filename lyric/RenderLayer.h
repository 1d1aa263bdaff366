#pragma once
// The base of the renderer's layers and the cached text bitmap they draw from.
#include <string>
#include <vector>

#include "Export.h"
#include "skia/SkBitmap.h"
#include "skia/SkCanvas.h"

namespace velnor_ui {

class MusicRender;

// A text bitmap built once; an empty bitmap means it has not been built yet.
struct VERSADO_API SimpleTextCache {
  std::wstring text;
  std::vector<float> widths;  // per character
  SkBitmap bitmap;
};

class VERSADO_API IRenderLayer {
 public:
  explicit IRenderLayer(MusicRender* owner) : render(owner) {}
  virtual ~IRenderLayer();
  IRenderLayer(const IRenderLayer&) = delete;
  IRenderLayer& operator=(const IRenderLayer&) = delete;

  virtual void Draw(SkCanvas* canvas, int tick) = 0;
  virtual void Start() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void Stop() = 0;
  virtual void ClearCache();

  bool enabled = true;  // the renderer skips disabled layers
  MusicRender* render;
};

}  // namespace velnor_ui
