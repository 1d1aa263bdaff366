#pragma once
// Fundamental-frequency estimation with the YIN method.
#include <vector>

struct YinResult {
  double pitch = 0.0;  // Hz; negated for the deepest dip when none is below the threshold
  double probability = 0.0;
  double rms = 0.0;
  std::vector<double> periodicity;  // 1 - d'(tau) where d'(tau) < 1, else 0, per lag
};

class Yin {
 public:
  Yin(int bufferSize, int sampleRate, double threshold, bool useFft);
  virtual ~Yin() = default;

  // window: bufferSize samples.
  YinResult getPitch(const double* window) const;

 private:
  int bufferSize_;
  int sampleRate_;
  double threshold_;
  int lags_;
  bool useFft_;
};

// Difference function d[0..lags-1] of a window of 2 * lags samples, through three transforms.
void YinDifferenceFft(const double* x, double* d, int lags);
// The same by direct sums over a window centred on each lag.
void YinDifferenceDirect(const double* x, double* d, int lags);

// Radix-2 complex FFT; does nothing for a size that is not a power of two of at least 2 or when
// an array other than imagIn is null. The inverse divides by the size.
void FftDouble(int size, bool inverse, const double* realIn, const double* imagIn, double* realOut,
               double* imagOut);
