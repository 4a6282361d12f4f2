#pragma once
// The true peak of PCM as EBU R128 defines it: the largest magnitude of the signal interpolated
// at four times its sampling rate. The library's meter gets there through an interpolator that
// costs two and a half times the rest of the measure together; this one takes the three points
// between two samples from a 48-tap windowed-sinc polyphase filter, in loops of a fixed length
// that the compiler turns into vector code, only where the samples around them could make a
// point above the peak found so far; the samples themselves count as they are. The samples' own
// peak is kept too, so that the library need not track it.

#include <cstddef>
#include <vector>

namespace wavro::loudness {

class TruePeakMeter {
 public:
  // Without `interpolate` only the samples' own peak is found.
  void Open(int channels, bool interpolate = true);
  // Interleaved float samples, whole frames.
  void Add(const float* interleaved, std::size_t frames);
  // Linear, 1.0 is full scale. The true peak is the sample peak when not interpolating.
  double Peak() const { return peak_; }
  double SamplePeak() const { return samplePeak_; }

  // Taps of each of the three interpolating phases (at a quarter, a half and three quarters of
  // the way to the next sample).
  static constexpr int kTaps = 12;

 private:
  int channels_ = 0;
  bool interpolate_ = true;
  // Per channel: the last kTaps - 1 samples, then the chunk being looked at, then room.
  std::vector<std::vector<float>> lines_;
  float samplePeak_ = 0;
  float peak_ = 0;  // of the samples and the points between them
};

}  // namespace wavro::loudness
