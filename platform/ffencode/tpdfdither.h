#pragma once
// Quantises floating-point samples (full scale ±1) to integers of fewer bits with triangular
// (TPDF) dither of ±1 step: the error becomes noise independent of the signal instead of
// distortion that follows it. The same seed gives the same output.

#include <cstddef>
#include <cstdint>

namespace ffencode {

class TpdfDither {
 public:
  explicit TpdfDither(std::uint64_t seed = 0x9E3779B97F4A7C15ull) : state_(seed | 1) {}

  // count samples to `bits`-bit integers (2 to 32), clamped; each result shifted left by
  // shift (24-bit samples kept in 32 bits have a shift of 8).
  void ToInt32(const double* in, std::size_t count, int bits, int shift, std::int32_t* out);
  void ToInt16(const double* in, std::size_t count, std::int16_t* out);

  // One dither value in steps: the sum of two uniform values, within (-1, 1).
  double Next();

 private:
  std::uint64_t state_;
};

}  // namespace ffencode
