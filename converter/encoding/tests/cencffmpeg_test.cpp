/*
 * Tests the FFmpeg encoder from both ends: how it reads format records, and what a file it wrote
 * holds once decoded again. The records are built by hand, plain or extensible, and the same
 * encoder object is reused after a Close and after failed Opens. The round trip runs the ffmpeg
 * command, so that has to be on the path.
 */
#include "converter/encoding/cencffmpeg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "converter/encoding/scalevolume.h"
#include "foundation/errornumbers.h"
#include "tests/support/testaudio.h"
#include "tests/support/testdirs.h"

namespace {

using wavro::test::Quote;
using wavro::test::TestPath;

// Block alignment and byte rate are derived, so the record is consistent unless a test spoils a
// field: 6 channels of 32 bits give 24 bytes a frame.
WAVEFORMATEX Plain(WORD tag, WORD bits, WORD channels, DWORD rate) {
  WAVEFORMATEX f{};
  f.wFormatTag = tag;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  return f;
}

// The extensible record as the decoder gives it: 24 significant bits in 32, a 5.1 mask.
std::vector<unsigned char> Extensible(WORD bits, WORD valid, WORD channels, DWORD mask,
                                      WORD subFormat) {
  // The size of 22 promises the bytes after the first 18; without it the record would count as cut
  // short.
  WAVEFORMATEX f = Plain(0xFFFE, bits, channels, 96000);
  f.cbSize = 22;
  std::vector<unsigned char> r(40);
  std::memcpy(r.data(), &f, 18);
  std::memcpy(&r[18], &valid, 2);
  std::memcpy(&r[20], &mask, 4);
  std::memcpy(&r[24], &subFormat, 2);  // the rest of the GUID is the same for both
  return r;
}

TEST(CEncFFmpeg, ReadsTheDecodersRecords) {
  ffencode::PcmLayout l;
  WAVEFORMATEX cd = Plain(1, 16, 2, 44100);
  ASSERT_TRUE(CEncFFmpeg::LayoutOf(&cd, &l));
  EXPECT_FALSE(l.isFloat);
  EXPECT_EQ(l.Depth(), 16);
  WAVEFORMATEX f = Plain(3, 32, 1, 48000);
  ASSERT_TRUE(CEncFFmpeg::LayoutOf(&f, &l));
  EXPECT_TRUE(l.isFloat);
  // Container and significant bits differ here, so bits must stay 32 while Depth gives 24.
  const auto hi = Extensible(32, 24, 6, 0x3F, 1);
  ASSERT_TRUE(CEncFFmpeg::LayoutOf(reinterpret_cast<const WAVEFORMATEX*>(hi.data()), &l));
  EXPECT_EQ(l.bits, 32);
  EXPECT_EQ(l.Depth(), 24);
  EXPECT_EQ(l.channels, 6);
  EXPECT_EQ(l.channelMask, 0x3Fu);
  const auto hiFloat = Extensible(32, 32, 8, 0x63F, 3);
  ASSERT_TRUE(CEncFFmpeg::LayoutOf(reinterpret_cast<const WAVEFORMATEX*>(hiFloat.data()), &l));
  EXPECT_TRUE(l.isFloat);

  // Refused for its tag, which is neither PCM nor floating point.
  WAVEFORMATEX adpcm = Plain(0x11, 4, 2, 44100);
  EXPECT_FALSE(CEncFFmpeg::LayoutOf(&adpcm, &l));
  WAVEFORMATEX badAlign = cd;
  badAlign.nBlockAlign = 3;
  EXPECT_FALSE(CEncFFmpeg::LayoutOf(&badAlign, &l));
  // The tag promises an extension but cbSize is 0, so reading on would run past the record.
  WAVEFORMATEX shortExt = Plain(0xFFFE, 32, 6, 48000);  // no extension bytes
  EXPECT_FALSE(CEncFFmpeg::LayoutOf(&shortExt, &l));
  EXPECT_FALSE(CEncFFmpeg::LayoutOf(nullptr, &l));
}

// A changed volume has filled the bits below the 24 significant ones: they are dithered away, not
// cut off; failures come back as the program's numbers.
TEST(CEncFFmpeg, KeepsScaledWideSamplesAndAnswersInErrorNumbers) {
  // Samples are 24-bit values times 256, so the low byte starts empty. Halving an odd one fills
  // it: 3 * 256 = 768 becomes 384, which is one and a half 24-bit steps.
  const auto hi = Extensible(32, 24, 2, 0x3, 1);
  const auto* format = reinterpret_cast<const WAVEFORMATEX*>(hi.data());
  std::vector<std::int32_t> pcm(2 * 9600);
  for (std::size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<std::int32_t>(std::lround(0.8 * 8388607 * std::sin(i * 0.01))) * 256;
  ffencode::EncodeOptions o;
  o.codec = ffencode::Codec::Flac;
  CEncFFmpeg enc;
  const std::string path = TestPath("half.flac");
  // The volume of 50 given here does not scale the samples. ScaleGain below does that, and the
  // check further down expects half the level, not a quarter.
  ASSERT_EQ(enc.Open(reinterpret_cast<const WAVEFORMATEX*>(format), path, o, 50), 0);
  std::vector<std::int32_t> block = pcm;
  ScaleGain(block.data(), static_cast<int>(block.size() * 4), 0.5, 32);
  EXPECT_EQ(
      enc.Write(reinterpret_cast<const BYTE*>(block.data()), static_cast<int>(block.size() * 4)),
      0);
  EXPECT_EQ(enc.Close(), 0);
  EXPECT_EQ(enc.Close(), 0);  // nothing open any more

  std::string raw;
  if (std::FILE* p = ::popen(
          ("ffmpeg -nostdin -v error -i " + Quote(path) + " -f s32le -c:a pcm_s32le -").c_str(),
          "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) raw.append(buf, n);
    ::pclose(p);
  }
  // Guards the copy below, which takes its length from raw, and also catches an ffmpeg that did
  // not run, since raw is then empty.
  ASSERT_EQ(raw.size(), pcm.size() * 4);
  std::vector<std::int32_t> back(pcm.size());
  std::memcpy(back.data(), raw.data(), raw.size());
  // An odd stride visits both channels in turn. Both sides are in 24-bit steps: dividing by 512
  // undoes the factor 256 and applies the half gain, and 2 steps are left for dither and rounding.
  for (std::size_t i = 0; i < pcm.size(); i += 97) {
    EXPECT_NEAR(back[i] / 256.0, pcm[i] / 512.0, 2.0) << i;
  }

  ffencode::EncodeOptions tooMany = o;
  tooMany.channels = 9;
  EXPECT_EQ(enc.Open(format, TestPath("x.flac"), tooMany, 100), kErrorUnsupportedFormat);
  WAVEFORMATEX adpcm = Plain(0x11, 4, 2, 44100);
  EXPECT_EQ(enc.Open(&adpcm, TestPath("y.flac"), o, 100), kErrorUnsupportedFormat);
  EXPECT_EQ(enc.Open(format, TestPath("no/such/z.flac"), o, 100), kErrorCannotCreateOutput);
  // The failed Open just above left nothing open, so even one whole stereo frame of 8 bytes is
  // refused.
  EXPECT_EQ(enc.Write(reinterpret_cast<const BYTE*>(pcm.data()), 8), kErrorWriteFailed);
}

}  // namespace
