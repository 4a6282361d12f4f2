#pragma once
// Gains from measured loudness: the ReplayGain 2.0 values players apply, the gains Opus players
// read, and the gain that normalises a track (or an album) to a target without letting its true
// peak pass a ceiling.

#include <string>

// ReplayGain 2.0 plays every track as if it measured this.
inline constexpr double kReplayGainReferenceLufs = -18.0;
// Opus's R128_TRACK_GAIN and R128_ALBUM_GAIN are relative to this.
inline constexpr double kOpusR128ReferenceLufs = -23.0;
// Normalising never lets the true peak go above this.
inline constexpr double kTruePeakCeilingDbtp = -1.0;
// The target of a bare --normalize.
inline constexpr double kDefaultNormalizeLufs = -16.0;

// dB to add so that integratedLufs plays at the reference; false for silence (-inf).
bool ReplayGainDb(double integratedLufs, double* gainDb);
// The same as Opus writes it: Q7.8 fixed point in dB relative to -23 LUFS, clamped to 16 bits.
bool OpusR128Gain(double integratedLufs, int* q78);
// "-6.53 dB" and "0.988553", as ReplayGain tags hold them.
std::string ReplayGainText(double gainDb);
std::string ReplayGainPeakText(double peakLinear);

struct NormalizeGain {
  double gainDb = 0;
  bool limited = false;  // lowered so the true peak stays under the ceiling
};
// The gain that brings integratedLufs to targetLufs, lowered where the true peak (linear) would
// pass ceilingDbtp. Silence gets no gain.
NormalizeGain NormalizationGain(double integratedLufs, double truePeak, double targetLufs,
                                double ceilingDbtp = kTruePeakCeilingDbtp);

double DbToLinear(double db);
