#pragma once
// The loudness step beside the volume step: while a conversion runs it measures the PCM on its
// way to the encoder, and when a track is normalised it scales that PCM by a gain in place of the
// volume percent. Without either it is the volume step alone.

#include <optional>

#include "converter/encoding/cmeasuringthread.h"
#include "platform/loudness/loudnessmeter.h"
#include "platform/win/wintypes.h"

// The sample layout a format record describes: its container width and whether it holds floats
// (WAVE_FORMAT_IEEE_FLOAT, or an extensible record of the float subtype).
struct PcmLayout {
  int bits = 0;
  bool isFloat = false;
};
PcmLayout PcmLayoutOf(const WAVEFORMATEX* format);

class CLoudnessStep {
 public:
  // A linear gain that replaces the volume percent; nullopt gives the percent back.
  void SetGain(std::optional<double> gain) { m_gain = gain; }
  // truePeak: the peak found is the true one (what a normalising gain must respect and what the
  // ReplayGain peaks hold), not the sample peak.
  void SetMeasuring(bool on, bool truePeak = true) {
    m_bMeasuring = on;
    m_bTruePeak = truePeak;
  }

  // A pass begins on this format: the measure starts afresh, so that of two passes over the
  // input the last one counts.
  void BeginPass(const WAVEFORMATEX* format);
  // Scales a block in place (the gain, else the volume percent) and measures the result.
  void Process(BYTE* block, int bytes, const WAVEFORMATEX* format, int volumePercent);

  // The measure of the last pass, once every block of it is measured; not open when nothing was
  // measured.
  const wavro::loudness::LoudnessMeter& Meter() { return m_measuring.Finish(); }

 private:
  std::optional<double> m_gain;
  bool m_bMeasuring = false;
  bool m_bTruePeak = true;
  bool m_bMeterOpen = false;
  // The blocks are measured beside the encoder.
  CMeasuringThread m_measuring;
};
