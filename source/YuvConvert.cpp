#include "YuvConvert.h"

namespace {

struct YuvTables {
  // Forward: three contributions per channel value in 10-bit fields (Y at 0, U at 10, V at 20);
  // negative ones keep only their low 8 bits, so the sums work modulo 256.
  std::uint32_t red[256];
  std::uint32_t green[256];
  std::uint32_t blue[256];
  // Backward, one extra bit of precision that the clip table halves away.
  int luma[256];
  int redV[256];
  int blueU[256];
  int greenU[256];
  int greenV[256];
  std::uint8_t clip[2048];  // indices -768 to 1279
};

YuvTables g_tables;

std::uint32_t Field(double product) {
  const int c = static_cast<int>(product);  // toward zero
  return static_cast<std::uint32_t>(c < 0 ? (c & 0xFF) : c);
}

std::uint32_t Word(double y, double u, double v) {
  return Field(y) | (Field(u) << 10) | (Field(v) << 20);
}

void BuildTables() {
  YuvTables& t = g_tables;
  for (int x = 0; x < 256; ++x) {
    t.red[x] = Word(0.299 * x, -0.1687 * x, 0.5 * x);
    t.green[x] = Word(0.587 * x, -0.3313 * x, -0.4187 * x);
    t.blue[x] = Word(0.114 * x, 0.5 * x, -0.0813 * x);
    t.luma[x] = (76309 * (x - 16)) >> 15;
    t.redV[x] = (104597 * (x - 128)) >> 15;
    t.blueU[x] = (132201 * (x - 128)) >> 15;
    t.greenU[x] = 25675 * (x - 128);
    t.greenV[x] = 53279 * (x - 128);
  }
  for (int i = -768; i < 1280; ++i) {
    int value = i < 0 ? 0 : (i <= 510 ? i >> 1 : 255);
    t.clip[i + 768] = static_cast<std::uint8_t>(value);
  }
}

// The three forward words of a pixel, added.
std::uint32_t ForwardSum(const YuvTables& t, const std::uint8_t* p) {
  return t.red[p[0]] + t.green[p[1]] + t.blue[p[2]];
}

}  // namespace

void InitYuvTables() {
  // The tables never change: built once, by whichever thread comes first.
  static const bool built = (BuildTables(), true);
  (void)built;
}

void Yuv420ToRgb24(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                   std::uint8_t* out, int width, int height) {
  const YuvTables& t = g_tables;
  const std::uint8_t* clip = t.clip + 768;
  const int chromaRow = width / 2;
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* ly = y + static_cast<long>(row) * width;
    const std::uint8_t* lu = u + static_cast<long>(row / 2) * chromaRow;
    const std::uint8_t* lv = v + static_cast<long>(row / 2) * chromaRow;
    std::uint8_t* o = out + static_cast<long>(height - 1 - row) * width * 3;
    for (int col = 0; col < width; ++col) {
      const int L = t.luma[ly[col]];
      const int U = lu[col / 2];
      const int V = lv[col / 2];
      o[0] = clip[L + t.blueU[U]];
      o[1] = clip[L - ((t.greenU[U] + t.greenV[V]) >> 15)];
      o[2] = clip[L + t.redV[V]];
      o += 3;
    }
  }
}

void Rgb24ToYuv420(const std::uint8_t* in, std::uint8_t* out, int width, int height) {
  const YuvTables& t = g_tables;
  const long pixels = static_cast<long>(width) * height;
  std::uint8_t* yPlane = out;
  std::uint8_t* uPlane = out + pixels;
  std::uint8_t* vPlane = uPlane + pixels / 4;
  const int chromaRow = width / 2;
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* p = in + static_cast<long>(height - 1 - row) * width * 3;
    std::uint8_t* yo = yPlane + static_cast<long>(row) * width;
    if ((row & 1) != 0) {
      for (int col = 0; col < width; ++col)
        yo[col] = static_cast<std::uint8_t>(ForwardSum(t, p + 3 * col));
      continue;
    }
    // Chroma rows go pixel pair by pixel pair, so no pixel asks whether it carries chroma.
    std::uint8_t* uo = uPlane + static_cast<long>(row / 2) * chromaRow;
    std::uint8_t* vo = vPlane + static_cast<long>(row / 2) * chromaRow;
    for (int c = 0; c < chromaRow; ++c) {
      const std::uint8_t* pair = p + 6 * c;
      const std::uint32_t sum = ForwardSum(t, pair);
      yo[2 * c] = static_cast<std::uint8_t>(sum);
      yo[2 * c + 1] = static_cast<std::uint8_t>(ForwardSum(t, pair + 3));
      uo[c] = static_cast<std::uint8_t>(((sum >> 10) & 0xFF) - 128);
      vo[c] = static_cast<std::uint8_t>(((sum >> 20) & 0xFF) - 128);
    }
    if ((width & 1) != 0)
      yo[width - 1] = static_cast<std::uint8_t>(ForwardSum(t, p + 3 * (width - 1)));
  }
}
