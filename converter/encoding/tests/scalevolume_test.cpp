/*
 * Checks the in-place scaling of raw PCM bytes, by a whole percentage in ScaleVolume and by a
 * factor in ScaleGain. Small helpers build byte buffers from sample values, tables hold results
 * worked out by hand, and random data is compared with a plain scalar form of the rule. The last
 * test ties the two functions together by demanding identical bytes for 8 and 16 bits. Buffers are
 * compared whole, so a changed trailing byte fails as well.
 */
#include "converter/encoding/scalevolume.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<unsigned char>;

// Writes the low byte first whatever the host's byte order, so -2 becomes FE FF. Values have to
// fit 16 bits, or the cast drops their upper part.
Bytes Pcm16(std::initializer_list<int> samples) {
  Bytes b;
  for (int s : samples) {
    const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(s));
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
  }
  return b;
}

Bytes Plus(Bytes b, std::initializer_list<unsigned char> tail) {
  b.insert(b.end(), tail);
  return b;
}

TEST(ScaleVolume, Table) {
  struct Case {
    const char* name;
    int bits;
    int volume;
    Bytes in;
    Bytes out;
  };
  const Bytes full16 = Pcm16({0, 1, -1, 12345, -12345, 32767, -32768});
  const Bytes full8 = {0, 1, 126, 127, 128, 200, 255};
  // Scaled samples follow trunc(x * volume / 100 + 0.5) and then a clamp: -1000 at 200 is -1999.5,
  // so -1999, and -16 at 20 is -2.7, so -2. In 8 bits x is the distance from 127: 120 at 50 is
  // -3.5 + 0.5 = -3, so 124. Volume 100 must bypass the formula, which would turn -1 into 0.
  const std::vector<Case> cases = {
      {"100 leaves 16-bit as it is", 16, 100, full16, full16},
      {"100 leaves 8-bit as it is", 8, 100, full8, full8},
      {"0 gives 16-bit silence", 16, 0, full16, Pcm16({0, 0, 0, 0, 0, 0, 0})},
      {"0 gives 8-bit 127", 8, 0, full8, Bytes(7, 127)},
      {"200 clamps both ends", 16, 200, Pcm16({32767, -32768, 20000, -20000}),
       Pcm16({32767, -32768, 32767, -32768})},
      {"+0.5 then toward zero", 16, 200, Pcm16({1000, -1000}), Pcm16({2000, -1999})},
      {"-3.2 becomes -2", 16, 20, Pcm16({-16, 16}), Pcm16({-2, 3})},
      {"odd count keeps the last byte", 16, 200, Plus(Pcm16({100, -7}), {0x55}),
       Plus(Pcm16({200, -13}), {0x55})},
      {"8-bit is centred on 127", 8, 50, {130, 120, 127, 128}, {129, 124, 127, 128}},
      {"8-bit clamps to 0 and 255", 8, 200, {0, 255, 60}, {0, 255, 0}},
      {"negative volume inverts", 16, -100, Pcm16({300, -32768}), Pcm16({-299, 32767})},
      {"12 bits count as one byte", 12, 0, {5, 250}, {127, 127}},
      {"24-bit is left alone", 24, 0, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
      {"32-bit is left alone", 32, 50, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"huge volume saturates", 16, INT_MAX, Pcm16({1, -1, 0}), Pcm16({32767, -32768, 0})},
      {"huge negative volume", 8, INT_MIN, {128, 126, 127}, {0, 255, 127}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = c.in;
    ScaleVolume(b.data(), static_cast<int>(b.size()), c.volume, c.bits);
    EXPECT_EQ(b, c.out);
  }
}

TEST(ScaleVolume, EmptyOrNegativeCountsTouchNothing) {
  Bytes b = Pcm16({1000});
  ScaleVolume(b.data(), 0, 50, 16);
  ScaleVolume(b.data(), -2, 50, 16);
  ScaleVolume(b.data(), 1, 50, 16);  // half a sample
  // The count is positive here, so only a check of the pointer itself can keep this call from
  // reading memory.
  ScaleVolume(nullptr, 2, 50, 16);
  EXPECT_EQ(b, Pcm16({1000}));
}

// The rule written the plain way: product + 0.5, truncated, then clamped.
int Reference(int centred, double gain, double lo, double hi) {
  // The clamp comes before the cast because 32767 at volume 99999999 is about 3.3e10, more than an
  // int can hold.
  return static_cast<int>(std::clamp(std::trunc(centred * gain + 0.5), lo, hi));
}

// Random samples at every length up to a few vector widths, at odd addresses, against the rule.
TEST(ScaleVolume, MatchesTheRuleForAnyLengthAlignmentAndVolume) {
  std::mt19937 rng(42);
  // 100 is absent since the rule does not hold there: it gives 0 for -1, while the table above
  // expects -1 to stay.
  const int volumes[] = {0, 1, 33, 99, 101, 150, 333, 1000, -57, 6553500, 6553501, 99999999};
  for (int volume : volumes) {
    const double gain = volume / 100.0;
    for (int bits : {8, 16}) {
      for (int bytes = 0; bytes <= 150; ++bytes) {
        // The spare byte in front puts the samples at an odd address. It takes part in the
        // comparison, so a write before the start is noticed.
        Bytes buf(static_cast<std::size_t>(bytes) + 1);
        for (auto& x : buf) x = static_cast<unsigned char>(rng());
        Bytes want = buf;
        if (bits == 16) {
          for (int i = 0; i < bytes / 2; ++i) {
            std::int16_t s;
            // Copied with memcpy because a 16-bit read through a pointer at this odd address would
            // be undefined.
            std::memcpy(&s, want.data() + 1 + 2 * i, 2);
            s = static_cast<std::int16_t>(Reference(s, gain, -32768, 32767));
            std::memcpy(want.data() + 1 + 2 * i, &s, 2);
          }
        } else {
          for (int i = 0; i < bytes; ++i)
            want[1 + i] =
                static_cast<unsigned char>(Reference(want[1 + i] - 127, gain, -127, 128) + 127);
        }
        ScaleVolume(buf.data() + 1, bytes, volume, bits);
        ASSERT_EQ(buf, want) << "volume " << volume << ", " << bits << " bits, " << bytes
                             << " bytes";
      }
    }
  }
}

}  // namespace

namespace {

// Keeps the low bytes of each sample, lowest first; the shift carries the sign along, so -3 in
// three bytes is FD FF FF.
Bytes Le(std::initializer_list<long long> samples, int bytes) {
  Bytes b;
  for (long long s : samples)
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<unsigned char>(s >> (8 * i)));
  return b;
}

Bytes Doubles(std::initializer_list<double> samples) {
  Bytes b(samples.size() * 8);
  std::memcpy(b.data(), std::data(samples), b.size());
  return b;
}

Bytes Floats(std::initializer_list<float> samples) {
  Bytes b(samples.size() * 4);
  std::memcpy(b.data(), std::data(samples), b.size());
  return b;
}

TEST(ScaleGain, EveryWidthRoundsAndClamps) {
  struct Case {
    const char* name;
    int bits;
    bool isFloat;
    double gain;
    Bytes in;
    Bytes out;
  };
  // Wider integers round to nearest, unlike the volume rule: -3 * 0.5 = -1.5 gives -2, where
  // adding 0.5 and truncating would give -1. The float rows use values that binary fractions hold
  // exactly, so comparing bytes is sound.
  const std::vector<Case> cases = {
      {"24-bit halves, to nearest even", 24, false, 0.5, Le({8388607, -8388608, 3, -3}, 3),
       Le({4194304, -4194304, 2, -2}, 3)},
      {"24-bit clamps both ends", 24, false, 2.0, Le({5000000, -5000000, 1}, 3),
       Le({8388607, -8388608, 2}, 3)},
      {"32-bit clamps both ends", 32, false, 1.5, Le({2147483647LL, -2147483648LL, -10}, 4),
       Le({2147483647LL, -2147483648LL, -15}, 4)},
      {"float is multiplied, not clamped", 32, true, 2.0, Floats({0.75f, -0.25f}),
       Floats({1.5f, -0.5f})},
      {"double is multiplied", 64, true, 0.5, Doubles({3.0, -1.5}), Doubles({1.5, -0.75})},
      {"24-bit keeps a partial sample", 24, false, 0.0, Plus(Le({100}, 3), {9}),
       Plus(Le({0}, 3), {9})},
      {"1.0 leaves every width alone", 32, false, 1.0, Le({7, -7}, 4), Le({7, -7}, 4)},
      {"16-bit float is left alone", 16, true, 0.5, Bytes(8, 1), Bytes(8, 1)},
  };
  for (const Case& c : cases) {
    Bytes b = c.in;
    ScaleGain(b.data(), static_cast<int>(b.size()), c.gain, c.bits, c.isFloat);
    EXPECT_EQ(b, c.out) << c.name;
  }
}

// On 8 and 16 bits ScaleGain has to round as ScaleVolume does, not as it does for 24 and 32 bits.
TEST(ScaleGain, MatchesTheVolumeStepOnItsWidths) {
  std::mt19937 rng(3);
  Bytes pcm(4096);
  for (auto& b : pcm) b = static_cast<unsigned char>(rng());
  for (int bits : {8, 16})
    for (int volume : {0, 37, 99, 250}) {
      Bytes byVolume = pcm, byGain = pcm;
      ScaleVolume(byVolume.data(), static_cast<int>(byVolume.size()), volume, bits);
      ScaleGain(byGain.data(), static_cast<int>(byGain.size()), volume / 100.0, bits);
      EXPECT_EQ(byVolume, byGain) << bits << " bits at " << volume;
    }
}

}  // namespace
