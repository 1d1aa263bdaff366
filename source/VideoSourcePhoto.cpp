// Photos of the composed picture.
#include <cstring>
#include <cwchar>
#include <mutex>
#include <vector>

#include "VideoSource.h"
#include "ximage/XImage.h"

namespace {

// Holds the clock that photo file names are stamped with; the mutex lets SetPhotoClock swap it
// while another thread is naming a photo.
std::mutex g_clockLock;
std::function<SYSTEMTIME()> g_clock;

// A clock set through SetPhotoClock is called under the lock; with none set, the system's local
// time is used.
SYSTEMTIME Now() {
  {
    std::lock_guard<std::mutex> hold(g_clockLock);
    if (g_clock) return g_clock();
  }
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return t;
}

}  // namespace

namespace cvsource {

// Passing an empty function makes photo names go back to the system's local time.
void SetPhotoClock(std::function<SYSTEMTIME()> clock) {
  std::lock_guard<std::mutex> hold(g_clockLock);
  g_clock = std::move(clock);
}

}  // namespace cvsource

void VideoSource::TakePhoto(HWND /*window*/, unsigned char** raw, wchar_t* folder,
                            size_t capacity) {
  std::vector<unsigned char> last(kFrameBytes);
  // With no frame to copy, nothing is written: neither the folder buffer nor the raw buffer is
  // touched.
  if (!CopyLastFrame(last.data())) return;
  std::vector<unsigned char> top(kFrameBytes);
  // The composed frame is stored bottom row first, so the rows are reversed into top-first order;
  // both the JPEG and the raw copy get this order.
  for (int row = 0; row < kFrameHeight; ++row)
    std::memcpy(top.data() + static_cast<size_t>(row) * kFrameRowBytes,
                last.data() + static_cast<size_t>(kFrameHeight - 1 - row) * kFrameRowBytes,
                kFrameRowBytes);
  CxImage picture;
  std::uint8_t* jpeg = nullptr;
  std::int32_t size = 0;
  // A file is written only when a folder is given. The picture is encoded to JPEG, then decoded
  // again, and that decoded picture is what gets saved.
  if (folder != nullptr &&
      picture.CreateFromArray(top.data(), kFrameWidth, kFrameHeight, 24, kFrameRowBytes, true) &&
      picture.Encode(jpeg, size, CXIMAGE_FORMAT_JPG)) {
    CxImage again;
    const bool decoded = again.Decode(jpeg, static_cast<std::uint32_t>(size), CXIMAGE_FORMAT_JPG);
    // The encoded buffer belongs to CxImage and is freed here, whether or not decoding worked.
    CxImage::FreeMemory(jpeg);
    const SYSTEMTIME t = Now();
    // The name is a slash, 17 date and time digits and ".jpg", which is 22 characters and fits in
    // 64.
    wchar_t name[64];
    // The separator of this system's paths.
    std::swprintf(name, 64, L"/%4d%02d%02d%02d%02d%02d%03d.jpg", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds);
    const size_t used = std::wcslen(folder);
    // The caller's buffer must hold the whole path and its terminator.
    if (decoded && used + std::wcslen(name) < capacity) {
      // The file name is appended to the caller's buffer, so on return the folder argument holds
      // the full path of the saved photo.
      std::wcscat(folder, name);
      again.Save(folder, CXIMAGE_FORMAT_JPG);
    }
  }
  // The raw copy is made even when no JPEG was written; the caller's buffer must hold kFrameBytes.
  if (raw != nullptr && *raw != nullptr) std::memcpy(*raw, top.data(), kFrameBytes);
}
