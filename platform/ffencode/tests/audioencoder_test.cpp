#include "platform/ffencode/audioencoder.h"
#include "platform/ffencode/tpdfdither.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/support/testaudio.h"
#include "tests/support/testdirs.h"

namespace {

using ffencode::AudioEncoder;
using ffencode::Codec;
using ffencode::EncodeOptions;
using ffencode::OpenError;
using ffencode::PcmLayout;
using wavro::test::Quote;
using wavro::test::TestPath;

constexpr std::uint64_t kMask51 = 0x3F;       // FL FR FC LFE BL BR
constexpr std::uint64_t kMask51Side = 0x60F;  // FL FR FC LFE SL SR

// A tone per channel, each at its own pitch, with a little noise so that the lossless coders have
// real work; values are `bits`-bit integers, stored left-justified in 32 bits when bits > 16.
std::vector<std::int32_t> Signal(int rate, int channels, std::int64_t frames, int bits) {
  std::mt19937 noise(11);
  std::uniform_real_distribution<double> small(-0.01, 0.01);
  std::vector<std::int32_t> v(static_cast<std::size_t>(frames * channels));
  const double full = std::ldexp(1.0, bits - 1) - 1.0;
  for (std::int64_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      const double t = static_cast<double>(f) / rate;
      // The fourth channel is the LFE of 5.1, which some coders cut above 120 Hz.
      const double pitch = c == 3 ? 55.0 : 300.0 + 170.0 * c;
      const double x = 0.45 * std::sin(2 * M_PI * pitch * t) + small(noise);
      v[static_cast<std::size_t>(f * channels + c)] =
          static_cast<std::int32_t>(std::lround(x * full));
    }
  }
  return v;
}

std::vector<std::uint8_t> AsBytes(const std::vector<std::int32_t>& v, int bits) {
  std::vector<std::uint8_t> out;
  if (bits == 16) {
    for (std::int32_t x : v) {
      out.push_back(static_cast<std::uint8_t>(x & 0xFF));
      out.push_back(static_cast<std::uint8_t>((x >> 8) & 0xFF));
    }
    return out;
  }
  const int shift = 32 - bits;
  out.resize(v.size() * 4);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const auto u = static_cast<std::uint32_t>(v[i]) << shift;
    std::memcpy(&out[i * 4], &u, 4);
  }
  return out;
}

// Encodes the bytes in blocks of `block` bytes (not a whole number of frames, so frames are split
// between blocks); the open result.
OpenError Encode(const std::string& path, const PcmLayout& in, const EncodeOptions& o,
                 const std::vector<std::uint8_t>& bytes, AudioEncoder* enc,
                 std::size_t block = 40001) {
  const OpenError e = enc->Open(path, in, o);
  if (e != OpenError::None) return e;
  for (std::size_t at = 0; at < bytes.size(); at += block) {
    const int n = static_cast<int>(std::min(block, bytes.size() - at));
    EXPECT_TRUE(enc->Write(bytes.data() + at, n)) << enc->Reason();
  }
  EXPECT_TRUE(enc->Close()) << enc->Reason();
  return e;
}

