// Bitmaps from the program's resources, and the count of live GDI objects.
#include <cstring>

#include "GdiInternal.h"
#include "win32/Error.h"
#include "win32/Gdi.h"
#include "win32/Resource.h"

// Accepts only uncompressed 24- or 32-bit bitmaps up to 0x4000 pixels a side whose data holds
// every row. Anything else sets ERROR_RESOURCE_NAME_NOT_FOUND and returns null.
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  HRSRC found = FindResourceW(instance, name, L"bitmap");
  if (found == nullptr) return nullptr;
  const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(instance, found)));
  const size_t size = SizeofResource(instance, found);
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER info{};
  // A resource too short for both headers leaves them zeroed, which fails the check below.
  if (size >= sizeof(file) + sizeof(info)) {
    std::memcpy(&file, bytes, sizeof(file));
    std::memcpy(&info, bytes + sizeof(file), sizeof(info));
  }
  const bool shaped = file.bfType == 0x4D42 && info.biSize >= sizeof(info) && info.biWidth > 0 &&
                      info.biWidth <= 0x4000 && info.biHeight != 0 && info.biHeight >= -0x4000 &&
                      info.biHeight <= 0x4000 && (info.biBitCount == 24 || info.biBitCount == 32) &&
                      info.biCompression == BI_RGB;
  // Rows are padded to 4 bytes. For example, width 5 at 24 bits gives (120 + 31) / 32 * 4 = 16
  // bytes.
  const size_t stride = ((static_cast<size_t>(info.biWidth) * info.biBitCount + 31) / 32) * 4;
  // A negative height marks top-down rows, and the row count is its size.
  const size_t rows = static_cast<size_t>(info.biHeight < 0 ? -info.biHeight : info.biHeight);
  // The bound is tested by subtraction after bfOffBits is checked, so the sum cannot overflow.
  if (!shaped || file.bfOffBits > size || size - file.bfOffBits < stride * rows) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  BITMAPINFO bi{};
  bi.bmiHeader = info;
  // biSize is set to the plain header's size, so a longer header is passed on as the plain one.
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr) std::memcpy(bits, bytes + file.bfOffBits, stride * rows);
  return bitmap;
}
