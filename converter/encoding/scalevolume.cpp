#include "converter/encoding/scalevolume.h"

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

}  // namespace

void ScaleVolume(void* block, int byteCount, int volume, int bitsPerSample) {
  if (volume == 100 || block == nullptr || byteCount <= 0) return;
  const double gain = volume / 100.0;
  const bool intSafe = gain <= kIntSafeGain && gain >= -kIntSafeGain;
  auto* p = static_cast<unsigned char*>(block);
  switch (bitsPerSample / 8) {
    case 2:
      (intSafe ? Scale16 : Scale16Huge)(p, byteCount / 2, gain);
      break;
    case 1:
      (intSafe ? Scale8 : Scale8Huge)(p, byteCount, gain);
      break;
    default:
      break;
  }
}
