#include "Hartley.h"

#include <cmath>
#include <numbers>

Hartley::Hartley() : sine_(kMaxSize) {
  for (int i = 0; i < kMaxSize; ++i) sine_[i] = std::sin(2.0 * std::numbers::pi * i / kMaxSize);
}

void Hartley::Transform(double* x, int n) const {
  // 4-point butterflies.
  for (int s = 0; s < n; s += 4) {
    const double a = x[s] + x[s + 1];
    const double b = x[s] - x[s + 1];
    const double c = x[s + 2] + x[s + 3];
    const double d = x[s + 2] - x[s + 3];
    x[s] = a + c;
    x[s + 1] = b + d;
    x[s + 2] = a - c;
    x[s + 3] = b - d;
  }
  // 8-point butterflies: the odd twiddles are all 1/sqrt(2).
  constexpr double kRoot2Half = 0.7071067811865476;
  for (int s = 0; s + 8 <= n; s += 8) {
    double* e = x + s;
    double* o = x + s + 4;
    const double t1 = (o[1] + o[3]) * kRoot2Half;
    const double t3 = (o[1] - o[3]) * kRoot2Half;
    const double o0 = o[0];
    const double o2 = o[2];
    o[0] = e[0] - o0;
    e[0] += o0;
    o[2] = e[2] - o2;
    e[2] += o2;
    o[1] = e[1] - t1;
    e[1] += t1;
    o[3] = e[3] - t3;
    e[3] += t3;
  }
  // Larger blocks: H[k] = E[k] + cos O[k] + sin O[h - k], H[k + h] = E[k] - (...).
  for (int m = 16; m <= n; m *= 2) {
    const int h = m / 2;
    const int step = kMaxSize / m;
    for (int s = 0; s < n; s += m) {
      double* e = x + s;
      double* o = x + s + h;
      const double o0 = o[0];
      o[0] = e[0] - o0;
      e[0] += o0;
      const double oq = o[h / 2];
      o[h / 2] = e[h / 2] - oq;
      e[h / 2] += oq;
      for (int k = 1; k < h / 2; ++k) {
        const double sn = sine_[k * step];
        const double cs = sine_[(k * step + kMaxSize / 4) & (kMaxSize - 1)];
        const double ok = o[k];
        const double ohk = o[h - k];
        const double t1 = cs * ok + sn * ohk;
        const double t2 = sn * ok - cs * ohk;
        const double ek = e[k];
        const double ehk = e[h - k];
        e[k] = ek + t1;
        o[k] = ek - t1;
        e[h - k] = ehk + t2;
        o[h - k] = ehk - t2;
      }
    }
  }
}
