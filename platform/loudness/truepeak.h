#pragma once
// The true peak of PCM as EBU R128 defines it: the largest magnitude of the signal interpolated
// at four times its sampling rate. The library's meter gets there through an interpolator that
// costs two and a half times the rest of the measure together; this one takes the three points
// between two samples from a 48-tap windowed-sinc polyphase filter, in loops the compiler turns
// into vector code, and the samples themselves as they are.

#include <cstddef>
#include <vector>

namespace wavro::loudness {

class TruePeakMeter {
 public:
  void Open(int channels);
  // Interleaved float samples, whole frames.
  void Add(const float* interleaved, std::size_t frames);
  // Linear, 1.0 is full scale.
  double Peak() const { return peak_; }

  // Taps of each of the three interpolating phases (at a quarter, a half and three quarters of
  // the way to the next sample).
  static constexpr int kTaps = 12;

 private:
  int channels_ = 0;
  // Per channel: the last kTaps - 1 samples, then the chunk being looked at.
  std::vector<std::vector<float>> lines_;
  std::vector<float> interpolated_;
  float peak_ = 0;
};

}  // namespace wavro::loudness
