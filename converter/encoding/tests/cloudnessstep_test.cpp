/*
 * Tests the loudness step on synthetic input: format records for the layout reader, and stereo
 * sines of known level for the gain, volume and meter. A pass starts with BeginPass, then Process
 * changes each block in place and, if measuring was switched on, meters the changed samples.
 * Expected loudness therefore follows from the sine's level plus the scaling in dB.
 */
#include "converter/encoding/cloudnessstep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

WAVEFORMATEX Pcm(WORD tag, WORD bits, WORD channels = 2, DWORD rate = 48000) {
  WAVEFORMATEX f{};
  f.wFormatTag = tag;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  return f;
}

// An extensible record whose subtype begins with the given format tag.
std::vector<unsigned char> Extensible(WORD bits, std::uint32_t subtype) {
  std::vector<unsigned char> rec(sizeof(WAVEFORMATEX) + 22);
  WAVEFORMATEX f = Pcm(WAVE_FORMAT_EXTENSIBLE, bits);
  f.cbSize = 22;
  std::memcpy(rec.data(), &f, sizeof f);
  // Skips the valid bits (2 bytes) and the speaker mask (4), which stay zero, to reach the
  // sub-format.
  std::memcpy(rec.data() + sizeof f + 6, &subtype, 4);
  return rec;
}

TEST(LoudnessStep, TellsTheSampleLayoutOfAFormatRecord) {
  const WAVEFORMATEX pcm16 = Pcm(WAVE_FORMAT_PCM, 16);
  const WAVEFORMATEX float32 = Pcm(WAVE_FORMAT_IEEE_FLOAT, 32);
  const auto extFloat = Extensible(32, WAVE_FORMAT_IEEE_FLOAT);
  const auto extInt = Extensible(32, WAVE_FORMAT_PCM);
  struct Case {
    const void* record;
    int bits;
    bool isFloat;
  };
  for (const Case c : {Case{&pcm16, 16, false}, Case{&float32, 32, true},
                       Case{extFloat.data(), 32, true}, Case{extInt.data(), 32, false}}) {
    const PcmLayout l = PcmLayoutOf(static_cast<const WAVEFORMATEX*>(c.record));
    EXPECT_EQ(l.bits, c.bits);
    EXPECT_EQ(l.isFloat, c.isFloat) << c.bits;
  }
  // A null record is answered with 0 bits instead of being read.
  EXPECT_EQ(PcmLayoutOf(nullptr).bits, 0);
}

// Both channels carry the same 1 kHz tone, as i / 2 is the frame number. That makes the loudness
// in LUFS equal the level in dBFS; one channel alone would read about 3 lower.
std::vector<std::int16_t> Sine16(double dbfs, double seconds) {
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(48000 * seconds) * 2);
  for (std::size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<std::int16_t>(
        std::lround(32767 * std::pow(10, dbfs / 20) *
                    std::sin(2 * std::numbers::pi * 1000 * (i / 2) / 48000.0)));
  return pcm;
}

TEST(LoudnessStep, MeasuresWhatTheEncoderReceivesAfterTheGainOrVolume) {
  const WAVEFORMATEX f = Pcm(WAVE_FORMAT_PCM, 16);
  struct Case {
    std::optional<double> gain;
    int volume;
    double lufs;  // of a -20 dBFS sine after the step
  };
  // Halving costs 6.02 dB. The last case shows that a gain replaces the volume: 2.0 alone gives
  // -20 + 6.02 = -13.98, while both together would cancel out to -20.
  for (const Case c : {Case{std::nullopt, 100, -20}, Case{std::nullopt, 50, -26.02},
                       Case{0.5, 100, -26.02}, Case{2.0, 50, -13.98}}) {
    // Made anew for each case, because Process overwrites the samples.
    std::vector<std::int16_t> pcm = Sine16(-20, 5);
    CLoudnessStep step;
    step.SetMeasuring(true);
    step.SetGain(c.gain);
    step.BeginPass(&f);
    // In decoder-sized blocks.
    auto* bytes = reinterpret_cast<BYTE*>(pcm.data());
    const int total = static_cast<int>(pcm.size() * 2);
    // 4608 bytes are 1152 stereo frames. The 960000 bytes do not divide evenly, so the last block
    // is a short one of 1536.
    for (int at = 0; at < total; at += 4608)
      step.Process(bytes + at, std::min(4608, total - at), &f, c.volume);
    EXPECT_NEAR(step.Meter().Result().integrated, c.lufs, 0.1)
        << (c.gain ? *c.gain : 0) << " / " << c.volume;
  }
}

TEST(LoudnessStep, ANewPassMeasuresAfreshAndNotMeasuringLeavesNoMeter) {
  const WAVEFORMATEX f = Pcm(WAVE_FORMAT_PCM, 16);
  std::vector<std::int16_t> loud = Sine16(-10, 3), quiet = Sine16(-30, 3);
  CLoudnessStep step;
  step.SetMeasuring(true);
  step.BeginPass(&f);
  step.Process(reinterpret_cast<BYTE*>(loud.data()), static_cast<int>(loud.size() * 2), &f, 100);
  // Has to discard the loud pass. If its blocks still counted, the gated result would stay near
  // -10, since the quiet ones would fall below the relative gate.
  step.BeginPass(&f);
  step.Process(reinterpret_cast<BYTE*>(quiet.data()), static_cast<int>(quiet.size() * 2), &f, 100);
  EXPECT_NEAR(step.Meter().Result().integrated, -30, 0.1);

  CLoudnessStep plain;
  plain.BeginPass(&f);
  // The second vector keeps the samples from before Process, for the comparison at the end.
  std::vector<std::int16_t> pcm = Sine16(-10, 1), halved = pcm;
  plain.Process(reinterpret_cast<BYTE*>(pcm.data()), static_cast<int>(pcm.size() * 2), &f, 50);
  EXPECT_FALSE(plain.Meter().IsOpen());
  EXPECT_NE(pcm, halved);  // the volume step still ran
}

}  // namespace
