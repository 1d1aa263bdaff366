#include "Hartley.h"

#include <cmath>
#include <numbers>

Hartley::Hartley() : sine_(kMaxSize), halves_(kMaxSize / 2) {
  for (int i = 0; i < kMaxSize; ++i) sine_[i] = std::sin(2.0 * std::numbers::pi * i / kMaxSize);
}

template <class T>
void Hartley::Run(T* x, int n) const {
  // 4-point butterflies.
  for (int s = 0; s < n; s += 4) {
    const T a = x[s] + x[s + 1];
    const T b = x[s] - x[s + 1];
    const T c = x[s + 2] + x[s + 3];
    const T d = x[s + 2] - x[s + 3];
    x[s] = a + c;
    x[s + 1] = b + d;
    x[s + 2] = a - c;
    x[s + 3] = b - d;
  }
  // 8-point butterflies: the odd twiddles are all 1/sqrt(2).
  constexpr double kRoot2Half = 0.7071067811865476;
  for (int s = 0; s + 8 <= n; s += 8) {
    T* e = x + s;
    T* o = x + s + 4;
    const T t1 = (o[1] + o[3]) * kRoot2Half;
    const T t3 = (o[1] - o[3]) * kRoot2Half;
    const T o0 = o[0];
    const T o2 = o[2];
    o[0] = e[0] - o0;
    e[0] += o0;
    o[2] = e[2] - o2;
    e[2] += o2;
    o[1] = e[1] - t1;
    e[1] += t1;
    o[3] = e[3] - t3;
    e[3] += t3;
  }
  for (int m = 16; m <= n; m *= 2) Stage(x, n, m);
}

// Blocks of m from their halves: H[k] = E[k] + cos O[k] + sin O[h - k], H[k + h] = E[k] - (...).
template <class T>
void Hartley::Stage(T* x, int n, int m) const {
  const int h = m / 2;
  const int step = kMaxSize / m;
  for (int s = 0; s < n; s += m) {
    T* e = x + s;
    T* o = x + s + h;
    const T o0 = o[0];
    o[0] = e[0] - o0;
    e[0] += o0;
    const T oq = o[h / 2];
    o[h / 2] = e[h / 2] - oq;
    e[h / 2] += oq;
    for (int k = 1; k < h / 2; ++k) {
      const double sn = sine_[k * step];
      const double cs = sine_[(k * step + kMaxSize / 4) & (kMaxSize - 1)];
      const T ok = o[k];
      const T ohk = o[h - k];
      const T t1 = cs * ok + sn * ohk;
      const T t2 = sn * ok - cs * ohk;
      const T ek = e[k];
      const T ehk = e[h - k];
      e[k] = ek + t1;
      o[k] = ek - t1;
      e[h - k] = ehk + t2;
      o[h - k] = ehk - t2;
    }
  }
}

// The first half of the bit-reversed input holds the even samples, the second the odd ones:
// both halves go through the paired transform side by side, and one last stage joins them.
void Hartley::Transform(double* data, int n) {
  if (n < 16) return Run(data, n);
  const int half = n / 2;
  for (int i = 0; i < half; ++i) halves_[i] = Pair{data[i], data[half + i]};
  Run(halves_.data(), half);
  for (int i = 0; i < half; ++i) {
    data[i] = halves_[i][0];
    data[half + i] = halves_[i][1];
  }
  Stage(data, n, n);
}

void Hartley::Transform(Pair* data, int n) const { Run(data, n); }
