#pragma once
// The GDI+ start-up pair, and the picture decoded from a stream that is handed on as a GDI
// bitmap. Drawing goes through GDI here.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "win32/Gdi.h"
#include "win32/Types.h"

struct IStream;

namespace Gdiplus {

enum Status { Ok = 0, GenericError = 1, InvalidParameter = 2, OutOfMemory = 3 };
using ARGB = DWORD;

struct GdiplusStartupInput {
  UINT GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, void* output);
void GdiplusShutdown(ULONG_PTR token);

class Color {
 public:
  Color() = default;
  Color(BYTE a, BYTE r, BYTE g, BYTE b)
      : argb_((static_cast<ARGB>(a) << 24) | (static_cast<ARGB>(r) << 16) |
              (static_cast<ARGB>(g) << 8) | b) {}
  ARGB GetValue() const { return argb_; }

 private:
  ARGB argb_ = 0xFF000000u;
};

// A decoded picture (PNG, JPEG, BMP, GIF: whatever the image loader reads) with its alpha.
class Bitmap {
 public:
  // Reads the stream from its current position to its end. The result is never null: a picture
  // that cannot be read reports it through GetLastStatus. Defined with the stream (com layer).
  static Bitmap* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  Bitmap(const void* bytes, size_t size);
  virtual ~Bitmap() = default;

  Status GetLastStatus() const { return status_; }
  UINT GetWidth() const { return static_cast<UINT>(width_); }
  UINT GetHeight() const { return static_cast<UINT>(height_); }
  // A new 32-bit DIB section of the picture laid over the background colour: over a
  // transparent background the picture keeps its own alpha, premultiplied as AlphaBlend takes
  // it. The caller deletes it.
  Status GetHBITMAP(const Color& background, HBITMAP* out) const;

 private:
  Status status_ = GenericError;
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> argb_;  // straight (not premultiplied) 0xAARRGGBB, rows top first
};

}  // namespace Gdiplus
