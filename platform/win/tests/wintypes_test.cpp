/*
 * Pins down the byte layout of WAVEFORMATEX, the HRESULT values and the text form of a GUID, which
 * have to match the platform's exactly.
 */
#include "platform/win/wintypes.h"

#include <cstddef>
#include <cstring>

#include <gtest/gtest.h>

TEST(WaveFormatEx, HasTheEighteenByteLittleEndianLayout) {
  EXPECT_EQ(offsetof(WAVEFORMATEX, nChannels), 2u);
  EXPECT_EQ(offsetof(WAVEFORMATEX, nSamplesPerSec), 4u);
  EXPECT_EQ(offsetof(WAVEFORMATEX, nAvgBytesPerSec), 8u);
  EXPECT_EQ(offsetof(WAVEFORMATEX, nBlockAlign), 12u);
  EXPECT_EQ(offsetof(WAVEFORMATEX, wBitsPerSample), 14u);
  EXPECT_EQ(offsetof(WAVEFORMATEX, cbSize), 16u);

  // Two channels of 16 bits give blocks of 2 * 16 / 8 = 4 bytes, so 44100 * 4 = 176400 bytes a
  // second, which is 0x2B110 and is stored as 10 B1 02 00.
  const WAVEFORMATEX wf{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  const unsigned char expected[18] = {0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10,
                                      0xB1, 0x02, 0x00, 0x04, 0x00, 0x10, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(&wf, expected, sizeof expected), 0);
}

TEST(HResult, ValuesAndTests) {
  // Failure codes have the top bit set and are negative as HRESULT, hence the casts before
  // comparing with unsigned literals.
  EXPECT_EQ(static_cast<std::uint32_t>(E_FAIL), 0x80004005u);
  EXPECT_EQ(static_cast<std::uint32_t>(E_POINTER), 0x80004003u);
  EXPECT_EQ(static_cast<std::uint32_t>(E_NOINTERFACE), 0x80004002u);
  EXPECT_EQ(static_cast<std::uint32_t>(E_UNEXPECTED), 0x8000FFFFu);
  EXPECT_EQ(static_cast<std::uint32_t>(E_OUTOFMEMORY), 0x8007000Eu);
  EXPECT_TRUE(SUCCEEDED(S_OK));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_TRUE(FAILED(E_FAIL));
}

TEST(Guid, TextFormRoundTripsAndComparisonIsByValue) {
  const GUID g{0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
  EXPECT_EQ(GuidToString(g), "{C1F400A0-3F08-11D3-9F0B-006008039E37}");
  EXPECT_EQ(GuidFromString("{c1f400a0-3f08-11d3-9f0b-006008039e37}"), g);
  EXPECT_EQ(GuidFromString("C1F400A0-3F08-11D3-9F0B-006008039E37"), g);
  // Braces may be left out, but one without the other is refused, as is text after them.
  for (const char* bad :
       {"", "{}", "{C1F400A0-3F08-11D3-9F0B-006008039E3}", "{C1F400A0-3F08-11D3-9F0B-006008039E37",
        "C1F400A0+3F08-11D3-9F0B-006008039E37", "{C1F400A0-3F08-11D3-9F0B-006008039E37}x"})
    EXPECT_FALSE(GuidFromString(bad).has_value()) << bad;

  GUID h = g;
  EXPECT_EQ(h, g);
  // Turns the last byte from 0x37 to 0x36, so a comparison that stopped early would fail here.
  h.Data4[7] ^= 1;
  EXPECT_NE(h, g);
  EXPECT_NE(g, GUID_NULL);
}
