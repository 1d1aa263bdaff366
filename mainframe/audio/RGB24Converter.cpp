#include "RGB24Converter.h"

#include <cstdlib>

namespace {

void FillTable(int* table, float coefficient) {
  for (int v = 0; v < 256; ++v)
    table[v] = static_cast<int>(static_cast<float>(v << 8) * coefficient);
}

}  // namespace

CRGB24Converter::CRGB24Converter(int width, int height)
    : ICVColorConverter(width, height), m_stride(((width * 24 + 31) >> 3) & ~3) {
  FillTable(m_yr, 65.481f);
  FillTable(m_yg, 128.553f);
  FillTable(m_yb, 24.966f);
  FillTable(m_ur, 37.797f);
  FillTable(m_ug, 74.203f);
  FillTable(m_c112, 112.0f);
  FillTable(m_vg, 93.786f);
  FillTable(m_vb, 18.214f);
  const size_t plane = static_cast<size_t>(std::abs(height)) * static_cast<size_t>(m_stride);
  m_u.resize(plane);
  m_v.resize(plane);
}

bool CRGB24Converter::Convert(const uint8_t* rgb, uint8_t* out) {
  const int w = m_width;
  const int h = std::abs(m_height);
  if (rgb == nullptr || out == nullptr || w <= 0 || h == 0) return false;
  uint8_t* y = out;
  for (int row = 0; row < h; ++row) {
    const int stored = m_height > 0 ? h - 1 - row : row;
    const uint8_t* p = rgb + static_cast<size_t>(stored) * static_cast<size_t>(m_stride);
    uint8_t* u = m_u.data() + static_cast<size_t>(row) * static_cast<size_t>(w);
    uint8_t* v = m_v.data() + static_cast<size_t>(row) * static_cast<size_t>(w);
    for (int x = 0; x < w; ++x, p += 3) {
      const int b = p[0], g = p[1], r = p[2];
      *y++ = static_cast<uint8_t>((m_yg[g] + m_yb[b] + m_yr[r] + 0x100000) >> 16);
      u[x] = static_cast<uint8_t>((m_c112[b] - m_ur[r] - m_ug[g] + 0x800000) >> 16);
      v[x] = static_cast<uint8_t>((m_c112[r] - m_vg[g] - m_vb[b] + 0x800000) >> 16);
    }
  }
  uint8_t* outU = out + static_cast<size_t>(w) * static_cast<size_t>(h);
  uint8_t* outV = outU + static_cast<size_t>(w) * static_cast<size_t>(h) / 4;
  for (int row = 0; row + 1 < h; row += 2) {
    const size_t top = static_cast<size_t>(row) * static_cast<size_t>(w);
    const size_t bottom = top + static_cast<size_t>(w);
    for (int x = 0; x + 1 < w; x += 2) {
      *outU++ = static_cast<uint8_t>(
          (m_u[top + x] + m_u[top + x + 1] + m_u[bottom + x] + m_u[bottom + x + 1]) >> 2);
      *outV++ = static_cast<uint8_t>(
          (m_v[top + x] + m_v[top + x + 1] + m_v[bottom + x] + m_v[bottom + x + 1]) >> 2);
    }
  }
  return true;
}
