// libgogo.so driven through its entry points as a program does, with the outputs decoded again
// by the ffmpeg command and compared with the source.

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gogo/gogo.h"
#include "tests/support/testaudio.h"
#include "tests/support/testdirs.h"

namespace {

using wavro::test::ProgramDir;
using wavro::test::TestPath;

// ---- the library --------------------------------------------------------------------------------

struct Gogo {
  void* module = nullptr;
  MPGE_INITIALIZEWORK initializeWork = nullptr;
  MPGE_SETCONFIGURE setConfigure = nullptr;
  MPGE_GETCONFIGURE getConfigure = nullptr;
  MPGE_DETECTCONFIGURE detectConfigure = nullptr;
  MPGE_PROCESSFRAME processFrame = nullptr;
  MPGE_CLOSECODER closeCoder = nullptr;
  MPGE_ENDCODER endCoder = nullptr;
  MPGE_GETVERSION getVersion = nullptr;
  MPGE_GETUNITSTATES getUnitStates = nullptr;
};

template <typename F>
void Resolve(void* module, const char* name, F& f) {
  f = reinterpret_cast<F>(::dlsym(module, name));
}

const Gogo& Library() {
  static const Gogo lib = [] {
    Gogo g;
    const std::string path = (ProgramDir() / "libgogo.so").string();
    g.module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (g.module == nullptr) return g;
    Resolve(g.module, "MPGE_initializeWork", g.initializeWork);
    Resolve(g.module, "MPGE_setConfigure", g.setConfigure);
    Resolve(g.module, "MPGE_getConfigure", g.getConfigure);
    Resolve(g.module, "MPGE_detectConfigure", g.detectConfigure);
    Resolve(g.module, "MPGE_processFrame", g.processFrame);
    Resolve(g.module, "MPGE_closeCoder", g.closeCoder);
    Resolve(g.module, "MPGE_endCoder", g.endCoder);
    Resolve(g.module, "MPGE_getVersion", g.getVersion);
    Resolve(g.module, "MPGE_getUnitStates", g.getUnitStates);
    return g;
  }();
  return lib;
}

// ---- PCM sources --------------------------------------------------------------------------------

struct Pcm {
  int rate = 44100;
  int channels = 2;
  int bits = 16;
  std::vector<std::uint8_t> bytes;

  std::size_t Frames() const {
    return bytes.size() / static_cast<std::size_t>(channels * bits / 8);
  }
  double Seconds() const { return static_cast<double>(Frames()) / rate; }
  // Sample i of channel c as a 16-bit value.
  int Sample(std::size_t i, int c) const {
    const std::size_t k = i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c);
    if (bits == 8) return (static_cast<int>(bytes[k]) - 128) * 256;
    return static_cast<std::int16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
  }
  // Every sample as a 16-bit value, interleaved.
  std::vector<std::int16_t> Samples16() const {
    std::vector<std::int16_t> s;
    for (std::size_t i = 0; i < Frames(); ++i)
      for (int c = 0; c < channels; ++c) s.push_back(static_cast<std::int16_t>(Sample(i, c)));
    return s;
  }
};

// 16-bit samples as the library's input of 8 or 16 bits.
Pcm FromSamples(const std::vector<std::int16_t>& samples, int rate, int channels, int bits) {
  Pcm p{rate, channels, bits, {}};
  if (bits == 16) {
    p.bytes = wavro::test::PcmBytes(samples);
  } else {
    for (const std::int16_t v : samples)
      p.bytes.push_back(static_cast<std::uint8_t>(std::lround(128 + v * 127.0 / 32767)));
  }
  return p;
}

// The shared test tone: two partials a channel, each channel at its own pitch.
Pcm Tones(double seconds, int rate = 44100, int channels = 2, int bits = 16) {
  return FromSamples(wavro::test::Tone(rate, channels, static_cast<int>(seconds * rate)), rate,
                     channels, bits);
}

