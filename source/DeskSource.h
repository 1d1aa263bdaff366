#pragma once
// The desktop-region source: grabs a rectangle of the screen each frame request, stretched to
// the frame or fitted with its aspect kept (type 5).
#include <vector>

#include "BaseSource.h"
#include "win32/Gdi.h"
#include "win32/Window.h"

class CDeskSource : public BaseSource {
 public:
  // kVideoDeskKeepAspect keeps the aspect; any other type stretches.
  explicit CDeskSource(videotype type);
  const unsigned char* GetFrame(int* len, std::int64_t* start, std::int64_t* stop) override;

  void SetCapRect(int top, int left, int right, int bottom);
  void ToCapture(bool on) { capturing_ = on; }
  bool IsCapturing() const { return capturing_; }
  RECT CapRect() const { return rect_; }

 private:
  bool Grab();

  HCURSOR arrow_ = nullptr;  // drawn where the pointer is
  std::vector<unsigned char> grab_;
  std::vector<unsigned char> frame_;
  RECT rect_{0, 0, 0, 0};
  int width_ = 0;
  int height_ = 0;
  BITMAPINFOHEADER header_{};
  bool capturing_ = false;
};
