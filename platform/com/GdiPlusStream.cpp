// The GDI+ picture read from a stream: the stream belongs to this layer, the picture to GDI.
#include <string>

#include "com/Stream.h"
#include "win32/GdiPlus.h"

namespace Gdiplus {

Bitmap* Bitmap::FromStream(IStream* stream, BOOL) {
  std::string bytes;
  if (stream != nullptr) {
    // The position is put back, so a stream kept by its provider reads whole again.
    ULARGE_INTEGER start{};
    LARGE_INTEGER none{};
    const bool seekable = SUCCEEDED(stream->Seek(none, STREAM_SEEK_CUR, &start));
    char chunk[16384];
    ULONG read = 0;
    while (SUCCEEDED(stream->Read(chunk, sizeof(chunk), &read)) && read > 0)
      bytes.append(chunk, read);
    if (seekable) {
      LARGE_INTEGER back{};
      back.QuadPart = static_cast<LONGLONG>(start.QuadPart);
      stream->Seek(back, STREAM_SEEK_SET, nullptr);
    }
  }
  return new Bitmap(bytes.data(), bytes.size());
}

}  // namespace Gdiplus
