/*
 * Pins the arithmetic that turns a measured loudness into ReplayGain text, an Opus gain number and
 * the gain of a normalising conversion. Table rows feed one measurement each through the functions
 * and compare exact text and integers, or decibels within 1e-9. Silence, passed as minus infinity,
 * is checked apart from the rows in both tests.
 */
#include "converter/encoding/loudnessgain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(LoudnessGain, ReplayGainAndOpusGainsFromLoudness) {
  struct Case {
    double lufs;
    const char* gain;  // ReplayGain 2.0, reference -18 LUFS
    int opusQ78;       // relative to -23 LUFS
  };
  // The Opus gain is (-23 - lufs) * 256, rounded: -11.47 gives -2951.68, so -2952. At -17.998 the
  // text must not read "-0.00 dB", and -300 would give 70912, which is held at 32767.
  for (const Case c :
       {Case{-18, "0.00 dB", -1280}, Case{-11.47, "-6.53 dB", -2952}, Case{-26, "8.00 dB", 768},
        Case{-23, "5.00 dB", 0}, Case{-17.998, "0.00 dB", -1281}, Case{-300, "282.00 dB", 32767}}) {
    double db = 0;
    ASSERT_TRUE(ReplayGainDb(c.lufs, &db));
    EXPECT_EQ(ReplayGainText(db), c.gain) << c.lufs;
    int q = 0;
    ASSERT_TRUE(OpusR128Gain(c.lufs, &q));
    EXPECT_EQ(q, c.opusQ78) << c.lufs;
  }
  const double silence = -std::numeric_limits<double>::infinity();
  double db = 1;
  int q = 1;
  EXPECT_FALSE(ReplayGainDb(silence, &db));
  EXPECT_FALSE(OpusR128Gain(silence, &q));
  EXPECT_EQ(ReplayGainPeakText(0.98855314), "0.988553");
}

TEST(LoudnessGain, NormalizationStopsAtTheTruePeakCeiling) {
  struct Case {
    double lufs, truePeakDb, target;
    double gain;
    bool limited;
  };
  // The expected gain is the smaller of target - lufs and -1 - truePeakDb, and limited tells that
  // the second one won.
  for (const Case c : {
           Case{-23, -10, -16, 7, false},   // room enough
           Case{-23, -6, -16, 5, true},     // +7 would put the peak at +1 dBTP: -1 at most
           Case{-9, -0.5, -16, -7, false},  // a loud track comes down
           Case{-20, -1, -16, 0, true},     // already at the ceiling: no gain at all
       }) {
    const NormalizeGain g = NormalizationGain(c.lufs, DbToLinear(c.truePeakDb), c.target);
    EXPECT_NEAR(g.gainDb, c.gain, 1e-9) << c.lufs << " LUFS, " << c.truePeakDb << " dBTP";
    EXPECT_EQ(g.limited, c.limited) << c.lufs;
  }
  const NormalizeGain silent = NormalizationGain(-std::numeric_limits<double>::infinity(), 0, -16);
  EXPECT_EQ(silent.gainDb, 0);
  EXPECT_FALSE(silent.limited);
}