// Silence, then loud noise: a variable bit rate swings from the lowest rate to the highest.
Pcm SilenceThenNoise(double silent, double noisy) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(silent * 44100) * 2);
  const auto noise = wavro::test::Noise(static_cast<std::size_t>(noisy * 44100) * 2, 0.8);
  samples.insert(samples.end(), noise.begin(), noise.end());
  return FromSamples(samples, 44100, 2, 16);
}

// ---- the program side: input queue and output file ----------------------------------------------

struct Session {
  const Pcm* source = nullptr;
  std::size_t readPos = 0;
  std::FILE* out = nullptr;
  int outputResult = 0;  // what the output function answers for a written buffer
  int seeks = 0;
};
Session* g_session = nullptr;

std::int32_t InputFunc(void* buffer, std::uint32_t length) {
  Session& s = *g_session;
  std::memset(buffer, 0, length);
  const std::size_t n = std::min<std::size_t>(length, s.source->bytes.size() - s.readPos);
  std::memcpy(buffer, s.source->bytes.data() + s.readPos, n);
  s.readPos += n;
  return s.readPos == s.source->bytes.size() ? 1 : 0;
}

std::int32_t OutputFunc(void* buffer, std::uint32_t length) {
  Session& s = *g_session;
  if (buffer == nullptr) {
    ++s.seeks;
    std::fseek(s.out, 0, SEEK_END);
    const long size = std::ftell(s.out);
    std::fseek(s.out, 0, SEEK_SET);
    return static_cast<std::int32_t>(size);
  }
  if (s.outputResult != 0) return s.outputResult;
  return std::fwrite(buffer, 1, length, s.out) == length ? 0 : 24;
}

struct Settings {
  int mode = MPGE_MODE_JOINT;
  int kbps = 128;
  int vbrQuality = -1;  // -1: constant bit rate
  int vbrLow = 0, vbrHigh = 0;
  bool riff = false;
};

struct EncodeResult {
  MPGE_RESULT detect = -1;
  std::vector<MPGE_RESULT> frames;  // results of MPGE_processFrame in order
  MPGE_RESULT close = -1;
  int seeks = 0;
};

// Drives one encoding the way the converter does: configure, detect, frames until the input is
// drained, close.
EncodeResult Encode(const Pcm& src, const Settings& set, const std::string& path,
                    int outputResult = 0) {
  const Gogo& g = Library();
  EncodeResult r;
  Session s;
  s.source = &src;
  s.outputResult = outputResult;
  s.out = std::fopen(path.c_str(), "w+b");
  if (s.out == nullptr) return r;
  g_session = &s;
  MPGE_INPUTDESC desc{InputFunc, 0xFFFFFFFFu, src.bits, src.rate, src.channels};
  g.initializeWork();
  g.setConfigure(MPGE_CFG_INPUT, MPGE_INPUT_USERFUNC, reinterpret_cast<MPGE_PARAM>(&desc));
  g.setConfigure(MPGE_CFG_CHANNELMODE, static_cast<MPGE_PARAM>(set.mode), 0);
  if (set.vbrQuality >= 0) {
    g.setConfigure(MPGE_CFG_VBR, static_cast<MPGE_PARAM>(set.vbrQuality), 0);
    g.setConfigure(MPGE_CFG_VBRRANGE, static_cast<MPGE_PARAM>(set.vbrLow),
                   static_cast<MPGE_PARAM>(set.vbrHigh));
  } else {
    g.setConfigure(MPGE_CFG_BITRATE, static_cast<MPGE_PARAM>(set.kbps), 0);
  }
  if (set.riff) g.setConfigure(MPGE_CFG_RIFFWAVE, 1, 0);
  g.setConfigure(MPGE_CFG_OUTPUT, MPGE_OUTPUT_USERFUNC, reinterpret_cast<MPGE_PARAM>(&OutputFunc));
  r.detect = g.detectConfigure();
  if (r.detect == MPGE_OK) {
    for (;;) {
      const MPGE_RESULT f = g.processFrame();
      r.frames.push_back(f);
      if (f != MPGE_OK) break;
    }
    r.close = g.closeCoder();
  }
  r.seeks = s.seeks;
  std::fclose(s.out);
  g_session = nullptr;
  return r;
}

