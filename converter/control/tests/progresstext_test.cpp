/*
 * Runs a table of cases through FormatProgressText and compares whole strings, so padding,
 * separators and the first-pass prefix are checked along with the numbers. The second time is
 * elapsed × (100 − percent) / percent: 30 s at 25 % leaves 90 s. At 0 % there is nothing to
 * extrapolate from, and 00:00:00 is expected.
 */
#include "converter/control/progresstext.h"

#include <gtest/gtest.h>

TEST(ProgressText, PercentElapsedAndExtrapolatedRemainingTime) {
  const struct {
    double percent;
    std::uint32_t totalMs;
    bool firstPass;
    bool japanese;
    const char* expected;
  } cases[] = {
      {25, 30000, false, false, " 25 % (00:00:30/00:01:30)"},
      {0, 5000, false, false, "  0 % (00:00:05/00:00:00)"},
      {100, 61000, false, false, "100 % (00:01:01/00:00:00)"},
      {50, 360000000, false, false, " 50 % (100:00:00/100:00:00)"},
      {33, 1000, false, false, " 33 % (00:00:01/00:00:02)"},  // 2.03 s truncated
      {40, 1000, false, false, " 40 % (00:00:01/00:00:01)"},  // 1.5 s truncated, not rounded
      {50, 1999, false, false, " 50 % (00:00:01/00:00:01)"},  // both 1.999 s truncated
      {10, 2000, true, false, "[1pass] 10 % (00:00:02/00:00:18)"},
      {10, 2000, true, true, "【1パス目】 10 % (00:00:02／00:00:18)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatProgressText(c.percent, c.totalMs, c.firstPass, c.japanese), c.expected);
}
