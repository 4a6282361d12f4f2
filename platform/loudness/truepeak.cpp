#include "platform/loudness/truepeak.h"

#include <algorithm>
#include <array>
#include <cmath>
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

// The interpolated values of one phase for `count` positions of a line whose first kTaps - 1
// entries are history: out[m] from line[m .. m + kTaps - 1].
void Interpolate(const float* line, std::size_t count, const Phase& c, float* out) {
  for (std::size_t m = 0; m < count; ++m) {
    float y = 0;
    for (int j = 0; j < TruePeakMeter::kTaps; ++j)
      y += c[j] * line[m + TruePeakMeter::kTaps - 1 - j];
    out[m] = y;
  }
}

float LargestMagnitude(const float* v, std::size_t count, float peak) {
  // Eight running maxima, so the loop needs no ordering between its steps.
  std::array<float, 8> lanes{};
  std::size_t m = 0;
  for (; m + 8 <= count; m += 8)
    for (int l = 0; l < 8; ++l) lanes[l] = std::max(lanes[l], std::fabs(v[m + l]));
  for (; m < count; ++m) peak = std::max(peak, std::fabs(v[m]));
  for (const float l : lanes) peak = std::max(peak, l);
  return peak;
}

}  // namespace

void TruePeakMeter::Open(int channels) {
  channels_ = channels;
  lines_.assign(static_cast<std::size_t>(channels), std::vector<float>(kTaps - 1, 0.0f));
  peak_ = 0;
}

void TruePeakMeter::Add(const float* interleaved, std::size_t frames) {
  if (frames == 0) return;
  interpolated_.resize(frames);
  for (int c = 0; c < channels_; ++c) {
    std::vector<float>& line = lines_[static_cast<std::size_t>(c)];
    line.resize(kTaps - 1 + frames);
    for (std::size_t i = 0; i < frames; ++i)
      line[kTaps - 1 + i] = interleaved[i * static_cast<std::size_t>(channels_) + c];
    // The samples themselves (phase 0), then the three points between each two of them.
    peak_ = LargestMagnitude(line.data() + kTaps - 1, frames, peak_);
    for (const Phase& phase : Phases()) {
      Interpolate(line.data(), frames, phase, interpolated_.data());
      peak_ = LargestMagnitude(interpolated_.data(), frames, peak_);
    }
    // The newest samples are the next chunk's history.
    std::copy(line.end() - (kTaps - 1), line.end(), line.begin());
    line.resize(kTaps - 1);
  }
}

}  // namespace wavro::loudness
