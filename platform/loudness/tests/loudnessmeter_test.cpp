#include "platform/loudness/loudnessmeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "tests/support/testaudio.h"

#include <ebur128.h>

namespace wavro::loudness {
namespace {

double Db(double linear) {
  return 20 * std::log10(linear);
}
double Amplitude(double dbfs) {
  return std::pow(10.0, dbfs / 20);
}

// A sine at `dbfs` peak on every channel, as float samples.
std::vector<float> Sine(int rate, int channels, double seconds, double hz, double dbfs,
                        double phase = 0) {
  const int frames = static_cast<int>(rate * seconds);
  std::vector<float> out(static_cast<std::size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i) {
    const float v = static_cast<float>(Amplitude(dbfs) *
                                       std::sin(2 * std::numbers::pi * hz * i / rate + phase));
    for (int c = 0; c < channels; ++c) out[static_cast<std::size_t>(i) * channels + c] = v;
  }
  return out;
}

// Little-endian PCM as WAVE files hold it: 8-bit unsigned, wider signed.
std::vector<std::uint8_t> AsInt(const std::vector<float>& f, int bits) {
  const int bytes = bits / 8;
  std::vector<std::uint8_t> out(f.size() * bytes);
  for (std::size_t i = 0; i < f.size(); ++i) {
    const double scale = std::ldexp(1.0, bits - 1);
    auto v = static_cast<std::int32_t>(std::lround(std::clamp(f[i] * scale, -scale, scale - 1)));
    if (bits == 8) v += 128;
    for (int b = 0; b < bytes; ++b) out[i * bytes + b] = static_cast<std::uint8_t>(v >> (8 * b));
  }
  return out;
}

Measurement MeasureFloat(const std::vector<float>& pcm, int rate, int channels) {
  LoudnessMeter m;
  EXPECT_TRUE(m.Open(channels, rate, 32, SampleKind::kFloat));
  EXPECT_TRUE(m.Add(pcm.data(), pcm.size() * sizeof(float)));
  return m.Result();
}

TEST(LoudnessMeter, SteadySinesMeasureTheirReferenceLevel) {
  // 1 kHz on both channels of a stereo pair reads its own level in LUFS, at both common rates.
  struct Case {
    int rate;
    double dbfs;
  };
  for (const Case c :
       {Case{48000, -23}, Case{44100, -23}, Case{48000, -20}, Case{48000, -26}, Case{44100, -33}}) {
    const Measurement m = MeasureFloat(Sine(c.rate, 2, 20, 1000, c.dbfs), c.rate, 2);
    EXPECT_NEAR(m.integrated, c.dbfs, 0.1) << c.rate << " Hz at " << c.dbfs << " dBFS";
    EXPECT_NEAR(m.range, 0, 0.1);
    EXPECT_NEAR(Db(m.samplePeak), c.dbfs, 0.05);
  }
}

TEST(LoudnessMeter, StepsAreGatedAndAveragedByEnergy) {
  // 10 s at -20 dBFS then 10 s at -26: both halves pass the relative gate, so the result is
  // their mean power; the range is the step between them.
  std::vector<float> pcm = Sine(48000, 2, 10, 1000, -20);
  const std::vector<float> quiet = Sine(48000, 2, 10, 1000, -26);
  pcm.insert(pcm.end(), quiet.begin(), quiet.end());
  const Measurement m = MeasureFloat(pcm, 48000, 2);
  EXPECT_NEAR(m.integrated, 10 * std::log10((std::pow(10, -2.0) + std::pow(10, -2.6)) / 2), 0.1);
  EXPECT_NEAR(m.range, 6, 0.5);
  {
    LoudnessMeter meter;
    ASSERT_TRUE(meter.Open(2, 48000, 32, SampleKind::kFloat));
    ASSERT_TRUE(meter.Add(pcm.data(), pcm.size() * sizeof(float)));
    EXPECT_NEAR(GatedLoudness({&meter.BlockEnergies()}), m.integrated, 0.01);
    EXPECT_EQ(meter.BlockEnergies().size(), 197u);  // one every 100 ms from 400 ms on
  }

  // Silence between them lies below the absolute gate and does not pull the value down.
  std::vector<float> gapped = Sine(48000, 2, 10, 1000, -23);
  gapped.resize(gapped.size() * 2, 0.0f);
  EXPECT_NEAR(MeasureFloat(gapped, 48000, 2).integrated, -23, 0.1);
}

TEST(LoudnessMeter, TruePeakFindsTheSummitBetweenSamples) {
  // A quarter of the sampling rate at 45 degrees: every sample sits 3 dB below the waveform's
  // peak, which only the oversampled measure sees.
  const Measurement m = MeasureFloat(Sine(48000, 2, 5, 12000, -6, std::numbers::pi / 4), 48000, 2);
  EXPECT_NEAR(Db(m.samplePeak), -9.03, 0.1);
  EXPECT_NEAR(Db(m.truePeak), -6.0, 0.3);
}

TEST(LoudnessMeter, IntegerWidthsAndSplitBlocksMeasureAlike) {
  const std::vector<float> pcm = Sine(44100, 2, 6, 1000, -18);
  const double reference = MeasureFloat(pcm, 44100, 2).integrated;
  for (int bits : {8, 16, 24, 32}) {
    const std::vector<std::uint8_t> bytes = AsInt(pcm, bits);
    LoudnessMeter m;
    ASSERT_TRUE(m.Open(2, 44100, bits));
    // Blocks that end inside a frame, as a decoder's blocks may.
    std::size_t at = 0;
    for (std::size_t step = 1; at < bytes.size(); step = step * 3 % 4099 + 1) {
      const std::size_t n = std::min(step, bytes.size() - at);
      ASSERT_TRUE(m.Add(bytes.data() + at, n));
      at += n;
    }
    EXPECT_NEAR(m.Result().integrated, reference, bits == 8 ? 0.1 : 0.01) << bits << " bits";
  }
  const std::vector<double> doubles(pcm.begin(), pcm.end());
  LoudnessMeter m;
  ASSERT_TRUE(m.Open(2, 44100, 64, SampleKind::kFloat));
  ASSERT_TRUE(m.Add(doubles.data(), doubles.size() * sizeof(double)));
  EXPECT_NEAR(m.Result().integrated, reference, 0.001);
}

TEST(LoudnessMeter, SurroundLeavesTheLfeOutAndCountsEverySurroundChannel) {
  // A tone in one channel of 5.1 or 7.1: silence to the measure in the LFE, the centre's level in
  // the centre, and 1.5 dB above it in any surround channel (7.1's side pair too).
  const std::vector<float> mono = Sine(48000, 1, 5, 1000, -10);
  const double centre = MeasureFloat(mono, 48000, 1).integrated;
  struct Case {
    int channels, channel;
    double offset;  // from the centre's; nan: silence
  };
  for (const Case c : {Case{6, 3, std::nan("")}, Case{6, 2, 0}, Case{6, 5, 1.5},
                       Case{8, 3, std::nan("")}, Case{8, 6, 1.5}, Case{8, 7, 1.5}}) {
    std::vector<float> pcm(mono.size() * c.channels, 0.0f);
    for (std::size_t i = 0; i < mono.size(); ++i) pcm[i * c.channels + c.channel] = mono[i];
    const double integrated = MeasureFloat(pcm, 48000, c.channels).integrated;
    if (std::isnan(c.offset))
      EXPECT_TRUE(std::isinf(integrated)) << c.channels << "/" << c.channel << ": " << integrated;
    else
      EXPECT_NEAR(integrated, centre + c.offset, 0.1) << c.channels << "/" << c.channel;
  }
}

TEST(LoudnessMeter, AlbumCombinesTheTracksGatingBlocks) {
  std::vector<LoudnessMeter> tracks(3);
  std::vector<ebur128_state*> library;
  const double levels[] = {-14, -20, -26};
  for (int i = 0; i < 3; ++i) {
    const std::vector<float> pcm = Sine(48000, 2, 10, 1000, levels[i]);
    ASSERT_TRUE(tracks[i].Open(2, 48000, 32, SampleKind::kFloat));
    ASSERT_TRUE(tracks[i].Add(pcm.data(), pcm.size() * sizeof(float)));
    EXPECT_NEAR(tracks[i].Result().integrated, levels[i], 0.1);
    library.push_back(ebur128_init(2, 48000, EBUR128_MODE_I));
    ebur128_add_frames_float(library.back(), pcm.data(), pcm.size() / 2);
  }
  // The library's own album value, from its states of the three tracks.
  double album = 0;
  ASSERT_EQ(ebur128_loudness_global_multiple(library.data(), library.size(), &album),
            EBUR128_SUCCESS);
  for (ebur128_state*& st : library) ebur128_destroy(&st);
  // Equal lengths: the album's value is the mean power of the three, all above the relative gate.
  const double expected =
      10 * std::log10((std::pow(10, -1.4) + std::pow(10, -2.0) + std::pow(10, -2.6)) / 3);
  EXPECT_NEAR(album, expected, 0.1);
  // The tracks' gating blocks, as worker processes hand them on, give the same album value.
  EXPECT_NEAR(GatedLoudness({&tracks[0].BlockEnergies(), &tracks[1].BlockEnergies(),
                             &tracks[2].BlockEnergies()}),
              album, 0.01);
  EXPECT_NEAR(GatedLoudness({&tracks[1].BlockEnergies()}), -20, 0.01);
  EXPECT_TRUE(std::isinf(GatedLoudness({})));
}

TEST(LoudnessMeter, RefusesWhatItCannotRead) {
  LoudnessMeter m;
  EXPECT_FALSE(m.Open(0, 44100, 16));
  EXPECT_FALSE(m.Open(2, 0, 16));
  EXPECT_FALSE(m.Open(2, 44100, 12));
  EXPECT_FALSE(m.Open(2, 44100, 16, SampleKind::kFloat));
  EXPECT_FALSE(m.Add("ab", 2));
  EXPECT_TRUE(std::isinf(m.Result().integrated));
}

TEST(LoudnessMeter, AgreesWithFfmpegsFilterOnTheSameFiles) {
  // Noise, music-like partials with a swelling envelope, a level step, 5.1 surround.
  struct Case {
    const char* name;
    const char* source;
    const char* options;
  };
  const Case cases[] = {
      {"pink.wav", "anoisesrc=d=8:c=pink:a=0.3:s=48000,pan=stereo|c0=c0|c1=0.5*c0",
       "-c:a pcm_s16le"},
      {"partials.wav",
       "aevalsrc=(0.4*sin(2*PI*220*t)+0.2*sin(2*PI*1760*t)+0.1*sin(2*PI*5000*t))*(0.3+0.7*abs(sin("
       "PI*t/5))):s=44100:d=12,pan=stereo|c0=c0|c1=c0",
       "-c:a pcm_s16le"},
      {"steps.wav",
       "aevalsrc=if(lt(t\\,6)\\,0.5\\,0.05)*sin(2*PI*1000*t)|0.1*sin(2*PI*300*t):s=48000:d=12",
       "-c:a pcm_s16le"},
      {"surround.wav", test::kSurroundTone, "-c:a pcm_s16le"},
  };
  for (const Case& c : cases) {
    const std::string path = test::MakeAudio(c.name, c.source, c.options);
    ASSERT_FALSE(path.empty()) << c.name;
    const test::LoudnessReading reference = test::MeasureLoudnessWithFfmpeg(path);
    ASSERT_TRUE(reference.ok) << c.name;
    const std::vector<std::int16_t> pcm = test::DecodeWithFfmpeg(path);
    const int channels = std::string(c.name) == "surround.wav" ? 6 : 2;
    LoudnessMeter m;
    ASSERT_TRUE(m.Open(channels, std::string(c.name) == "partials.wav" ? 44100 : 48000, 16));
    ASSERT_TRUE(m.Add(pcm.data(), pcm.size() * 2));
    const Measurement ours = m.Result();
    // The filter prints one decimal. Loudness ranges of the two implementations differ by a few
    // tenths on a swelling signal (their histograms bin differently); EBU Tech 3342 allows 1 LU.
    EXPECT_NEAR(ours.integrated, reference.integrated, 0.1 + 0.05) << c.name;
    EXPECT_NEAR(ours.range, reference.range, 0.5) << c.name;
    EXPECT_NEAR(Db(ours.truePeak), reference.truePeak, 0.3) << c.name;
  }
}

TEST(LoudnessMeter, RangeAgreesWithTheLibrarys) {
  // Steps of several levels and lengths, a slow swell, and noise whose level wanders: the range
  // found from the meter's 100 ms steps against the library's own, on the same samples.
  std::vector<std::vector<float>> signals;
  std::vector<int> rates;
  {
    std::vector<float> steps;
    const double levels[] = {-20, -32, -26, -14, -40, -23};
    for (int i = 0; i < 6; ++i) {
      const std::vector<float> part = Sine(48000, 2, 3 + 2 * i, 1000, levels[i]);
      steps.insert(steps.end(), part.begin(), part.end());
    }
    signals.push_back(steps);
    rates.push_back(48000);
  }
  {
    // A rate that is no multiple of ten, and a length where the library's last short-term value
    // is near: the steps must keep the library's own length.
    std::vector<float> steps = Sine(11025, 2, 9, 1000, -20);
    const std::vector<float> quiet = Sine(11025, 2, 3, 1000, -35);
    steps.insert(steps.end(), quiet.begin(), quiet.end());
    signals.push_back(steps);
    rates.push_back(11025);
  }
  std::vector<float> swell = Sine(44100, 2, 40, 440, -6);
  for (std::size_t i = 0; i < swell.size(); ++i)
    swell[i] *= static_cast<float>(0.05 + 0.95 * std::fabs(std::sin(i / (2.0 * 44100 * 8))));
  signals.push_back(swell);
  rates.push_back(44100);
  std::vector<float> noise(44100 * 2 * 30);
  std::uint32_t seed = 9;
  for (std::size_t i = 0; i < noise.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double level = Amplitude(-30 + 20 * std::sin(i / (2.0 * 44100 * 3)));
    noise[i] = static_cast<float>(static_cast<std::int32_t>(seed) / 2147483648.0 * level);
  }
  signals.push_back(noise);
  rates.push_back(44100);
  for (std::size_t k = 0; k < signals.size(); ++k) {
    const std::vector<float>& pcm = signals[k];
    const int rate = rates[k];
    ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_LRA);
    ebur128_add_frames_float(st, pcm.data(), pcm.size() / 2);
    double library = 0;
    ASSERT_EQ(ebur128_loudness_range(st, &library), EBUR128_SUCCESS);
    ebur128_destroy(&st);
    const Measurement ours = MeasureFloat(pcm, rate, 2);
    EXPECT_GT(library, 1.5) << k;
    EXPECT_NEAR(ours.range, library, 0.1) << k;
  }
}

TEST(LoudnessMeter, ANumberThatIsNoneInTheSamplesLeavesTheRangeAndTheAlbumFinite) {
  // Float sources can hold a NaN or an infinity; the blocks it reaches pass no gate.
  std::vector<float> pcm(48000 * 2 * 20);
  std::uint32_t seed = 3;
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double level = Amplitude(i < pcm.size() / 2 ? -20 : -30);
    pcm[i] = static_cast<float>(static_cast<std::int32_t>(seed) / 2147483648.0 * level);
  }
  for (const float odd : {std::nanf(""), std::numeric_limits<float>::infinity()}) {
    std::vector<float> damaged = pcm;
    damaged[48000 * 2 * 15] = odd;
    LoudnessMeter m;
    ASSERT_TRUE(m.Open(2, 48000, 32, SampleKind::kFloat));
    ASSERT_TRUE(m.Add(damaged.data(), damaged.size() * sizeof(float)));
    const double range = m.Result().range;
    EXPECT_TRUE(std::isfinite(range)) << odd;
    EXPECT_GT(range, 5) << odd;  // the step from -20 to -30 before the damage
    EXPECT_TRUE(std::isfinite(GatedLoudness({&m.BlockEnergies()}))) << odd;
  }
}

