#include "SpectrumTransform.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>

namespace {

// FFTW's planner is not thread-safe; running a plan is.
std::mutex& PlannerLock() {
  static std::mutex lock;
  return lock;
}

fftw_complex* AsFftw(SpectrumTransform::Bin* bins) { return reinterpret_cast<fftw_complex*>(bins); }

}  // namespace

SpectrumTransform::SpectrumTransform() {
  std::lock_guard<std::mutex> hold(PlannerLock());
  reals_ = fftw_alloc_real(kSize);
  bins_ = reinterpret_cast<Bin*>(fftw_alloc_complex(kBins));
  if (reals_ == nullptr || bins_ == nullptr) return;
  // Estimated plans are the same on every run, so the output does not vary from one start to
  // the next; for real transforms of this size they are as fast as measured ones.
  forward_ = fftw_plan_dft_r2c_1d(kSize, reals_, AsFftw(bins_), FFTW_ESTIMATE);
  inverse_ = fftw_plan_dft_c2r_1d(kSize, AsFftw(bins_), reals_, FFTW_ESTIMATE);
}

SpectrumTransform::~SpectrumTransform() {
  std::lock_guard<std::mutex> hold(PlannerLock());
  if (forward_ != nullptr) fftw_destroy_plan(forward_);
  if (inverse_ != nullptr) fftw_destroy_plan(inverse_);
  fftw_free(reals_);
  fftw_free(bins_);
}

void SpectrumTransform::Forward(const double* in, Bin* out) {
  if (!Ready()) return;
  auto* input = const_cast<double*>(in);  // an r2c plan leaves its input alone
  const bool direct = fftw_alignment_of(input) == fftw_alignment_of(reals_) &&
                      fftw_alignment_of(reinterpret_cast<double*>(out)) ==
                          fftw_alignment_of(reinterpret_cast<double*>(bins_));
  if (direct) return fftw_execute_dft_r2c(forward_, input, AsFftw(out));
  std::copy_n(in, kSize, reals_);
  fftw_execute(forward_);
  std::copy_n(bins_, kBins, out);
}

void SpectrumTransform::Inverse(Bin* in, double* out) {
  if (!Ready()) return;
  const bool direct = fftw_alignment_of(reinterpret_cast<double*>(in)) ==
                          fftw_alignment_of(reinterpret_cast<double*>(bins_)) &&
                      fftw_alignment_of(out) == fftw_alignment_of(reals_);
  if (direct) return fftw_execute_dft_c2r(inverse_, AsFftw(in), out);
  std::copy_n(in, kBins, bins_);
  fftw_execute(inverse_);
  std::copy_n(reals_, kSize, out);
}
