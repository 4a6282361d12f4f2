/*
 * Checks loudness normalisation settings in three places: saved to and loaded from the application
 * profile, converted between typed text and a number, and reported as a line for the viewer. The
 * fixture constructs the application object and sets its registry key before a test body runs,
 * since the profile calls go through that set-up.
 */
#include "converter/control/cnormalizesetting.h"

#include <cmath>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/cinicreate.h"
#include "converter/control/tests/testlocale.h"
#include "platform/afxcore/cwinapp.h"

namespace {

class NormalizeSettingTest : public ::testing::Test {
 protected:
  NormalizeSettingTest() { m_app.SetRegistryKey("TARN"); }
  CWinApp m_app{"Wavro"};
};

TEST_F(NormalizeSettingTest, OffAtMinusSixteenUntilStoredThenAsStored) {
  // This load has to come before the Save below, because it expects the defaults that apply while
  // nothing is stored.
  CNormalizeSetting s = CNormalizeSetting::Load();
  EXPECT_FALSE(s.on);
  EXPECT_EQ(s.target, -16.0);

  s.on = true;
  s.target = -23.5;
  s.Save();
  EXPECT_EQ(ProfileGetInt("data", "Normalize", -1), 1);
  EXPECT_EQ(ProfileGetString("data", "NormalizeTarget", ""), "-23.5");
  const CNormalizeSetting back = CNormalizeSetting::Load();
  EXPECT_TRUE(back.on);
  EXPECT_EQ(back.target, -23.5);

  // A target edited by hand out of range, or not a number, gives the default.
  for (const char* bad : {"-80", "3", "loud", ""}) {
    ProfileWriteString("data", "NormalizeTarget", bad);
    EXPECT_EQ(CNormalizeSetting::Load().target, -16.0) << bad;
  }
}

TEST_F(NormalizeSettingTest, TargetsAsTypedAndAsShown) {
  struct Case {
    const char* typed;
    // An empty optional marks text that must be rejected; such rows leave shown null, and the loop
    // skips them before reading it.
    std::optional<double> read;
    const char* shown;  // TargetText of what was read
  } cases[] = {
      {"-16", -16.0, "-16"},
      {" -23.5 ", -23.5, "-23.5"},
      {"-14,0", -14.0, "-14"},
      {"-70", -70.0, "-70"},
      {"0", 0.0, "0"},
      {"-0.04", 0.0, "0"},
      {"-18.26", -18.3, "-18.3"},
      {"+0", 0.0, "0"},
      {"-70.1", std::nullopt, nullptr},
      {"1", std::nullopt, nullptr},
      {"", std::nullopt, nullptr},
      {"-16 LUFS", std::nullopt, nullptr},
      {"nan", std::nullopt, nullptr},
      {"-1e9", std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::optional<double> read = CNormalizeSetting::ParseTarget(c.typed);
    // ASSERT rather than EXPECT, since a mismatch would otherwise go on to dereference an empty
    // optional.
    ASSERT_EQ(read.has_value(), c.read.has_value());
    if (!read) continue;
    // Values are kept to one decimal (-18.26 becomes -18.3), which binary doubles cannot hold
    // exactly, hence the tolerance.
    EXPECT_NEAR(*read, *c.read, 1e-9);
    EXPECT_EQ(CNormalizeSetting::TargetText(*read), c.shown);
  }
}

TEST_F(NormalizeSettingTest, TheViewersLineInBothLanguages) {
  wavro::loudness::Measurement quiet;
  quiet.integrated = -31.04;
  // The peak is a linear amplitude, about 0.251 here, and the note shows it as -12.0 dBTP.
  quiet.truePeak = std::pow(10.0, -12.0 / 20);
  wavro::loudness::Measurement silence;
  silence.integrated = -HUGE_VAL;
  {
    wavro::test::ScopedLocale locale(wavro::test::kEnglish);
    EXPECT_EQ(NormalizeNote(quiet, {15.04, false}, -16),
              "Loudness normalised to -16 LUFS: measured -31.0 LUFS, true peak -12.0 dBTP, gain "
              "+15.0 dB");
    // Going from -31.04 to -10 would need +21.04 dB, but a -12 dBTP peak leaves only 11 dB below
    // the -1 dBTP ceiling.
    EXPECT_EQ(NormalizeNote(quiet, {11.0, true}, -10),
              "Loudness normalised to -10 LUFS: measured -31.0 LUFS, true peak -12.0 dBTP, gain "
              "+11.0 dB (lowered to keep the true peak at -1 dBTP)");
    EXPECT_EQ(NormalizeNote(silence, {0, false}, -16),
              "Loudness normalised to -16 LUFS: silence, no gain applied");
  }
  wavro::test::ScopedLocale locale(wavro::test::kJapanese);
  // The gain shown is the one passed in, not one recomputed from the target. -3.25 is exact in
  // binary, so this also pins a tie to -3.2 rather than -3.3.
  EXPECT_EQ(NormalizeNote(quiet, {-3.25, false}, -23.5),
            "ラウドネス正規化 (-23.5 LUFS): 測定値 -31.0 LUFS、トゥルーピーク -12.0 dBTP、ゲイン "
            "-3.2 dB");
}

}  // namespace
