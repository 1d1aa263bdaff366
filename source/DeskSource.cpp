/*
 * Captures a screen rectangle as a bottom-up 24-bit picture at each frame request and hands it on
 * as the composed frame. SetCapRect fixes the region, rounding its width down to a multiple of 4,
 * and sizes the grab buffer (and, with the aspect kept, the fit buffer) only when the size
 * changes. Grab copies the part of the region that lies on the primary screen, with the arrow
 * cursor drawn in, into that buffer. GetFrame returns the grab as it is at 640 x 480, or passes it
 * through ScaleIntoFrame.
 */
#include "DeskSource.h"

#include <algorithm>
#include <cstring>

#include "tools/Tools.h"

CDeskSource::CDeskSource(videotype type)
    : arrow_(LoadCursorW(nullptr, IDC_ARROW)), frame_(kFrameBytes, 0) {
  // Any type but kVideoDeskKeepAspect becomes plain desktop with stretching.
  type_ = type == kVideoDeskKeepAspect ? kVideoDeskKeepAspect : kVideoDesk;
  fitMode_ = type_ == kVideoDeskKeepAspect ? kKeepAspect : kStretch;
  scaler_ = std::make_unique<FrameScaler>(ScalerPixels::kRgb24, ScalerPixels::kRgb24,
                                          ScalerFilter::kBilinear);
}

void CDeskSource::SetCapRect(int top, int left, int right, int bottom) {
  // An empty or inverted rectangle is ignored and does not switch capture on; an unchanged one
  // only switches it on.
  if (left >= right || top >= bottom) return;
  capturing_ = true;
  if (left == rect_.left && top == rect_.top && right == rect_.right && bottom == rect_.bottom)
    return;
  // A width of 1023 becomes 1020; widths below 4 become 0 and are rejected, though capture is
  // already on by then.
  const int width = (right - left) / 4 * 4;
  if (width < 1) return;
  const int height = bottom - top;
  if (width != width_ || height != height_) {
    grab_.assign(static_cast<size_t>(PaddedRowBytes(width, 3)) * height, 0);
    if (fitMode_ == kKeepAspect) {
      FitSize(width, height, &fitWidth_, &fitHeight_);
      fitBuffer_.assign(static_cast<size_t>(PaddedRowBytes(fitWidth_, 3)) * fitHeight_, 0);
    }
    header_ = {};
    header_.biSize = sizeof(BITMAPINFOHEADER);
    header_.biWidth = width;
    header_.biHeight = height;
    header_.biPlanes = 1;
    header_.biBitCount = 24;
    header_.biCompression = BI_RGB;
    width_ = width;
    height_ = height;
  }
  rect_ = {left, top, left + width, top + height};
}

bool CDeskSource::Grab() {
  HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  if (screen == nullptr) return false;
  HDC memory = CreateCompatibleDC(screen);
  const int screenW = GetSystemMetrics(SM_CXSCREEN);
  const int screenH = GetSystemMetrics(SM_CYSCREEN);
  // The region is clipped to the primary screen: a rect_.left of -100 gives left 0 and a dx of 300
  // bytes.
  const int left = std::max(0, static_cast<int>(rect_.left));
  const int top = std::max(0, static_cast<int>(rect_.top));
  const int right = std::min(screenW, static_cast<int>(rect_.right));
  const int bottom = std::min(screenH, static_cast<int>(rect_.bottom));
  bool ok = false;
  if (memory != nullptr && right > left && bottom > top) {
    HBITMAP bitmap = CreateCompatibleBitmap(screen, right - left, bottom - top);
    if (bitmap != nullptr) {
      HGDIOBJ old = SelectObject(memory, bitmap);
      // CAPTUREBLT brings layered windows into the copy.
      BitBlt(memory, 0, 0, right - left, bottom - top, screen, left, top, SRCCOPY | CAPTUREBLT);
      // The pointer is not on the screen's picture: its arrow goes in where it stands, cut at
      // the grab's edges.
      POINT cursor{0, 0};
      if (arrow_ != nullptr && GetCursorPos(&cursor))
        DrawIcon(memory, cursor.x - left, cursor.y - top, arrow_);
      SelectObject(memory, old);
      // The clipped grab lands where it sits in the region; the rest stays as it was.
      BITMAPINFO info{};
      info.bmiHeader = header_;
      info.bmiHeader.biWidth = right - left;
      info.bmiHeader.biHeight = bottom - top;
      std::vector<unsigned char> part(static_cast<size_t>(PaddedRowBytes(right - left, 3)) *
                                      (bottom - top));
      if (GetDIBits(memory, bitmap, 0, static_cast<UINT>(bottom - top), part.data(), &info,
                    DIB_RGB_COLORS) > 0) {
        const int partRow = PaddedRowBytes(right - left, 3);
        const int row = PaddedRowBytes(width_, 3);
        const int dx = (left - rect_.left) * 3;
        for (int y = 0; y < bottom - top; ++y) {
          // Bottom-up rows: the part's row y (from its bottom) is the region's row from below.
          const int regionRow = (rect_.bottom - bottom) + y;
          std::memcpy(grab_.data() + static_cast<size_t>(regionRow) * row + dx,
                      part.data() + static_cast<size_t>(y) * partRow,
                      static_cast<size_t>(right - left) * 3);
        }
        ok = true;
      }
      DeleteObject(bitmap);
    }
  }
  if (memory != nullptr) DeleteDC(memory);
  DeleteDC(screen);
  return ok;
}

const unsigned char* CDeskSource::GetFrame(int* len, std::int64_t* start, std::int64_t* stop) {
  if (len != nullptr) *len = kFrameBytes;
  if (start != nullptr) *start = -1;
  if (stop != nullptr) *stop = -1;
  if (!capturing_ || width_ == 0 || height_ == 0 || !Grab()) return nullptr;
  // A 640 x 480 grab is returned without scaling.
  if (width_ == kFrameWidth && height_ == kFrameHeight) return grab_.data();
  if (!ScaleIntoFrame(grab_.data(), width_, height_, PaddedRowBytes(width_, 3), frame_.data()))
    return nullptr;
  return frame_.data();
}
