#pragma once
// Spectra of 8192 real values and back, through FFTW's real transforms (FFTW stays out of this
// header). Plans are made once per object; an object serves one thread at a time.
#include <complex>

struct fftw_plan_s;

class SpectrumTransform {
 public:
  static constexpr int kSize = 8192;
  static constexpr int kBins = kSize / 2 + 1;
  using Bin = std::complex<double>;

  SpectrumTransform();
  ~SpectrumTransform();
  SpectrumTransform(const SpectrumTransform&) = delete;
  SpectrumTransform& operator=(const SpectrumTransform&) = delete;

  // False when FFTW could not plan (out of memory); the transforms then do nothing.
  bool Ready() const { return forward_ != nullptr && inverse_ != nullptr; }

  // out[k] = sum over m of in[m] e^(-2 pi i m k / kSize), for k = 0 .. kSize / 2.
  void Forward(const double* in, Bin* out);
  // out[m] = sum over all kSize bins of in[k] e^(2 pi i m k / kSize), the upper half being the
  // conjugates of the lower: unnormalised, so Inverse(Forward(x)) = kSize x. `in` is used as
  // work space and left undefined.
  void Inverse(Bin* in, double* out);

 private:
  fftw_plan_s* forward_ = nullptr;
  fftw_plan_s* inverse_ = nullptr;
  // FFTW-aligned areas the plans were made on; a caller's array aligned otherwise is copied
  // through them.
  double* reals_ = nullptr;
  Bin* bins_ = nullptr;
};
