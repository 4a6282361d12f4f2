/*
 * Drives the time keeper with a counter the tests set by hand, so spans are exact and no test has
 * to wait. The fixture installs that counter before a keeper is built, because construction
 * already takes a mark.
 */
#include "common/ctimemmanager.h"

#include <gtest/gtest.h>

#include "platform/win/winbase.h"

namespace {

class CTimeMmanagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The function reads now_ through this, so TearDown must remove it before the fixture is
    // destroyed.
    SetTimeGetTimeSourceForTesting([this] { return now_; });
  }
  void TearDown() override { SetTimeGetTimeSourceForTesting({}); }

  DWORD now_ = 5000;
};

TEST_F(CTimeMmanagerTest, ConstructionMarksAndClears) {
  CTimeMmanager t;
  EXPECT_EQ(t.GetElapsed(), 0u);
  EXPECT_EQ(t.GetTotal(), 0u);
  now_ = 5250;
  EXPECT_EQ(t.GetElapsed(), 250u);
  EXPECT_EQ(t.Mark(), 5250u);
  EXPECT_EQ(t.GetElapsed(), 0u);
}

TEST_F(CTimeMmanagerTest, AccumulateAddsTheSpanSinceTheSameMark) {
  CTimeMmanager t;
  now_ += 100;
  EXPECT_EQ(t.Accumulate(), 100u);
  now_ += 50;
  EXPECT_EQ(t.Accumulate(), 150u);  // the mark did not move
  EXPECT_EQ(t.GetTotal(), 250u);

  t.Mark();
  now_ += 7;
  t.Accumulate();
  EXPECT_EQ(t.GetTotal(), 257u);
  t.ClearTotal();
  EXPECT_EQ(t.GetTotal(), 0u);
}

TEST_F(CTimeMmanagerTest, ElapsedAndTotalSurviveTheCounterWrap) {
  now_ = 0xFFFFFFFFu - 295;  // 296 ms below the wrap
  CTimeMmanager t;
  // Unsigned subtraction gives 296 - (2^32 - 296) = 592, the 296 ms on either side of the wrap.
  now_ = 296;
  EXPECT_EQ(t.GetElapsed(), 592u);
  EXPECT_EQ(t.Accumulate(), 592u);
  EXPECT_EQ(t.GetTotal(), 592u);
}

TEST_F(CTimeMmanagerTest, IsOverOnlyAboveTheLimit) {
  CTimeMmanager t;
  t.SetLimit(1000);
  const struct {
    DWORD elapsed;
    bool over;
  } cases[] = {{0, false}, {999, false}, {1000, false}, {1001, true}, {0xFFFFFFFFu, true}};
  for (const auto& c : cases) {
    // For the largest span the sum wraps to 4999, and 4999 - 5000 gives 0xFFFFFFFF again.
    now_ = 5000 + c.elapsed;
    EXPECT_EQ(t.IsOver(), c.over) << c.elapsed;
  }
}

TEST_F(CTimeMmanagerTest, RealClockAdvances) {
  // Drops the counter from SetUp before the keeper takes its mark, so mark and reading share one
  // clock.
  SetTimeGetTimeSourceForTesting({});
  CTimeMmanager t;
  EXPECT_LT(t.GetElapsed(), 60000u);  // no wrap-sized jump just after the mark
}

}  // namespace
