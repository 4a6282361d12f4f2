#include "platform/loudness/loudnessmeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace wavro::loudness {

namespace {

constexpr int kMode = EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_SAMPLE_PEAK;
// Frames converted to float per call into the library.
constexpr std::size_t kChunkFrames = 4096;

float SampleAt(const unsigned char* p, int bytes, SampleKind kind) {
  switch (bytes) {
    case 1:
      return (static_cast<int>(p[0]) - 128) / 128.0f;
    case 2: {
      std::int16_t s;
      std::memcpy(&s, p, 2);
      return s / 32768.0f;
    }
    case 3: {
      const std::int32_t s = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 |
                                                       static_cast<std::uint32_t>(p[1]) << 16 |
                                                       static_cast<std::uint32_t>(p[2]) << 24);
      return static_cast<float>(s / 2147483648.0);
    }
    case 8: {
      double d;
      std::memcpy(&d, p, 8);
      return static_cast<float>(d);
    }
    default: {
      if (kind == SampleKind::kFloat) {
        float f;
        std::memcpy(&f, p, 4);
        return f;
      }
      std::int32_t s;
      std::memcpy(&s, p, 4);
      return static_cast<float>(s / 2147483648.0);
    }
  }
}

double Peak(ebur128_state* st, unsigned channels,
            int (*get)(ebur128_state*, unsigned int, double*)) {
  double peak = 0;
  for (unsigned c = 0; c < channels; ++c) {
    double v = 0;
    if (get(st, c, &v) == EBUR128_SUCCESS) peak = std::max(peak, v);
  }
  return peak;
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
  truePeak_ = truePeak;
  truePeakMeter_.Open(channels);
  bytesPerSample_ = bitsPerSample / 8;
  kind_ = kind;
  scratch_.resize(kChunkFrames * static_cast<std::size_t>(channels));
  blocks_.clear();
  framesPerStep_ = std::max<std::size_t>(1, sampleRate / 10);
  framesToStep_ = framesPerStep_;
  framesSeen_ = 0;
  return true;
}

bool LoudnessMeter::AddFrames(const unsigned char* p, std::size_t frames) {
  const std::size_t frameBytes = static_cast<std::size_t>(channels_) * bytesPerSample_;
  while (frames > 0) {
    const std::size_t n = std::min(frames, kChunkFrames);
    const std::size_t samples = n * static_cast<std::size_t>(channels_);
    for (std::size_t i = 0; i < samples; ++i)
      scratch_[i] = SampleAt(p + i * bytesPerSample_, bytesPerSample_, kind_);
    if (!Feed(scratch_.data(), n)) return false;
    if (truePeak_) truePeakMeter_.Add(scratch_.data(), n);
    p += n * frameBytes;
    frames -= n;
  }
  return true;
}

bool LoudnessMeter::Feed(const float* samples, std::size_t frames) {
  // In steps that end where the library ends a gating block, so that the momentary loudness read
  // there is that block's.
  while (frames > 0) {
    const std::size_t n = std::min(frames, framesToStep_);
    if (ebur128_add_frames_float(state_->st, samples, n) != EBUR128_SUCCESS) return false;
    samples += n * static_cast<std::size_t>(channels_);
    frames -= n;
    framesSeen_ += n;
    framesToStep_ -= n;
    if (framesToStep_ == 0) {
      framesToStep_ = framesPerStep_;
      double momentary = 0;
      if (framesSeen_ >= 4 * framesPerStep_ &&
          ebur128_loudness_momentary(state_->st, &momentary) == EBUR128_SUCCESS)
        blocks_.push_back(static_cast<float>(std::pow(10.0, (momentary + 0.691) / 10)));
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
  if (ebur128_loudness_range(state_->st, &m.range) != EBUR128_SUCCESS) m.range = 0;
  m.samplePeak = Peak(state_->st, static_cast<unsigned>(channels_), ebur128_sample_peak);
  m.truePeak = truePeak_ ? std::max(truePeakMeter_.Peak(), m.samplePeak) : m.samplePeak;
  return m;
}

double GatedLoudness(const std::vector<const std::vector<float>*>& blocks) {
  const double absoluteGate = std::pow(10.0, (-70 + 0.691) / 10);
  double sum = 0;
  std::size_t count = 0;
  for (const auto* track : blocks)
    for (const float e : *track)
      if (e >= absoluteGate) {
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
      if (e >= absoluteGate && e >= relativeGate) {
        sum += e;
        ++count;
      }
  return count == 0 ? none : 10 * std::log10(sum / static_cast<double>(count)) - 0.691;
}

}  // namespace wavro::loudness
