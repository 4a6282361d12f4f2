#include "platform/loudness/truepeak.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace wavro::loudness {

namespace {

using Phase = std::array<float, TruePeakMeter::kTaps>;

// A 49-tap interpolator for four times the rate, a sinc under a Kaiser window (beta 7, about 70 dB
// of stop band), centred on tap 24: its phase 0 is the sample itself, phases 1 to 3 have twelve
// taps each, every phase normalised to a gain of one. Tap j of a phase weighs the sample j
// before the newest.
std::array<Phase, 3> MakePhases() {
  constexpr int kLength = 4 * TruePeakMeter::kTaps + 1;
  constexpr double kBeta = 7.0;
  auto bessel0 = [](double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 30; ++k) {
      term *= (x / (2 * k)) * (x / (2 * k));
      sum += term;
    }
    return sum;
  };
  std::array<double, kLength> h{};
  for (int n = 0; n < kLength; ++n) {
    const double t = (n - 24) / 4.0;
    const double sinc = t == 0 ? 1 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
    const double r = (n - 24) / 24.0;
    h[n] = sinc * bessel0(kBeta * std::sqrt(1 - r * r)) / bessel0(kBeta);
  }
  std::array<Phase, 3> phases{};
  for (int k = 1; k <= 3; ++k) {
    double sum = 0;
    for (int j = 0; j < TruePeakMeter::kTaps; ++j) sum += h[4 * j + k];
    // The signal at m - 6 + k/4 is the sum over j of h[4j + k] times the sample m - j.
    for (int j = 0; j < TruePeakMeter::kTaps; ++j)
      phases[k - 1][j] = static_cast<float>(h[4 * j + k] / sum);
  }
  return phases;
}

const std::array<Phase, 3>& Phases() {
  static const std::array<Phase, 3> phases = MakePhases();
  return phases;
}

// A float's magnitude as the bits of its absolute value, which order as the values do; a NaN
// counts as nothing.
std::int32_t MagnitudeBits(const float* v) {
  std::int32_t b;
  std::memcpy(&b, v, sizeof b);
  b &= 0x7fffffff;
  return b > 0x7f800000 ? 0 : b;
}

float LargestMagnitude(const float* v, std::size_t count, float peak) {
  // Eight running maxima of integers, so the loop needs no ordering between its steps and
  // becomes vector code on any processor.
  std::array<std::int32_t, 8> lanes{};
  std::size_t m = 0;
  for (; m + 8 <= count; m += 8)
    for (int l = 0; l < 8; ++l) {
      const std::int32_t b = MagnitudeBits(v + m + l);
      lanes[l] = lanes[l] > b ? lanes[l] : b;
    }
  std::int32_t most = 0;
  for (; m < count; ++m) most = std::max(most, MagnitudeBits(v + m));
  for (const std::int32_t l : lanes) most = std::max(most, l);
  float f;
  std::memcpy(&f, &most, sizeof f);
  return std::max(peak, f);
}

// Interpolated points are worked out, or passed over, this many at a time; every loop over them
// has a length the compiler knows.
constexpr std::size_t kBlock = 32;
constexpr std::size_t kWindow = kBlock + TruePeakMeter::kTaps - 1;  // the samples a block reads

// No point of a phase is larger than its taps' magnitudes together times the largest sample it
// weighs; the largest such sum of the three phases, a little over for the float sums' rounding.
float LargestGain() {
  static const float gain = [] {
    double most = 0;
    for (const Phase& c : Phases()) {
      double sum = 0;
      for (const float t : c) sum += std::fabs(t);
      most = std::max(most, sum);
    }
    return static_cast<float>(most * 1.0001);
  }();
  return gain;
}

// The largest magnitude among `peak` (what the measure has found already) and the three points
// between each two samples of a line whose first kTaps - 1 entries are history and which has
// kBlock - 1 entries of room after its `count` samples. A block whose samples cannot make a point
// above `peak` is not interpolated: in music that is most of them.
float LargestBetween(const float* line, std::size_t count, float peak) {
  const std::array<Phase, 3>& phases = Phases();
  const float gain = LargestGain();
  for (std::size_t at = 0; at < count; at += kBlock) {
    const float* x = line + at;
    const std::size_t n = std::min(kBlock, count - at);
    if (LargestMagnitude(x, std::min(kWindow, n + TruePeakMeter::kTaps - 1), 0) * gain <= peak)
      continue;
    // Phase by phase: y[m] is the point for the window whose newest sample is sample at + m of
    // the chunk, where tap j weighs the sample j before that one.
    for (const Phase& c : phases) {
      float y[kBlock];
      for (std::size_t m = 0; m < kBlock; ++m) {
        float sum = 0;
        for (int j = 0; j < TruePeakMeter::kTaps; ++j)
          sum += c[j] * x[m + TruePeakMeter::kTaps - 1 - j];
        y[m] = sum;
      }
      // Past the chunk's end are the room's entries: not looked at.
      peak = LargestMagnitude(y, n, peak);
    }
  }
  return peak;
}

}  // namespace

void TruePeakMeter::Open(int channels, bool interpolate) {
  channels_ = channels;
  interpolate_ = interpolate;
  lines_.assign(interpolate ? static_cast<std::size_t>(channels) : 0,
                std::vector<float>(kTaps - 1, 0.0f));
  samplePeak_ = 0;
  peak_ = 0;
}

void TruePeakMeter::Add(const float* interleaved, std::size_t frames) {
  if (frames == 0) return;
  samplePeak_ =
      LargestMagnitude(interleaved, frames * static_cast<std::size_t>(channels_), samplePeak_);
  peak_ = std::max(peak_, samplePeak_);
  if (!interpolate_) return;
  for (int c = 0; c < channels_; ++c) {
    // Grown once to the largest chunk; what lies past this chunk is left as it was.
    std::vector<float>& line = lines_[static_cast<std::size_t>(c)];
    if (line.size() < kTaps - 1 + frames + kBlock - 1) line.resize(kTaps - 1 + frames + kBlock - 1);
    for (std::size_t i = 0; i < frames; ++i)
      line[kTaps - 1 + i] = interleaved[i * static_cast<std::size_t>(channels_) + c];
    peak_ = LargestBetween(line.data(), frames, peak_);
    // The newest samples are the next chunk's history.
    std::copy(line.begin() + static_cast<std::ptrdiff_t>(frames),
              line.begin() + static_cast<std::ptrdiff_t>(frames + kTaps - 1), line.begin());
  }
}

}  // namespace wavro::loudness
