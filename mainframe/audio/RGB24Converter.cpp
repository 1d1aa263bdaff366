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
  for (int c = 0; c < 256; ++c) {
    m_uvR[c] = -static_cast<int64_t>(m_ur[c]) + static_cast<int64_t>(m_c112[c]) * (1LL << 32);
    m_uvG[c] = -static_cast<int64_t>(m_ug[c]) - static_cast<int64_t>(m_vg[c]) * (1LL << 32);
    m_uvB[c] = static_cast<int64_t>(m_c112[c]) + 0x800000 +
               (0x800000 - static_cast<int64_t>(m_vb[c])) * (1LL << 32);
  }
}

// Two rows at a time: each 2 x 2 block's four U and V values are summed as they are made, so
// no scratch plane is written and read back. The sums of the packed words hold U + 128 (always
// within 0 to 2^24) in their low 32 bits and V + 128 above.
bool CRGB24Converter::Convert(const uint8_t* rgb, uint8_t* out) {
  const int w = m_width;
  const int h = std::abs(m_height);
  if (rgb == nullptr || out == nullptr || w <= 0 || h == 0) return false;
  uint8_t* outU = out + static_cast<size_t>(w) * static_cast<size_t>(h);
  uint8_t* outV = outU + static_cast<size_t>(w) * static_cast<size_t>(h) / 4;
  auto row = [&](int fromTop) {
    const int stored = m_height > 0 ? h - 1 - fromTop : fromTop;
    return rgb + static_cast<size_t>(stored) * static_cast<size_t>(m_stride);
  };
  auto luma = [&](const uint8_t* p) {
    return static_cast<uint8_t>((m_yg[p[1]] + m_yb[p[0]] + m_yr[p[2]] + 0x100000) >> 16);
  };
  auto chroma = [&](const uint8_t* p, int& u, int& v) {
    const int64_t sum = m_uvB[p[0]] + m_uvG[p[1]] + m_uvR[p[2]];
    const auto low = static_cast<uint32_t>(sum);
    u += static_cast<int>(low >> 16);
    v += static_cast<int>(((sum - low) >> 32) >> 16);
  };
  int fromTop = 0;
  for (; fromTop + 1 < h; fromTop += 2) {
    const uint8_t* top = row(fromTop);
    const uint8_t* bottom = row(fromTop + 1);
    uint8_t* yTop = out + static_cast<size_t>(fromTop) * static_cast<size_t>(w);
    uint8_t* yBottom = yTop + w;
    int x = 0;
    for (; x + 1 < w; x += 2) {
      const uint8_t* a = top + x * 3;
      const uint8_t* b = bottom + x * 3;
      yTop[x] = luma(a);
      yTop[x + 1] = luma(a + 3);
      yBottom[x] = luma(b);
      yBottom[x + 1] = luma(b + 3);
      int u = 0, v = 0;
      chroma(a, u, v);
      chroma(a + 3, u, v);
      chroma(b, u, v);
      chroma(b + 3, u, v);
      *outU++ = static_cast<uint8_t>(u >> 2);
      *outV++ = static_cast<uint8_t>(v >> 2);
    }
    if (x < w) {  // an odd width's last column has no chroma
      yTop[x] = luma(top + x * 3);
      yBottom[x] = luma(bottom + x * 3);
    }
  }
  if (fromTop < h) {  // an odd height's last row has no chroma either
    const uint8_t* last = row(fromTop);
    uint8_t* y = out + static_cast<size_t>(fromTop) * static_cast<size_t>(w);
    for (int x = 0; x < w; ++x) y[x] = luma(last + x * 3);
  }
  return true;
}
