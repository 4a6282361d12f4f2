#pragma once
// Measures the loudness of interleaved PCM block by block, as a conversion hands its blocks to the
// encoder: nothing is decoded for it and nothing is kept but the library's state and a few values a
// second.

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

#include "platform/loudness/truepeak.h"

namespace wavro::loudness {

// Sample layouts the meter takes: little-endian integers of 8 (unsigned), 16, 24 (packed) and
// 32 bits, and 32 and 64-bit floats.
enum class SampleKind { kInt, kFloat };

struct Measurement {
  // LUFS; -inf for silence or input shorter than one gating block (400 ms).
  double integrated = 0;
  // LU.
  double range = 0;
  // Linear, 1.0 is full scale; the true peak is the 4-times oversampled one, or the sample peak
  // when the meter was opened without it.
  double samplePeak = 0;
  double truePeak = 0;
};

class LoudnessMeter {
 public:
  LoudnessMeter();
  ~LoudnessMeter();
  LoudnessMeter(LoudnessMeter&&) noexcept;
  LoudnessMeter& operator=(LoudnessMeter&&) noexcept;
  LoudnessMeter(const LoudnessMeter&) = delete;
  LoudnessMeter& operator=(const LoudnessMeter&) = delete;

  // False when the library refuses the format (no channels, a rate of 0, out of memory) or the
  // sample layout is not one of the above. 5.1 and wider are taken in the WAVE channel order.
  // The true peak is found only when asked for.
  bool Open(int channels, unsigned long sampleRate, int bitsPerSample,
            SampleKind kind = SampleKind::kInt, bool truePeak = true);
  bool IsOpen() const { return state_ != nullptr; }

  // Adds whole frames of `bytes`; a trailing partial frame is kept for the next block.
  bool Add(const void* data, std::size_t bytes);

  Measurement Result() const;
  // The mean square (K-weighted, channels weighted and summed) of each 400 ms gating block so far,
  // one every 100 ms: what an album's loudness is gated from. A few hundred kilobytes an hour.
  const std::vector<float>& BlockEnergies() const { return blocks_; }

 private:
  bool AddFrames(const unsigned char* p, std::size_t frames);
  bool Feed(const float* samples, std::size_t frames);

  std::size_t framesPerStep_ = 0;                     // 100 ms
  std::size_t framesToStep_ = 0;                      // until the next block ends
  static constexpr std::size_t kShortTermSteps = 30;  // 3 s
  std::deque<double> steps_;                          // the mean squares of the last 100 ms steps
  std::size_t stepsSeen_ = 0;
  std::vector<double> shortTerm_;  // one 3 s mean square a second

  struct State;  // the library's state, freed with it
  std::unique_ptr<State> state_;
  int channels_ = 0;
  TruePeakMeter truePeakMeter_;
  int bytesPerSample_ = 0;
  SampleKind kind_ = SampleKind::kInt;
  std::vector<unsigned char> partial_;
  std::vector<float> scratch_;
  std::vector<float> blocks_;
};

// The integrated loudness (LUFS) of gating blocks given by their energies, gated as EBU R128
// gates them: blocks under -70 LUFS are left out, then those 10 LU under the mean of the rest.
// Blocks of several tracks together give their album's loudness. -inf when nothing passes.
double GatedLoudness(const std::vector<const std::vector<float>*>& blocks);

// The loudness range (LU) of short-term (3 s) mean squares, gated as EBU Tech 3342 gates them; 0
// when nothing passes.
double LoudnessRange(std::vector<double> shortTerm);

}  // namespace wavro::loudness
