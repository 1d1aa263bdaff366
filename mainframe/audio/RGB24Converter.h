#pragma once
// RGB24 DIB frames to planar 4:2:0 (BT.601 studio range) with integer tables.
#include <cstdint>

class ICVColorConverter {
 public:
  // height > 0: a bottom-up DIB; height < 0: top-down.
  ICVColorConverter(int width, int height) : m_width(width), m_height(height) {}
  virtual ~ICVColorConverter() = default;
  // `out` takes w*h luma bytes followed by the U and then the V plane (w/2 x h/2 each).
  virtual bool Convert(const uint8_t* rgb, uint8_t* out) = 0;

 protected:
  int m_width;
  int m_height;
};

class CRGB24Converter : public ICVColorConverter {
 public:
  CRGB24Converter(int width, int height);
  bool Convert(const uint8_t* rgb, uint8_t* out) override;
  // Bytes of one stored row (padded to 4 bytes).
  int Stride() const { return m_stride; }

 private:
  int m_stride;
  int m_yr[256], m_yg[256], m_yb[256];
  int m_ur[256], m_ug[256], m_c112[256];
  int m_vg[256], m_vb[256];
  // The same U and V products, packed per channel: U in the low 32 bits, V above (with the
  // 128 offset on blue's), so one addition of three words gives both sums.
  int64_t m_uvR[256], m_uvG[256], m_uvB[256];
};