std::string Run(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// The first audio stream's properties as ffprobe gives them.
std::map<std::string, std::string> Probe(const std::string& path) {
  const std::string text =
      Run("ffprobe -v error -select_streams a:0 -show_entries "
          "stream=codec_name,channels,channel_layout,sample_rate,bits_per_raw_sample,sample_fmt,"
          "duration_ts,time_base "
          "-of default=nw=1 " +
          Quote(path));
  std::map<std::string, std::string> m;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    if (const std::size_t eq = line.find('='); eq != std::string::npos)
      m[line.substr(0, eq)] = line.substr(eq + 1);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return m;
}

// The file decoded by the ffmpeg program as 32-bit integers (lossless types: exact), with the
// encoder's priming removed as ffmpeg removes it.
std::vector<std::int32_t> DecodeS32(const std::string& path) {
  const std::string raw =
      Run("ffmpeg -nostdin -v error -i " + Quote(path) + " -map 0:a:0 -f s32le -c:a pcm_s32le -");
  std::vector<std::int32_t> v(raw.size() / 4);
  std::memcpy(v.data(), raw.data(), v.size() * 4);
  return v;
}

// Signal-to-noise ratio in dB of decoded against source (both left-justified 32-bit).
double SnrDb(const std::vector<std::int32_t>& src, const std::vector<std::int32_t>& got) {
  double s = 0, n = 0;
  const std::size_t count = std::min(src.size(), got.size());
  for (std::size_t i = 0; i < count; ++i) {
    const double a = src[i], d = static_cast<double>(got[i]) - a;
    s += a * a;
    n += d * d;
  }
  return n == 0 ? 999.0 : 10.0 * std::log10(s / n);
}

std::vector<std::int32_t> LeftJustified(const std::vector<std::int32_t>& v, int bits) {
  std::vector<std::int32_t> out(v.size());
  for (std::size_t i = 0; i < v.size(); ++i)
    out[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(v[i]) << (32 - bits));
  return out;
}

PcmLayout Hires51() {
  PcmLayout in;
  in.bits = 32;
  in.validBits = 24;
  in.channels = 6;
  in.rate = 96000;
  in.channelMask = kMask51;
  return in;
}

// Lossless types give back every sample at the source's depth, layout and rate, also when blocks
// split frames.
TEST(AudioEncoder, LosslessTypesAreBitExactAtTheSourcesDepth) {
  struct Case {
    Codec codec;
    const char* file;
    int bits, channels, rate;
    std::uint64_t mask;
    const char* layout;
  } cases[] = {
      {Codec::Flac, "hi.flac", 24, 6, 96000, kMask51Side, "5.1(side)"},
      // FFmpeg's ALAC decoder names its six channels 5.1 whatever the file says.
      {Codec::Alac, "hi.m4a", 24, 6, 96000, kMask51Side, "5.1"},
      {Codec::Flac, "cd.flac", 16, 2, 44100, 0, "stereo"},
      {Codec::Alac, "cd.m4a", 16, 2, 44100, 0, "stereo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    PcmLayout in;
    in.bits = c.bits == 16 ? 16 : 32;
    in.validBits = c.bits;
    in.channels = c.channels;
    in.rate = c.rate;
    in.channelMask = c.mask;
    const std::int64_t frames = c.rate * 3 / 2 + 77;
    const std::vector<std::int32_t> pcm = Signal(c.rate, c.channels, frames, c.bits);
    AudioEncoder enc;
    EncodeOptions o;
    o.codec = c.codec;
    const std::string path = TestPath(c.file);
    ASSERT_EQ(Encode(path, in, o, AsBytes(pcm, c.bits), &enc), OpenError::None) << enc.Reason();
    EXPECT_EQ(enc.Output().bits, c.bits);
    EXPECT_EQ(enc.FramesEncoded(), frames);

    auto p = Probe(path);
    EXPECT_EQ(p["channels"], std::to_string(c.channels));
    EXPECT_EQ(p["sample_rate"], std::to_string(c.rate));
    EXPECT_EQ(p["channel_layout"], c.layout);
    if (c.bits == 24) {
      EXPECT_EQ(p["bits_per_raw_sample"], "24");
    }
    const std::vector<std::int32_t> back = DecodeS32(path);
    ASSERT_EQ(back.size(), pcm.size());
    EXPECT_TRUE(back == LeftJustified(pcm, c.bits));
  }
}

// The lossy types have the source's length (at 48 kHz for Opus) once the encoder's priming is
// taken off, with the layout kept and the tone clearly there. The length is what FFmpeg makes of
// each file's own trim: Opus decodes to it (pre-skip and end granule); for MP4 (edit list) and
// Ogg Vorbis (granules) ffprobe reports it, while FFmpeg 5.1's decoders keep the last frame's
// padding of AAC and drop the first short block of some Vorbis streams, as with ffmpeg's files.
TEST(AudioEncoder, LossyTypesKeepLengthLayoutAndRate) {
  struct Case {
    Codec codec;
    const char* file;
    int rate;
    bool lengthByDecoding;
    double minSnr;
  } cases[] = {
      {Codec::Opus, "s.opus", 48000, true, 0},
      {Codec::Aac, "s.m4a", 96000, false, 8},
      {Codec::Vorbis, "s.ogg", 96000, false, 8},
  };
  const PcmLayout in = Hires51();
  const std::int64_t frames = 96000 * 2 + 1234;
  const std::vector<std::int32_t> pcm = Signal(96000, 6, frames, 24);
  const std::vector<std::uint8_t> bytes = AsBytes(pcm, 24);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    AudioEncoder enc;
    EncodeOptions o;
    o.codec = c.codec;
    const std::string path = TestPath(c.file);
    ASSERT_EQ(Encode(path, in, o, bytes, &enc), OpenError::None) << enc.Reason();
    auto p = Probe(path);
    EXPECT_EQ(p["channels"], "6");
    EXPECT_EQ(p["sample_rate"], std::to_string(c.rate));
    EXPECT_EQ(p["channel_layout"], "5.1");
    const std::int64_t length = frames * c.rate / 96000;
    const std::vector<std::int32_t> back = DecodeS32(path);
    if (c.lengthByDecoding) {
      EXPECT_EQ(static_cast<std::int64_t>(back.size()) / 6, length);
    } else {
      EXPECT_EQ(p["time_base"], "1/" + std::to_string(c.rate));
      EXPECT_EQ(p["duration_ts"], std::to_string(length));
    }
    if (c.minSnr > 0) {
      EXPECT_GT(SnrDb(LeftJustified(pcm, 24), back), c.minSnr);
    }
  }
}

// Fewer bits than the source: TPDF dither, so the error is noise of about half a step (plain
// rounding would give 0.29 of a step and follow the signal), centred, never past 2 steps.
TEST(AudioEncoder, ReducedDepthIsDithered) {
  PcmLayout in = Hires51();
  in.channels = 2;
  in.channelMask = 0;
  in.rate = 48000;
  const std::vector<std::int32_t> pcm = Signal(48000, 2, 48000, 24);
  AudioEncoder enc;
  EncodeOptions o;
  o.codec = Codec::Flac;
  o.bits = 16;
  const std::string path = TestPath("d.flac");
  ASSERT_EQ(Encode(path, in, o, AsBytes(pcm, 24), &enc), OpenError::None) << enc.Reason();
  EXPECT_EQ(Probe(path)["sample_fmt"], "s16");
  const std::vector<std::int32_t> back = DecodeS32(path);
  ASSERT_EQ(back.size(), pcm.size());
  double sum = 0, sq = 0, worst = 0;
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    const double e = static_cast<double>(back[i] >> 16) - pcm[i] / 256.0;
    sum += e;
    sq += e * e;
    worst = std::max(worst, std::fabs(e));
  }
  const double n = static_cast<double>(pcm.size());
  EXPECT_NEAR(sum / n, 0.0, 0.01);
  EXPECT_NEAR(std::sqrt(sq / n), 0.5, 0.05);
  EXPECT_LT(worst, 2.0);
}

