#include "platform/loudness/loudnessmeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>

namespace wavro::loudness {

namespace {

// The library filters and gates; the peaks and the range are found here, from what passes anyway
// (its range mode would keep three seconds of filtered samples and sum them every second, and
// its peak mode looks at every sample a second time).
constexpr int kMode = EBUR128_MODE_I;
// Frames converted to float per call into the library.
constexpr std::size_t kChunkFrames = 4096;

// One sample of `kBytes` bytes (a float of 4 or 8 where kFloat) as a float of full scale 1.
template <int kBytes, bool kFloat>
float SampleAt(const unsigned char* p) {
  if constexpr (kBytes == 1) {
    return (static_cast<int>(p[0]) - 128) / 128.0f;
  } else if constexpr (kBytes == 2) {
    std::int16_t s;
    std::memcpy(&s, p, 2);
    return s / 32768.0f;
  } else if constexpr (kBytes == 3) {
    const std::int32_t s = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 |
                                                     static_cast<std::uint32_t>(p[1]) << 16 |
                                                     static_cast<std::uint32_t>(p[2]) << 24);
    return static_cast<float>(s / 2147483648.0);
  } else if constexpr (kBytes == 8) {
    double d;
    std::memcpy(&d, p, 8);
    return static_cast<float>(d);
  } else if constexpr (kFloat) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
  } else {
    std::int32_t s;
    std::memcpy(&s, p, 4);
    return static_cast<float>(s / 2147483648.0);
  }
}

template <int kBytes, bool kFloat = false>
void ToFloats(const unsigned char* p, std::size_t samples, float* out) {
  for (std::size_t i = 0; i < samples; ++i) out[i] = SampleAt<kBytes, kFloat>(p + i * kBytes);
}

// The layout is chosen once per block, not once per sample.
void ToFloats(const unsigned char* p, std::size_t samples, int bytes, SampleKind kind, float* out) {
  switch (bytes) {
    case 1:
      return ToFloats<1>(p, samples, out);
    case 2:
      return ToFloats<2>(p, samples, out);
    case 3:
      return ToFloats<3>(p, samples, out);
    case 8:
      return ToFloats<8, true>(p, samples, out);
    default:
      return kind == SampleKind::kFloat ? ToFloats<4, true>(p, samples, out)
                                        : ToFloats<4>(p, samples, out);
  }
}

double EnergyOf(double lufs) {
  return std::pow(10.0, (lufs + 0.691) / 10);
}

double Mean(const std::deque<double>& v, std::size_t last) {
  double sum = 0;
  for (std::size_t i = v.size() - last; i < v.size(); ++i) sum += v[i];
  return sum / static_cast<double>(last);
}

}  // namespace

