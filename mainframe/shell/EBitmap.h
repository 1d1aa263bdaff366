#pragma once
// A device-independent bitmap held in memory with the two headers of a BMP file, ready to be
// filled with pixels and written out or drawn.
#include "win32/Gdi.h"

namespace e {

class Bitmap {
 public:
  Bitmap();
  virtual ~Bitmap();
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  // Rows are padded to 4 bytes. A new size or depth gets a new buffer; the same one is only
  // filled again. False (old buffer kept) when memory runs out.
  bool Create(int width, int height, int bitsPerPixel, BYTE fill);

  BYTE* GetBits() const { return m_pBits; }
  DWORD GetBufferSize() const { return m_dwSize; }
  const BITMAPFILEHEADER& GetFileHeader() const { return m_fileHeader; }
  const BITMAPINFOHEADER& GetInfoHeader() const { return m_infoHeader; }

 private:
  BYTE* m_pBits = nullptr;
  DWORD m_dwSize = 0;
  BITMAPFILEHEADER m_fileHeader{};
  BITMAPINFOHEADER m_infoHeader{};
};

}  // namespace e
