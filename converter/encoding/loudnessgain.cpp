/*
 * Turns measured loudness and peaks into gains, tag texts and linear factors, without any state; a
 * loudness that is not finite yields no gain.
 */
#include "converter/encoding/loudnessgain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

bool ReplayGainDb(double integratedLufs, double* gainDb) {
  if (!std::isfinite(integratedLufs)) return false;
  *gainDb = kReplayGainReferenceLufs - integratedLufs;
  return true;
}

bool OpusR128Gain(double integratedLufs, int* q78) {
  if (!std::isfinite(integratedLufs)) return false;
  // At -16 LUFS this is (-23 + 16) * 256 = -1792.
  const double q = std::round((kOpusR128ReferenceLufs - integratedLufs) * 256);
  *q78 = static_cast<int>(std::clamp(q, -32768.0, 32767.0));
  return true;
}

std::string ReplayGainText(double gainDb) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f dB", gainDb);
  // Rounding must not leave "-0.00 dB".
  return std::string(text) == "-0.00 dB" ? "0.00 dB" : text;
}

std::string ReplayGainPeakText(double peakLinear) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", peakLinear);
  return text;
}

NormalizeGain NormalizationGain(double integratedLufs, double truePeak, double targetLufs,
                                double ceilingDbtp) {
  NormalizeGain g;
  if (!std::isfinite(integratedLufs)) return g;
  g.gainDb = targetLufs - integratedLufs;
  // A peak of 0 has no logarithm and needs no limit. A peak of 0.5 is about -6.02 dB, so a ceiling
  // of -1 leaves 5.02 dB, and a wanted 7 dB is lowered to that.
  if (truePeak > 0) {
    const double room = ceilingDbtp - 20 * std::log10(truePeak);
    if (g.gainDb > room) {
      g.gainDb = room;
      g.limited = true;
    }
  }
  return g;
}

double DbToLinear(double db) {
  return std::pow(10.0, db / 20);
}