// ---- looking at the output ----------------------------------------------------------------------

std::string RunCommand(const std::string& command) {
  std::string out;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> p(::popen(command.c_str(), "r"), ::pclose);
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
  return out;
}

// The file decoded by ffmpeg to 16-bit PCM with the source's rate and channel count.
Pcm Decode(const std::string& path, const Pcm& like) {
  return Pcm{like.rate, like.channels, 16,
             wavro::test::PcmBytes(wavro::test::DecodeWithFfmpeg(path, like.channels, like.rate))};
}

double ProbeDuration(const std::string& path) {
  const std::string s =
      RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'");
  return s.empty() ? -1.0 : std::stod(s);
}

std::string ProbeCodec(const std::string& path) {
  std::string s = RunCommand(
      "ffprobe -v error -select_streams a:0 -show_entries stream=codec_name "
      "-of csv=p=0 '" +
      path + "'");
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Signal-to-noise ratio of the decoded signal against the source, in dB, at the lag (decoded
// behind source by 0 to maxLag samples) that fits best.
double Snr(const Pcm& src, const Pcm& dec, int maxLag = 0) {
  return wavro::test::Snr(src.Samples16(), dec.Samples16(), src.channels, maxLag);
}

struct FrameHeader {
  std::size_t offset = 0;
  int version = 0;  // 1 for MPEG-1, 2 for MPEG-2 and 2.5
  int kbps = 0;
  int rate = 0;
  int mode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  int modeExtension = 0;
  std::size_t length = 0;
};

// Walks the MPEG audio frames from offset on; stops at the first byte that is no frame header.
std::vector<FrameHeader> Frames(const std::vector<std::uint8_t>& d, std::size_t offset = 0) {
  static constexpr int kRates1[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                      112, 128, 160, 192, 224, 256, 320, 0};
  static constexpr int kRates2[16] = {0,  8,  16, 24,  32,  40,  48,  56,
                                      64, 80, 96, 112, 128, 144, 160, 0};
  static constexpr int kFreq[3] = {44100, 48000, 32000};
  std::vector<FrameHeader> frames;
  while (offset + 4 <= d.size()) {
    const std::uint8_t* h = &d[offset];
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0 || ((h[1] >> 1) & 3) != 1) break;  // Layer III
    const int versionBits = (h[1] >> 3) & 3;
    const int bitrateIndex = h[2] >> 4;
    const int freqIndex = (h[2] >> 2) & 3;
    if (versionBits == 1 || bitrateIndex == 0 || bitrateIndex == 15 || freqIndex == 3) break;
    FrameHeader f;
    f.offset = offset;
    f.version = versionBits == 3 ? 1 : 2;
    f.kbps = f.version == 1 ? kRates1[bitrateIndex] : kRates2[bitrateIndex];
    f.rate = kFreq[freqIndex] / (versionBits == 3 ? 1 : versionBits == 2 ? 2 : 4);
    f.mode = h[3] >> 6;
    f.modeExtension = (h[3] >> 4) & 3;
    const int padding = (h[2] >> 1) & 1;
    f.length =
        static_cast<std::size_t>((f.version == 1 ? 144000 : 72000) * f.kbps / f.rate + padding);
    frames.push_back(f);
    offset += f.length;
  }
  return frames;
}

std::uint32_t Le(const std::vector<std::uint8_t>& d, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | d[at + static_cast<std::size_t>(i)];
  return v;
}
std::string Tag(const std::vector<std::uint8_t>& d, std::size_t at) {
  return std::string(reinterpret_cast<const char*>(&d[at]), 4);
}

// ---- tests --------------------------------------------------------------------------------------

TEST(GogoLibrary, ExportsExactlyTheEntryPoints) {
  ASSERT_NE(Library().module, nullptr) << ::dlerror();
  const std::string path = (ProgramDir() / "libgogo.so").string();
  std::istringstream symbols(RunCommand("nm -D --defined-only '" + path + "'"));
  std::set<std::string> exported;
  std::string address, type, name;
  while (symbols >> address >> type >> name) {
    if (type != "A") exported.insert(name);  // "A": the version node, not code or data
  }
  const std::set<std::string> expected{
      "MPGE_initializeWork",  "MPGE_setConfigure", "MPGE_getConfigure",
      "MPGE_detectConfigure", "MPGE_processFrame", "MPGE_closeCoder",
      "MPGE_endCoder",        "MPGE_getVersion",   "MPGE_getUnitStates"};
  EXPECT_EQ(exported, expected);
  EXPECT_EQ(Library().getVersion(), MPGE_VERSION);
  EXPECT_EQ(Library().getUnitStates(), 0);
}

TEST(GogoLibrary, ConstantBitRatesDecodeToTheSourceLengthAndSignal) {
  ASSERT_NE(Library().module, nullptr);
  const Pcm src = Tones(2.0);
  struct Case {
    int kbps;
    double minSnr;
  };
  for (const Case c :
       {Case{32, 8}, Case{64, 15}, Case{128, 20}, Case{160, 20}, Case{256, 20}, Case{320, 20}}) {
    SCOPED_TRACE(c.kbps);
    const std::string path = TestPath("cbr" + std::to_string(c.kbps) + ".mp3");
    const EncodeResult r = Encode(src, Settings{MPGE_MODE_JOINT, c.kbps}, path);
    ASSERT_EQ(r.detect, MPGE_OK);
    EXPECT_EQ(r.frames.back(), MPGE_ENDOFSTREAM);
    EXPECT_EQ(r.close, MPGE_OK);
    // Below 64 kbit/s the encoder's information frame does not fit in one frame and is left out.
    const bool tagged = c.kbps >= 64;
    EXPECT_EQ(r.seeks, tagged ? 1 : 0);  // back to the start for the information frame

    const auto bytes = wavro::test::ReadBytes(path);
    const auto frames = Frames(bytes);
    ASSERT_GT(frames.size(), 10u);
    // Every frame lies end to end up to the file's end, at the asked rate.
    EXPECT_EQ(frames.back().offset + frames.back().length, bytes.size());
    for (const auto& f : frames) EXPECT_EQ(f.kbps, c.kbps);
    const std::string info(bytes.begin(), bytes.begin() + static_cast<long>(frames[0].length));
    EXPECT_EQ(info.find("Info") != std::string::npos, tagged);

    const Pcm dec = Decode(path, src);
    // The information frame lets the decoder trim the encoder's delay and padding; what stays
    // is the silence that completes the last frame. Without it the delay stays in front.
    const int lag = tagged ? 8 : 2500;
    EXPECT_GE(dec.Frames(), src.Frames());
    EXPECT_LE(dec.Frames(), src.Frames() + 1152 + static_cast<std::size_t>(tagged ? 0 : 2 * 1152));
    EXPECT_GE(Snr(src, dec, lag), c.minSnr);
  }
}

TEST(GogoLibrary, VariableBitRateFilesReportTheirTrueDuration) {
  ASSERT_NE(Library().module, nullptr);
  const Pcm src = SilenceThenNoise(3.0, 3.0);
  for (const int quality : {0, 9}) {
    SCOPED_TRACE(quality);
    const std::string path = TestPath("vbr" + std::to_string(quality) + ".mp3");
    Settings set;
    set.vbrQuality = quality;
    set.vbrLow = 320;  // either order gives the range
    set.vbrHigh = 32;
    const EncodeResult r = Encode(src, set, path);
    ASSERT_EQ(r.detect, MPGE_OK);
    EXPECT_EQ(r.close, MPGE_OK);

    const auto bytes = wavro::test::ReadBytes(path);
    const auto frames = Frames(bytes);
    ASSERT_GT(frames.size(), 100u);
    EXPECT_EQ(frames.back().offset + frames.back().length, bytes.size());
    std::set<int> rates;
    for (std::size_t i = 1; i < frames.size(); ++i) rates.insert(frames[i].kbps);
    EXPECT_GT(rates.size(), 2u) << "the bit rate does not vary";
    const std::string info(bytes.begin(), bytes.begin() + static_cast<long>(frames[0].length));
    EXPECT_NE(info.find("Xing"), std::string::npos);

    // Estimated from the first (silent, smallest) frames, the length would be several times
    // too long; the information frame's frame count gives it to within the encoder's delay and
    // the last frame's padding.
    const double duration = ProbeDuration(path);
    EXPECT_GE(duration, src.Seconds() - 0.001);
    EXPECT_LE(duration, src.Seconds() + 2 * 1152.0 / src.rate + 0.001);
    const Pcm dec = Decode(path, src);
    EXPECT_GE(dec.Frames(), src.Frames());
    EXPECT_LE(dec.Frames(), src.Frames() + 1152);
  }
  // A tonal source keeps its signal at both ends of the quality scale.
  const Pcm tones = Tones(2.0);
  for (const int quality : {0, 9}) {
    SCOPED_TRACE(quality);
    const std::string path = TestPath("vbrtones" + std::to_string(quality) + ".mp3");
    Settings set;
    set.vbrQuality = quality;
    ASSERT_EQ(Encode(tones, set, path).detect, MPGE_OK);
    EXPECT_GE(Snr(tones, Decode(path, tones), 8), quality == 0 ? 20 : 12);
  }
}

TEST(GogoLibrary, VariableBitRateKeepsToTheRange) {
  ASSERT_NE(Library().module, nullptr);
  const Pcm src = Tones(1.0);
  struct Case {
    int low, high;  // either order
    int min, max;
  };
  // At the best quality these tones take 128 to 320 kbit/s when free.
  for (const Case c : {Case{96, 64, 64, 96}, Case{192, 320, 192, 320}}) {
    SCOPED_TRACE(c.low);
    const std::string path = TestPath("vbrrange" + std::to_string(c.low) + ".mp3");
    Settings set;
    set.vbrQuality = 0;
    set.vbrLow = c.low;
    set.vbrHigh = c.high;
    ASSERT_EQ(Encode(src, set, path).close, MPGE_OK);
    const auto frames = Frames(wavro::test::ReadBytes(path));
    ASSERT_GT(frames.size(), 10u);
    std::set<int> rates;
    for (std::size_t i = 1; i < frames.size(); ++i) rates.insert(frames[i].kbps);
    EXPECT_GE(*rates.begin(), c.min);
    EXPECT_LE(*rates.rbegin(), c.max);
  }
}

TEST(GogoLibrary, ChannelModesShowInTheFrameHeaders) {
  ASSERT_NE(Library().module, nullptr);
  const Pcm src = Tones(1.0);
  struct Case {
    int mode;
    int headerMode;
    bool allMidSide;
  };
  for (const Case c : {Case{MPGE_MODE_MONO, 3, false}, Case{MPGE_MODE_STEREO, 0, false},
                       Case{MPGE_MODE_JOINT, 1, false}, Case{MPGE_MODE_MIDSIDE, 1, true},
                       Case{MPGE_MODE_DUAL, 2, false}}) {
    SCOPED_TRACE(c.mode);
    const std::string path = TestPath("mode" + std::to_string(c.mode) + ".mp3");
    ASSERT_EQ(Encode(src, Settings{c.mode, 128}, path).detect, MPGE_OK);
    const auto frames = Frames(wavro::test::ReadBytes(path));
    ASSERT_GT(frames.size(), 10u);
    for (std::size_t i = 1; i < frames.size(); ++i) {
      ASSERT_EQ(frames[i].mode, c.headerMode) << "frame " << i;
      if (c.allMidSide) {
        ASSERT_EQ(frames[i].modeExtension & 2, 2) << "frame " << i;
      }
    }
    const Pcm dec = Decode(path, src);
    if (c.mode != MPGE_MODE_MONO) {
      EXPECT_GE(Snr(src, dec, 8), 15);
    }
  }
}

TEST(GogoLibrary, EightBitMonoAndLowRateSourcesEncode) {
  ASSERT_NE(Library().module, nullptr);
  struct Case {
    const char* name;
    Pcm src;
    int headerMode;
    int version;
    double minSnr;
  };
  const Case cases[] = {
      {"8bit", Tones(1.5, 44100, 2, 8), 1, 1, 15},  // 8-bit sources carry about 40 dB
      {"mono", Tones(1.5, 44100, 1, 16), 3, 1, 20},
      {"22050", Tones(1.5, 22050, 2, 16), 1, 2, 15},
      {"mono8bit22050", Tones(1.5, 22050, 1, 8), 3, 2, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TestPath(std::string(c.name) + ".mp3");
    ASSERT_EQ(Encode(c.src, Settings{MPGE_MODE_JOINT, 96}, path).detect, MPGE_OK);
    const auto frames = Frames(wavro::test::ReadBytes(path));
    ASSERT_GT(frames.size(), 10u);
    EXPECT_EQ(frames[1].mode, c.headerMode);
    EXPECT_EQ(frames[1].version, c.version);
    EXPECT_EQ(frames[1].rate, c.src.rate);
    const Pcm dec = Decode(path, c.src);
    const std::size_t frameSamples = c.version == 1 ? 1152 : 576;
    EXPECT_GE(dec.Frames(), c.src.Frames());
    EXPECT_LE(dec.Frames(), c.src.Frames() + frameSamples);
    EXPECT_GE(Snr(c.src, dec, 8), c.minSnr);
  }
}

TEST(GogoLibrary, Layer3WavIsAValidWaveFileThatDecodes) {
  ASSERT_NE(Library().module, nullptr);
  for (const int channels : {2, 1}) {
    SCOPED_TRACE(channels);
    const Pcm src = Tones(2.0, 44100, channels);
    const std::string path = TestPath("layer3_" + std::to_string(channels) + ".wav");
    Settings set{MPGE_MODE_JOINT, 128};
    set.riff = true;
    const EncodeResult r = Encode(src, set, path);
    ASSERT_EQ(r.detect, MPGE_OK);
    EXPECT_EQ(r.close, MPGE_OK);

    const auto d = wavro::test::ReadBytes(path);
    ASSERT_GT(d.size(), 70u);
    EXPECT_EQ(Tag(d, 0), "RIFF");
    EXPECT_EQ(Le(d, 4, 4), d.size() - 8);
    EXPECT_EQ(Tag(d, 8), "WAVE");
    EXPECT_EQ(Tag(d, 12), "fmt ");
    EXPECT_EQ(Le(d, 16, 4), 30u);
    EXPECT_EQ(Le(d, 20, 2), 0x55u);
    EXPECT_EQ(Le(d, 22, 2), static_cast<std::uint32_t>(channels));
    EXPECT_EQ(Le(d, 24, 4), 44100u);
    EXPECT_EQ(Le(d, 28, 4), 128000u / 8);
    EXPECT_EQ(Le(d, 32, 2), 1u);    // block alignment
    EXPECT_EQ(Le(d, 36, 2), 12u);   // extra bytes
    EXPECT_EQ(Le(d, 38, 2), 1u);    // MPEG
    EXPECT_EQ(Le(d, 44, 2), 417u);  // 144 * 128000 / 44100
    EXPECT_EQ(Tag(d, 50), "fact");
    EXPECT_EQ(Le(d, 54, 4), 4u);
    const std::uint32_t samples = Le(d, 58, 4);
    EXPECT_GE(samples, src.Frames());
    EXPECT_LT(samples, src.Frames() + 1152);
    EXPECT_EQ(Tag(d, 62), "data");
    const std::uint32_t dataSize = Le(d, 66, 4);
    EXPECT_EQ(70 + dataSize + (dataSize & 1), d.size());

    // The data is the bare MP3 stream: frames end to end, no information frame.
    const std::vector<std::uint8_t> data(d.begin() + 70, d.begin() + 70 + dataSize);
    const auto frames = Frames(data);
    ASSERT_GT(frames.size(), 10u);
    EXPECT_EQ(frames.back().offset + frames.back().length, data.size());
    const std::string first(data.begin(), data.begin() + static_cast<long>(frames[0].length));
    EXPECT_EQ(first.find("Info"), std::string::npos);

    EXPECT_EQ(ProbeCodec(path), "mp3");
    const Pcm dec = Decode(path, src);
    // No trimming here: the decoder's output carries the encoder's delay in front.
    EXPECT_GE(dec.Frames(), src.Frames());
    EXPECT_LE(dec.Frames(), src.Frames() + 3 * 1152);
    EXPECT_GE(Snr(src, dec, 2500), 20);
  }
}

TEST(GogoLibrary, DetectRefusesUnusableInput) {
  ASSERT_NE(Library().module, nullptr);
  const Gogo& g = Library();
  Session s;
  Pcm src = Tones(0.1);
  s.source = &src;
  g_session = &s;
  struct Case {
    const char* name;
    MPGE_INPUTDESC desc;
    bool withOutput;
    MPGE_RESULT expected;
  };
  const Case cases[] = {
      {"24 bits", {InputFunc, 0xFFFFFFFFu, 24, 44100, 2}, true, MPGE_ERR_BADINPUT},
      {"3 channels", {InputFunc, 0xFFFFFFFFu, 16, 44100, 3}, true, MPGE_ERR_BADINPUT},
      {"no channels", {InputFunc, 0xFFFFFFFFu, 16, 44100, 0}, true, MPGE_ERR_BADINPUT},
      {"rate 0", {InputFunc, 0xFFFFFFFFu, 16, 0, 2}, true, MPGE_ERR_BADINPUT},
      {"no function", {nullptr, 0xFFFFFFFFu, 16, 44100, 2}, true, MPGE_ERR_BADINPUT},
      {"no output", {InputFunc, 0xFFFFFFFFu, 16, 44100, 2}, false, MPGE_ERR_NOOUTPUT},
      {"usable", {InputFunc, 0xFFFFFFFFu, 16, 44100, 2}, true, MPGE_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g.initializeWork();
    g.setConfigure(MPGE_CFG_INPUT, MPGE_INPUT_USERFUNC, reinterpret_cast<MPGE_PARAM>(&c.desc));
    if (c.withOutput) {
      g.setConfigure(MPGE_CFG_OUTPUT, MPGE_OUTPUT_USERFUNC,
                     reinterpret_cast<MPGE_PARAM>(&OutputFunc));
    }
    EXPECT_EQ(g.detectConfigure(), c.expected);
    if (c.expected != MPGE_OK) {
      // Nothing is pulled or written without a usable configuration.
      EXPECT_EQ(g.processFrame(), MPGE_ERR_NOTREADY);
      EXPECT_EQ(g.closeCoder(), MPGE_ERR_NOTREADY);
      EXPECT_EQ(s.readPos, 0u);
    }
  }
  // No input description at all.
  g.initializeWork();
  g.setConfigure(MPGE_CFG_OUTPUT, MPGE_OUTPUT_USERFUNC, reinterpret_cast<MPGE_PARAM>(&OutputFunc));
  EXPECT_EQ(g.detectConfigure(), MPGE_ERR_BADINPUT);
  // Bad settings are refused where they are given and leave the old ones.
  EXPECT_EQ(g.setConfigure(MPGE_CFG_CHANNELMODE, 5, 0), MPGE_ERR_BADVALUE);
  EXPECT_EQ(g.setConfigure(MPGE_CFG_VBR, 10, 0), MPGE_ERR_BADVALUE);
  EXPECT_EQ(g.setConfigure(999, 0, 0), MPGE_ERR_BADMODE);
  MPGE_PARAM mode = 99;
  EXPECT_EQ(g.getConfigure(MPGE_CFG_CHANNELMODE, &mode), MPGE_OK);
  EXPECT_EQ(mode, static_cast<MPGE_PARAM>(MPGE_MODE_JOINT));
  g.endCoder();
  g_session = nullptr;
}

TEST(GogoLibrary, OutputFailureEndsTheFrameWithAnError) {
  ASSERT_NE(Library().module, nullptr);
  const Pcm src = Tones(1.0);
  const EncodeResult r = Encode(src, Settings{}, TestPath("fail.mp3"), 24);
  ASSERT_EQ(r.detect, MPGE_OK);
  ASSERT_FALSE(r.frames.empty());
  EXPECT_EQ(r.frames.back(), MPGE_ERR_OUTPUT);
}

TEST(GogoLibrary, ASecondEncodingStartsClean) {
  ASSERT_NE(Library().module, nullptr);
  // As the converter does from one conversion to the next: initialise again, other settings.
  const Pcm first = Tones(1.0, 22050, 1);
  Settings riff{MPGE_MODE_MONO, 64};
  riff.riff = true;
  ASSERT_EQ(Encode(first, riff, TestPath("first.wav")).detect, MPGE_OK);
  const Pcm second = Tones(1.0);
  const std::string path = TestPath("second.mp3");
  ASSERT_EQ(Encode(second, Settings{MPGE_MODE_STEREO, 192}, path).detect, MPGE_OK);
  const auto bytes = wavro::test::ReadBytes(path);
  EXPECT_EQ(Tag(bytes, 0).substr(0, 1), "\xFF");  // no container left over
  const auto frames = Frames(bytes);
  ASSERT_GT(frames.size(), 10u);
  EXPECT_EQ(frames[1].kbps, 192);
  EXPECT_EQ(frames[1].rate, 44100);
  EXPECT_EQ(frames[1].mode, 0);
  EXPECT_GE(Snr(second, Decode(path, second), 8), 20);
  EXPECT_EQ(Library().endCoder(), MPGE_OK);
}

TEST(GogoLibrary, Layer3WavCountsSamplesAtTheEncodedRate) {
  ASSERT_NE(Library().module, nullptr);
  // MPEG has no 96 kHz: the encoder resamples to 48 kHz, and the container must count samples
  // at that rate, or players double the length.
  const Pcm src = Tones(2.0, 96000, 2);
  for (const int quality : {-1, 4}) {
    SCOPED_TRACE(quality);
    const std::string path = TestPath("layer3_96k_" + std::to_string(quality) + ".wav");
    Settings set{MPGE_MODE_JOINT, 128};
    set.vbrQuality = quality;
    set.riff = true;
    ASSERT_EQ(Encode(src, set, path).detect, MPGE_OK);
    const auto d = wavro::test::ReadBytes(path);
    ASSERT_GT(d.size(), 70u);
    EXPECT_EQ(Le(d, 24, 4), 48000u);
    const std::uint32_t samples = Le(d, 58, 4);
    EXPECT_GE(samples, src.Frames() / 2);
    EXPECT_LT(samples, src.Frames() / 2 + 1152);
    const double duration = ProbeDuration(path);
    EXPECT_GE(duration, src.Seconds() - 0.001);
    EXPECT_LE(duration, src.Seconds() + 1152.0 / 48000 + 0.001);
  }
}

TEST(GogoLibrary, Layer3WavPadsAnOddDataChunk) {
  ASSERT_NE(Library().module, nullptr);
  // At 96 kbit/s the frames are 313 and 314 bytes long; these two seconds sum to an odd size.
  const Pcm src = Tones(2.0);
  const std::string path = TestPath("layer3_odd.wav");
  Settings set{MPGE_MODE_JOINT, 96};
  set.riff = true;
  ASSERT_EQ(Encode(src, set, path).close, MPGE_OK);
  const auto d = wavro::test::ReadBytes(path);
  ASSERT_GT(d.size(), 70u);
  const std::uint32_t dataSize = Le(d, 66, 4);
  ASSERT_EQ(dataSize & 1, 1u);
  EXPECT_EQ(d.size(), 70 + dataSize + 1);
  EXPECT_EQ(Le(d, 4, 4), d.size() - 8);
  EXPECT_EQ(d.back(), 0);
}

}  // namespace
