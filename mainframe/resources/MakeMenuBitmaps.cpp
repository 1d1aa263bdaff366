// Draws the menus' bitmaps as 24-bit .bmp files, the form the program's resources carry them in:
// the tray menu's item backgrounds (153, 154 selected) and icons (156 unlocked, 157 settings,
// 158 locked), and the highlight of the main and add menus (159).
//   MakeMenuBitmaps <folder to write into>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Rgb {
  int r, g, b;
};

class Picture {
 public:
  Picture(int w, int h, Rgb fill) : w_(w), h_(h), px_(static_cast<size_t>(w) * h, fill) {}

  void Set(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[static_cast<size_t>(y) * w_ + x] = c;
  }
  void Box(int x0, int y0, int x1, int y1, Rgb c) {  // inclusive corners
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Set(x, y, c);
  }
  // Top to bottom from one colour to the other.
  void Gradient(Rgb top, Rgb bottom) {
    for (int y = 0; y < h_; ++y) {
      const double t = h_ > 1 ? static_cast<double>(y) / (h_ - 1) : 0;
      const Rgb c{static_cast<int>(top.r + (bottom.r - top.r) * t),
                  static_cast<int>(top.g + (bottom.g - top.g) * t),
                  static_cast<int>(top.b + (bottom.b - top.b) * t)};
      Box(0, y, w_ - 1, y, c);
    }
  }
  void Ring(double cx, double cy, double inner, double outer, Rgb c) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        if (d >= inner && d <= outer) Set(x, y, c);
      }
  }

  bool Save(const std::string& path) const {
    const int stride = ((w_ * 24 + 31) / 32) * 4;
    const uint32_t image = static_cast<uint32_t>(stride) * static_cast<uint32_t>(h_);
    std::vector<uint8_t> out(54 + image, 0);
    auto put16 = [&](size_t at, uint32_t v) {
      out[at] = v & 0xFF;
      out[at + 1] = (v >> 8) & 0xFF;
    };
    auto put32 = [&](size_t at, uint32_t v) {
      put16(at, v & 0xFFFF);
      put16(at + 2, v >> 16);
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<uint32_t>(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w_));
    put32(22, static_cast<uint32_t>(h_));  // positive: rows bottom-up
    put16(26, 1);
    put16(28, 24);
    put32(34, image);
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        const Rgb& c = px_[static_cast<size_t>(h_ - 1 - y) * w_ + x];
        uint8_t* p = &out[54 + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3];
        p[0] = static_cast<uint8_t>(c.b);
        p[1] = static_cast<uint8_t>(c.g);
        p[2] = static_cast<uint8_t>(c.r);
      }
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(f);
  }

 private:
  int w_, h_;
  std::vector<Rgb> px_;
};

// The tray item's background where the icons sit, so they blend into it.
constexpr Rgb kIconBack{246, 246, 246};
constexpr Rgb kGreen{92, 171, 26}, kDarkGreen{63, 122, 18};

// A padlock: grey shackle (closed or open to the right), coloured body.
Picture Lock(bool locked, Rgb body) {
  Picture p(16, 16, kIconBack);
  const Rgb shackle{110, 110, 110};
  p.Box(5, 2, 10, 2, shackle);
  p.Box(4, 3, 4, 7, shackle);
  if (locked)
    p.Box(11, 3, 11, 7, shackle);
  else
    p.Box(11, 3, 11, 4, shackle);  // lifted: the right leg stops short of the body
  p.Box(2, 7, 13, 14, body);
  p.Box(7, 9, 8, 12, Rgb{255, 255, 255});  // the keyhole
  return p;
}

Picture Gear() {
  Picture p(16, 16, kIconBack);
  const Rgb steel{90, 110, 140};
  p.Ring(8, 8, 2.2, 5.5, steel);
  for (int k = 0; k < 8; ++k) {  // eight teeth
    const double a = k * M_PI / 4;
    const int x = static_cast<int>(std::lround(8 + 6.2 * std::cos(a) - 0.5));
    const int y = static_cast<int>(std::lround(8 + 6.2 * std::sin(a) - 0.5));
    p.Box(x, y, x + 1, y + 1, steel);
  }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeMenuBitmaps <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  Picture item(280, 29, kIconBack);
  item.Gradient(Rgb{251, 251, 251}, Rgb{238, 238, 238});
  Picture selected(280, 29, kGreen);
  selected.Gradient(kGreen, kDarkGreen);
  Picture highlight(120, 25, kGreen);
  highlight.Gradient(kGreen, kDarkGreen);
  const struct {
    int id;
    Picture picture;
  } all[] = {{153, item},
             {154, selected},
             {156, Lock(false, kGreen)},
             {157, Gear()},
             {158, Lock(true, Rgb{230, 90, 58})},
             {159, highlight}};
  for (const auto& [id, picture] : all) {
    const std::string path = dir + "/" + std::to_string(id) + ".bmp";
    if (!picture.Save(path)) {
      std::fprintf(stderr, "MakeMenuBitmaps: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