// The library's own true peak (its 4-times interpolator) on the same samples.
double LibraryTruePeak(const std::vector<float>& pcm, int rate, int channels) {
  ebur128_state* st = ebur128_init(static_cast<unsigned>(channels),
                                   static_cast<unsigned long>(rate), EBUR128_MODE_TRUE_PEAK);
  ebur128_add_frames_float(st, pcm.data(), pcm.size() / static_cast<std::size_t>(channels));
  double peak = 0;
  for (int c = 0; c < channels; ++c) {
    double v = 0;
    ebur128_true_peak(st, static_cast<unsigned>(c), &v);
    peak = std::max(peak, v);
  }
  ebur128_destroy(&st);
  return peak;
}

TEST(LoudnessMeter, TruePeakAgreesWithTheLibrarysInterpolator) {
  // Tones across the band at phases that put their summits between samples, and noise.
  std::vector<std::vector<float>> signals;
  for (const double hz : {997.0, 5000.0, 9000.0, 11025.0, 15000.0, 19000.0})
    for (const double phase : {0.0, 0.4, 1.1}) signals.push_back(Sine(44100, 2, 1, hz, -3, phase));
  std::vector<float> noise(44100 * 2);
  std::uint32_t seed = 5;
  for (float& v : noise) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>(static_cast<std::int32_t>(seed) / 2147483648.0 * 0.7);
  }
  signals.push_back(noise);
  // A sample at 0.7 first, then a tone whose samples stay under 0.55 and whose summits between
  // them reach 0.75: blocks of samples below the peak found so far can still raise it.
  std::vector<float> late(44100 * 2, 0.0f);
  late[10] = 0.7f;
  const std::vector<float> summits = Sine(44100, 2, 0.5, 11025, Db(0.75), std::numbers::pi / 4);
  std::copy(summits.begin(), summits.end(), late.begin() + 44100);
  signals.push_back(late);
  // Two equal samples and nothing else, at the end of a block of points and at the end of a
  // block as the decoder hands it over: the summit between them lies past the samples' own
  // block, where only the history the filter keeps can find it.
  for (const std::size_t at : {62u, 998u}) {
    std::vector<float> pair(44100 * 2, 0.0f);
    for (const std::size_t i : {at, at + 1}) pair[2 * i] = pair[2 * i + 1] = 0.5f;
    signals.push_back(pair);
  }
  for (const auto& pcm : signals) {
    LoudnessMeter m;
    ASSERT_TRUE(m.Open(2, 44100, 32, SampleKind::kFloat, true));
    // In blocks, as a decoder hands them over.
    for (std::size_t at = 0; at < pcm.size(); at += 2 * 1000)
      ASSERT_TRUE(m.Add(pcm.data() + at, std::min<std::size_t>(2 * 1000, pcm.size() - at) * 4));
    const Measurement r = m.Result();
    // Within EBU Tech 3341's tolerance for a true-peak meter (+0.2, -0.4 dB) of the library's;
    // near the band's top the library's interpolator reads a -3 dB tone 0.2 dB high.
    const double library = Db(LibraryTruePeak(pcm, 44100, 2));
    EXPECT_LE(Db(r.truePeak), library + 0.2);
    EXPECT_GE(Db(r.truePeak), library - 0.4);
    EXPECT_GE(r.truePeak, r.samplePeak);
  }
}

}  // namespace
}  // namespace wavro::loudness
