#include "converter/encoding/scalevolume.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The loops below are kept plain so the compiler vectorises them; on x86-64 each is also built
// for AVX2 machines and picked at load time, which doubles the lanes per instruction.
// ThreadSanitizer cannot run the load-time resolver of the clones, so its builds take the default.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define WAVRO_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define WAVRO_VECTOR_CLONES
#endif

namespace {

// Up to this gain the product of any sample and the gain fits an int, so it can be truncated
// directly; above it the value is clamped as a double first.
constexpr double kIntSafeGain = 65535.0;

// Whole steps of this many samples first: a trip count that is a multiple of every vector width
// lets the compiler vectorise without a remainder loop, even with its cheapest cost model (-O2).
constexpr std::size_t kStep = 32;

inline std::int16_t Scale16One(std::int16_t s, double gain) {
  int v = static_cast<int>(s * gain + 0.5);
  v = v < -32768 ? -32768 : v;
  v = v > 32767 ? 32767 : v;
  return static_cast<std::int16_t>(v);
}

inline unsigned char Scale8One(unsigned char u, double gain) {
  int v = static_cast<int>((u - 127) * gain + 0.5) + 127;
  v = v < 0 ? 0 : v;
  v = v > 255 ? 255 : v;
  return static_cast<unsigned char>(v);
}

WAVRO_VECTOR_CLONES
void Scale16(unsigned char* p, int count, double gain) {
  const std::size_t n = static_cast<std::size_t>(count);
  const std::size_t whole = n & ~(kStep - 1);
  for (std::size_t i = 0; i < whole; ++i) {
    std::int16_t s;
    std::memcpy(&s, p + 2 * i, 2);  // the block need not be aligned
    s = Scale16One(s, gain);
    std::memcpy(p + 2 * i, &s, 2);
  }
  for (std::size_t i = whole; i < n; ++i) {
    std::int16_t s;
    std::memcpy(&s, p + 2 * i, 2);
    s = Scale16One(s, gain);
    std::memcpy(p + 2 * i, &s, 2);
  }
}

WAVRO_VECTOR_CLONES
void Scale8(unsigned char* p, int count, double gain) {
  const std::size_t n = static_cast<std::size_t>(count);
  const std::size_t whole = n & ~(kStep - 1);
  for (std::size_t i = 0; i < whole; ++i) p[i] = Scale8One(p[i], gain);
  for (std::size_t i = whole; i < n; ++i) p[i] = Scale8One(p[i], gain);
}

// Clamping before the truncation gives the same result as clamping the truncated value.
double Clamp(double v, double lo, double hi) {
  v = v < lo ? lo : v;
  return v > hi ? hi : v;
}

void Scale16Huge(unsigned char* p, int count, double gain) {
  for (int i = 0; i < count; ++i) {
    std::int16_t s;
    std::memcpy(&s, p + 2 * i, 2);
    s = static_cast<std::int16_t>(Clamp(s * gain + 0.5, -32768.0, 32767.0));
    std::memcpy(p + 2 * i, &s, 2);
  }
}

void Scale8Huge(unsigned char* p, int count, double gain) {
  for (int i = 0; i < count; ++i)
    p[i] = static_cast<unsigned char>(Clamp((p[i] - 127) * gain + 0.5, -127.0, 128.0) + 127);
}

// 24- and 32-bit integers: rounded to nearest and clamped, through a double, which holds every
// 32-bit product exactly enough.
void ScaleWide(unsigned char* p, int count, int bytes, double gain) {
  const double hi = bytes == 3 ? 8388607.0 : 2147483647.0;
  for (int i = 0; i < count; ++i, p += bytes) {
    std::uint32_t u = 0;
    for (int b = 0; b < bytes; ++b) u |= static_cast<std::uint32_t>(p[b]) << (8 * b);
    if (bytes == 3) u <<= 8;  // sign-extended below by the arithmetic shift
    auto s = static_cast<std::int32_t>(u);
    if (bytes == 3) s >>= 8;
    const auto v = static_cast<std::int64_t>(std::nearbyint(Clamp(s * gain, -hi - 1, hi)));
    for (int b = 0; b < bytes; ++b) p[b] = static_cast<unsigned char>(v >> (8 * b));
  }
}

WAVRO_VECTOR_CLONES
void ScaleFloat(unsigned char* p, int count, float gain) {
  for (int i = 0; i < count; ++i) {
    float f;
    std::memcpy(&f, p + 4 * i, 4);
    f *= gain;
    std::memcpy(p + 4 * i, &f, 4);
  }
}

void ScaleDouble(unsigned char* p, int count, double gain) {
  for (int i = 0; i < count; ++i) {
    double d;
    std::memcpy(&d, p + 8 * i, 8);
    d *= gain;
    std::memcpy(p + 8 * i, &d, 8);
  }
}

}  // namespace

void ScaleVolume(void* block, int byteCount, int volume, int bitsPerSample) {
  if (volume == 100) return;
  const int bytes = bitsPerSample / 8;
  if (bytes == 1 || bytes == 2) ScaleGain(block, byteCount, volume / 100.0, bytes * 8);
}

void ScaleGain(void* block, int byteCount, double gain, int bitsPerSample, bool isFloat) {
  if (gain == 1.0 || block == nullptr || byteCount <= 0) return;
  const bool intSafe = gain <= kIntSafeGain && gain >= -kIntSafeGain;
  auto* p = static_cast<unsigned char*>(block);
  if (isFloat) {
    if (bitsPerSample == 32) ScaleFloat(p, byteCount / 4, static_cast<float>(gain));
    if (bitsPerSample == 64) ScaleDouble(p, byteCount / 8, gain);
    return;
  }
  switch (bitsPerSample) {
    case 16:
      (intSafe ? Scale16 : Scale16Huge)(p, byteCount / 2, gain);
      break;
    case 8:
      (intSafe ? Scale8 : Scale8Huge)(p, byteCount, gain);
      break;
    case 24:
      ScaleWide(p, byteCount / 3, 3, gain);
      break;
    case 32:
      ScaleWide(p, byteCount / 4, 4, gain);
      break;
    default:
      break;
  }
}