// Options that change the shape: a mix down to stereo, another rate, floating point in.
TEST(TpdfDither, NumbersPastFullScaleClampAndANanIsSilence) {
  // What a damaged floating-point source can hold.
  const double in[] = {std::nan(""), INFINITY, -INFINITY, 1e30, -1e30, 2.0, -2.0};
  const std::int32_t full24 = (1 << 23) - 1;
  const std::int32_t expected24[] = {0,           full24, -full24 - 1, full24,
                                     -full24 - 1, full24, -full24 - 1};
  const std::int16_t expected16[] = {0, 32767, -32768, 32767, -32768, 32767, -32768};
  ffencode::TpdfDither dither;
  std::int32_t out24[7];
  dither.ToInt32(in, 7, 24, 0, out24);
  std::int16_t out16[7];
  dither.ToInt16(in, 7, out16);
  for (int i = 0; i < 7; ++i) {
    // The NaN's silence is dithered by a step at the most.
    EXPECT_NEAR(out24[i], expected24[i], i == 0 ? 1 : 0) << i;
    EXPECT_NEAR(out16[i], expected16[i], i == 0 ? 1 : 0) << i;
  }
}

TEST(AudioEncoder, ChannelsRateAndFloatSourcesAsAsked) {
  const std::int64_t frames = 44100;
  std::vector<float> pcm(static_cast<std::size_t>(frames) * 6);
  for (std::size_t i = 0; i < pcm.size(); ++i)
    pcm[i] =
        static_cast<float>(0.3 * std::sin(2 * M_PI * 440.0 * static_cast<double>(i / 6) / 44100));
  std::vector<std::uint8_t> bytes(pcm.size() * 4);
  std::memcpy(bytes.data(), pcm.data(), bytes.size());
  PcmLayout in;
  in.isFloat = true;
  in.bits = 32;
  in.channels = 6;
  in.rate = 44100;
  struct Case {
    Codec codec;
    const char* file;
    int channels, rate;
    const char* fmt;
  } cases[] = {
      {Codec::Flac, "f.flac", 2, 48000, "s32"},  // float keeps 24 bits
      {Codec::Alac, "f.m4a", 1, 0, "s32p"},
      {Codec::Aac, "f.m4a", 2, 32000, "fltp"},
      {Codec::Vorbis, "f.ogg", 0, 22050, "fltp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EncodeOptions o;
    o.codec = c.codec;
    o.channels = c.channels;
    o.rate = c.rate;
    AudioEncoder enc;
    const std::string path = TestPath(std::string("x") + std::to_string(c.channels) + c.file);
    ASSERT_EQ(Encode(path, in, o, bytes, &enc), OpenError::None) << enc.Reason();
    const int channels = c.channels != 0 ? c.channels : 6;
    const int rate = c.rate != 0 ? c.rate : 44100;
    auto p = Probe(path);
    EXPECT_EQ(p["channels"], std::to_string(channels));
    EXPECT_EQ(p["sample_rate"], std::to_string(rate));
    EXPECT_EQ(p["sample_fmt"], c.fmt);
    EXPECT_EQ(p["duration_ts"], std::to_string(frames * rate / 44100));
  }
}

TEST(AudioEncoder, RefusesWhatTheFormatsCannotCarry) {
  PcmLayout in = Hires51();
  struct Case {
    Codec codec;
    EncodeOptions change;
    int sourceChannels;
    OpenError error;
  };
  auto with = [](auto set) {
    EncodeOptions o;
    set(o);
    return o;
  };
  const Case cases[] = {
      {Codec::Opus, with([](EncodeOptions& o) { o.rate = 44100; }), 6, OpenError::BadOptions},
      {Codec::Aac, with([](EncodeOptions& o) { o.bits = 16; }), 6, OpenError::BadOptions},
      {Codec::Flac, with([](EncodeOptions& o) { o.bits = 32; }), 6, OpenError::BadOptions},
      {Codec::Flac, with([](EncodeOptions& o) { o.flacLevel = 13; }), 6, OpenError::BadOptions},
      {Codec::Vorbis, with([](EncodeOptions& o) { o.vorbisQuality = 11; }), 6,
       OpenError::BadOptions},
      {Codec::Alac, with([](EncodeOptions& o) { o.channels = 9; }), 6, OpenError::BadOptions},
      {Codec::Flac, EncodeOptions{}, 10, OpenError::Unsupported},
  };
  for (const Case& c : cases) {
    EncodeOptions o = c.change;
    o.codec = c.codec;
    in.channels = c.sourceChannels;
    in.channelMask = 0;
    AudioEncoder enc;
    const std::string path = TestPath("refused");
    EXPECT_EQ(enc.Open(path, in, o), c.error) << ffencode::InfoOf(c.codec).name;
    EXPECT_FALSE(enc.Reason().empty());
    EXPECT_FALSE(enc.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(enc.Write("abcd", 4));
    EXPECT_FALSE(enc.Close());
  }
  // A folder that does not exist: the file cannot be made.
  AudioEncoder enc;
  EXPECT_EQ(enc.Open(TestPath("no/such/x.flac"), Hires51(), EncodeOptions{}),
            OpenError::CannotCreate);
}

}  // namespace
