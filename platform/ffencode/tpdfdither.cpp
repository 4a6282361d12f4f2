#include "platform/ffencode/tpdfdither.h"

#include <cmath>

namespace ffencode {

double TpdfDither::Next() {
  // xorshift64*: fast, and good enough that the noise has no pattern one could hear.
  auto uniform = [this] {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<double>((state_ * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-53;
  };
  const double a = uniform();
  return a - uniform();
}

namespace {

// floor(v) for |v| < 2^32 without a call into the maths library: truncation of a value made
// positive by an offset is its floor. The offset is small enough to leave the fraction 20 bits
// (an offset of 2^52 would round it away).
inline std::int64_t Floor(double v) {
  constexpr double kOffset = 4294967296.0;  // 2^32
  return static_cast<std::int64_t>(v + kOffset) - static_cast<std::int64_t>(kOffset);
}

// v within ±limit, where Floor is defined; a NaN (damage in a floating-point source) is silence.
inline double Bounded(double v, double limit) {
  if (std::isnan(v)) return 0.5;
  return v < -limit ? -limit : v > limit ? limit : v;
}

}  // namespace

void TpdfDither::ToInt32(const double* in, std::size_t count, int bits, int shift,
                         std::int32_t* out) {
  const double scale = std::ldexp(1.0, bits - 1);
  const auto high = static_cast<std::int64_t>(scale) - 1;
  const auto low = -static_cast<std::int64_t>(scale);
  for (std::size_t i = 0; i < count; ++i) {
    std::int64_t v = Floor(Bounded(in[i] * scale + Next() + 0.5, scale + 2));
    v = v > high ? high : v < low ? low : v;
    // The shift of a negative value as multiplication, which is defined for it.
    out[i] = static_cast<std::int32_t>(v * (std::int64_t{1} << shift));
  }
}

void TpdfDither::ToInt16(const double* in, std::size_t count, std::int16_t* out) {
  for (std::size_t i = 0; i < count; ++i) {
    std::int64_t v = Floor(Bounded(in[i] * 32768.0 + Next() + 0.5, 32770.0));
    v = v > 32767 ? 32767 : v < -32768 ? -32768 : v;
    out[i] = static_cast<std::int16_t>(v);
  }
}

}  // namespace ffencode
