/*
 * Sizes and fills a Bitmap's pixel buffer and keeps its BMP file and info headers in line with it.
 * The constructor sets the fields that never change. Create rewrites the rest, but only after the
 * buffer has been allocated or refilled.
 */
#include "EBitmap.h"

#include <cstring>
#include <new>

namespace e {

Bitmap::Bitmap() {
  m_fileHeader.bfType = 0x4D42;
  m_infoHeader.biSize = sizeof(BITMAPINFOHEADER);
  m_infoHeader.biPlanes = 1;
}

Bitmap::~Bitmap() { delete[] m_pBits; }

bool Bitmap::Create(int width, int height, int bitsPerPixel, BYTE fill) {
  // Bits per row are rounded up to whole 32-bit words. For example, width 10 at 24 bits is 240
  // bits, and (240 + 31) / 32 gives 8 words, so each row takes 32 bytes.
  const DWORD rowSize = static_cast<DWORD>((width * bitsPerPixel + 31) / 32 * 4);
  const DWORD imageSize = rowSize * static_cast<DWORD>(height);
  const bool sameShape = m_pBits != nullptr && m_infoHeader.biWidth == width &&
                         m_infoHeader.biHeight == height && m_infoHeader.biBitCount == bitsPerPixel;
  if (sameShape) {
    std::memset(m_pBits, fill, m_dwSize);
  } else {
    // A zero-byte image still gets a one-byte buffer, so GetBits is not null after a successful
    // Create.
    BYTE* bits = new (std::nothrow) BYTE[imageSize > 0 ? imageSize : 1];
    if (bits == nullptr) return false;
    std::memset(bits, fill, imageSize);
    delete[] m_pBits;
    m_pBits = bits;
  }
  // The headers change only with the buffer, so they always describe it.
  if (bitsPerPixel == 24 || bitsPerPixel == 32) {
    m_fileHeader.bfOffBits = 54;
    m_fileHeader.bfSize = imageSize + 54;
  } else if (bitsPerPixel == 8) {
    // Room for a colour table of 256 entries.
    m_fileHeader.bfOffBits = 54 + 1024;
    m_fileHeader.bfSize = imageSize + 1078;
  }
  m_fileHeader.bfReserved1 = 0;
  m_fileHeader.bfReserved2 = 0;
  m_infoHeader.biWidth = width;
  m_infoHeader.biHeight = height;
  m_infoHeader.biPlanes = 1;
  m_infoHeader.biBitCount = static_cast<WORD>(bitsPerPixel);
  m_infoHeader.biCompression = BI_RGB;
  m_infoHeader.biSizeImage = imageSize;
  m_infoHeader.biXPelsPerMeter = 3780;
  m_infoHeader.biYPelsPerMeter = 3780;
  m_infoHeader.biClrUsed = 0;
  m_infoHeader.biClrImportant = 0;
  m_dwSize = imageSize;
  return true;
}

}  // namespace e
