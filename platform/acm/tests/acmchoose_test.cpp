/*
 * Checks the format chooser call with a callback in place of a dialog, and the function that
 * writes a chosen format back into the caller's record. The first test runs one accepted choice,
 * then a cancel, an empty callback and malformed records, with a counter that shows which calls
 * reached the counting callback. The second calls AnswerFormatChoose directly with limited sizes
 * and looks at the bytes left behind.
 */
#include "platform/acm/acmchoose.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/acm/acmformats.h"

namespace {

using wavro::acm::FindFormat;
using wavro::acm::FormatRecord;

// afc.pwfx points into buffer's heap storage, so a copy of a Chooser would still refer to the
// original's bytes.
struct Chooser {
  std::vector<BYTE> buffer = std::vector<BYTE>(64, 0);
  ACMFORMATCHOOSEA afc{};
  Chooser() {
    afc.cbStruct = sizeof afc;
    afc.pwfx = reinterpret_cast<LPWAVEFORMATEX>(buffer.data());
    afc.cbwfx = 50;
  }
  FormatRecord Chosen() const { return FormatRecord(*afc.pwfx); }
};

TEST(AcmChoose, TheCallersChooserAnswersAfterTheArgumentChecks) {
  const auto gsm = FindFormat(WAVE_FORMAT_GSM610, 8000, 0, 1);
  ASSERT_TRUE(gsm);
  int asked = 0;
  const wavro::acm::FormatChooser choose = [&](ACMFORMATCHOOSEA& afc) {
    ++asked;
    return wavro::acm::AnswerFormatChoose(afc, gsm->wfx());
  };
  Chooser c;
  EXPECT_EQ(acmFormatChooseA(&c.afc, choose), MMSYSERR_NOERROR);
  EXPECT_EQ(c.Chosen(), *gsm);
  EXPECT_STREQ(c.afc.szFormatTag, "GSM 6.10");
  EXPECT_STREQ(c.afc.szFormat, "8.000 kHz, Mono   2 KB/s");
  EXPECT_EQ(asked, 1);

  EXPECT_EQ(acmFormatChooseA(&c.afc, [](ACMFORMATCHOOSEA&) { return ACMERR_CANCELED; }),
            ACMERR_CANCELED);
  EXPECT_EQ(acmFormatChooseA(&c.afc, {}), MMSYSERR_ERROR);  // nobody to ask

  // The chooser is not asked when the record is wrong.
  EXPECT_EQ(acmFormatChooseA(nullptr, choose), MMSYSERR_INVALPARAM);
  Chooser bad;
  bad.afc.cbStruct = 8;
  EXPECT_EQ(acmFormatChooseA(&bad.afc, choose), MMSYSERR_INVALPARAM);
  Chooser tiny;
  tiny.afc.cbwfx = 14;
  EXPECT_EQ(acmFormatChooseA(&tiny.afc, choose), MMSYSERR_INVALPARAM);
  Chooser hooked;
  hooked.afc.fdwStyle = 0x8;  // a hook procedure
  EXPECT_EQ(acmFormatChooseA(&hooked.afc, choose), MMSYSERR_NOTSUPPORTED);
  Chooser limited;
  limited.afc.fdwEnum = 0x10000;  // formats of one tag only
  EXPECT_EQ(acmFormatChooseA(&limited.afc, choose), MMSYSERR_NOTSUPPORTED);
  EXPECT_EQ(asked, 1);
}

TEST(AcmChoose, AnAnswerThatDoesNotFitLeavesTheRecord) {
  const auto adpcm = FindFormat(WAVE_FORMAT_ADPCM, 44100, 4, 2);  // 50 bytes with its coefficients
  ASSERT_TRUE(adpcm);
  Chooser c;
  // 18 bytes hold the base structure but not the 32 extra bytes of ADPCM. The buffer starts with a
  // known PCM record, so a partial write would show in the comparison.
  c.afc.cbwfx = 18;
  const FormatRecord before = wavro::acm::MakePcm(44100, 16, 2);
  std::memcpy(c.buffer.data(), before.data(), before.size());
  EXPECT_EQ(wavro::acm::AnswerFormatChoose(c.afc, adpcm->wfx()), ACMERR_NOTPOSSIBLE);
  EXPECT_EQ(c.Chosen(), before);
  // PCM fits as the 16-byte record when 18 bytes do not.
  c.afc.cbwfx = 16;
  const FormatRecord mono = wavro::acm::MakePcm(8000, 8, 1);
  EXPECT_EQ(wavro::acm::AnswerFormatChoose(c.afc, mono.wfx()), MMSYSERR_NOERROR);
  // Compares 16 bytes because cbSize sits at offset 16, beyond the size offered.
  EXPECT_EQ(std::memcmp(c.buffer.data(), mono.data(), 16), 0);
}

}  // namespace