struct LoudnessMeter::State {
  explicit State(ebur128_state* s) : st(s) {}
  ~State() { ebur128_destroy(&st); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ebur128_state* st;
};

LoudnessMeter::LoudnessMeter() = default;
LoudnessMeter::~LoudnessMeter() = default;
LoudnessMeter::LoudnessMeter(LoudnessMeter&&) noexcept = default;
LoudnessMeter& LoudnessMeter::operator=(LoudnessMeter&&) noexcept = default;

bool LoudnessMeter::Open(int channels, unsigned long sampleRate, int bitsPerSample, SampleKind kind,
                         bool truePeak) {
  state_.reset();
  partial_.clear();
  const bool intOk = kind == SampleKind::kInt && (bitsPerSample == 8 || bitsPerSample == 16 ||
                                                  bitsPerSample == 24 || bitsPerSample == 32);
  const bool floatOk = kind == SampleKind::kFloat && (bitsPerSample == 32 || bitsPerSample == 64);
  if (channels <= 0 || sampleRate == 0 || !(intOk || floatOk)) return false;
  // The true peak is found by a meter of our own (see truepeak.h), not the library's.
  ebur128_state* st = ebur128_init(static_cast<unsigned>(channels), sampleRate, kMode);
  if (st == nullptr) return false;
  state_ = std::make_unique<State>(st);
  // 5.1 and wider arrive in the WAVE order (front left, right, centre, LFE, then the surround
  // pairs). The library leaves the LFE out of 5.1 and ignores every channel past the sixth: the
  // side pair of 7.1 counts here, weighted as surround channels are.
  if (channels >= 6) {
    ebur128_set_channel(st, 3, EBUR128_UNUSED);
    for (int c = 4; c < channels; ++c)
      ebur128_set_channel(st, static_cast<unsigned>(c), EBUR128_LEFT_SURROUND);
  }
  channels_ = channels;
  truePeakMeter_.Open(channels, truePeak);
  bytesPerSample_ = bitsPerSample / 8;
  kind_ = kind;
  scratch_.resize(kChunkFrames * static_cast<std::size_t>(channels));
  blocks_.clear();
  steps_.clear();
  stepsSeen_ = 0;
  shortTerm_.clear();
  framesPerStep_ = std::max<std::size_t>(1, (sampleRate + 5) / 10);
  framesToStep_ = framesPerStep_;
  return true;
}

bool LoudnessMeter::AddFrames(const unsigned char* p, std::size_t frames) {
  const std::size_t frameBytes = static_cast<std::size_t>(channels_) * bytesPerSample_;
  while (frames > 0) {
    const std::size_t n = std::min(frames, kChunkFrames);
    const std::size_t samples = n * static_cast<std::size_t>(channels_);
    ToFloats(p, samples, bytesPerSample_, kind_, scratch_.data());
    if (!Feed(scratch_.data(), n)) return false;
    truePeakMeter_.Add(scratch_.data(), n);
    p += n * frameBytes;
    frames -= n;
  }
  return true;
}

bool LoudnessMeter::Feed(const float* samples, std::size_t frames) {
  // In steps of the library's own 100 ms (a frame more at rates that are no multiple of ten),
  // ending where it ends one: the mean square of each step, read from the library, gives the
  // 400 ms gating blocks (four steps) and the 3 s short-term values of the range (thirty steps,
  // one a second as the library's range takes them).
  while (frames > 0) {
    const std::size_t n = std::min(frames, framesToStep_);
    if (ebur128_add_frames_float(state_->st, samples, n) != EBUR128_SUCCESS) return false;
    samples += n * static_cast<std::size_t>(channels_);
    frames -= n;
    framesToStep_ -= n;
    if (framesToStep_ == 0) {
      framesToStep_ = framesPerStep_;
      double step = 0;
      if (ebur128_loudness_window(state_->st, 100, &step) != EBUR128_SUCCESS) return false;
      steps_.push_back(EnergyOf(step));
      if (steps_.size() > kShortTermSteps) steps_.pop_front();
      ++stepsSeen_;
      if (stepsSeen_ >= 4) blocks_.push_back(static_cast<float>(Mean(steps_, 4)));
      if (stepsSeen_ >= kShortTermSteps && stepsSeen_ % 10 == 0)
        shortTerm_.push_back(Mean(steps_, kShortTermSteps));
    }
  }
  return true;
}

bool LoudnessMeter::Add(const void* data, std::size_t bytes) {
  if (state_ == nullptr) return false;
  const auto* p = static_cast<const unsigned char*>(data);
  const std::size_t frameBytes = static_cast<std::size_t>(channels_) * bytesPerSample_;
  if (!partial_.empty()) {
    const std::size_t take = std::min(bytes, frameBytes - partial_.size());
    partial_.insert(partial_.end(), p, p + take);
    p += take;
    bytes -= take;
    if (partial_.size() < frameBytes) return true;
    if (!AddFrames(partial_.data(), 1)) return false;
    partial_.clear();
  }
  const std::size_t frames = bytes / frameBytes;
  if (!AddFrames(p, frames)) return false;
  partial_.assign(p + frames * frameBytes, p + bytes);
  return true;
}

Measurement LoudnessMeter::Result() const {
  Measurement m;
  m.integrated = -std::numeric_limits<double>::infinity();
  if (state_ == nullptr) return m;
  ebur128_loudness_global(state_->st, &m.integrated);
  m.range = LoudnessRange(shortTerm_);
  m.samplePeak = truePeakMeter_.SamplePeak();
  m.truePeak = truePeakMeter_.Peak();
  return m;
}

double LoudnessRange(std::vector<double> shortTerm) {
  // EBU Tech 3342: short-term values under -70 LUFS are left out, then those 20 LU under the mean
  // power of the rest; the range runs from the 10th to the 95th percentile of what remains.
  const double absoluteGate = EnergyOf(-70);
  // A value that is no finite number (a NaN or an infinity in the samples) passes no gate.
  std::erase_if(shortTerm, [&](double e) { return !std::isfinite(e) || e < absoluteGate; });
  if (shortTerm.empty()) return 0;
  double sum = 0;
  for (const double e : shortTerm) sum += e;
  const double relativeGate = sum / static_cast<double>(shortTerm.size()) * 0.01;
  std::erase_if(shortTerm, [&](double e) { return e < relativeGate; });
  if (shortTerm.empty()) return 0;
  std::sort(shortTerm.begin(), shortTerm.end());
  auto percentile = [&](double p) {
    return shortTerm[static_cast<std::size_t>(
        std::lround(static_cast<double>(shortTerm.size() - 1) * p))];
  };
  return 10 * std::log10(percentile(0.95) / percentile(0.10));
}

double GatedLoudness(const std::vector<const std::vector<float>*>& blocks) {
  const double absoluteGate = EnergyOf(-70);
  double sum = 0;
  std::size_t count = 0;
  for (const auto* track : blocks)
    for (const float e : *track)
      if (std::isfinite(e) && e >= absoluteGate) {
        sum += e;
        ++count;
      }
  const double none = -std::numeric_limits<double>::infinity();
  if (count == 0) return none;
  const double relativeGate = sum / static_cast<double>(count) * 0.1;  // -10 LU
  sum = 0;
  count = 0;
  for (const auto* track : blocks)
    for (const float e : *track)
      if (std::isfinite(e) && e >= absoluteGate && e >= relativeGate) {
        sum += e;
        ++count;
      }
  return count == 0 ? none : 10 * std::log10(sum / static_cast<double>(count)) - 0.691;
}

}  // namespace wavro::loudness
