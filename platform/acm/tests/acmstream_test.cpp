/*
 * Drives the stream converter through open, size, prepare, convert, unprepare and close. The
 * parameterised test encodes a tone of about two seconds with each listed codec, wraps the result
 * in a WAVE file, has FFmpeg decode it and measures the noise, then measures the output of the
 * reverse stream as well. ConvertAll is the shared feeding loop. Later tests fill headers by hand
 * to fix consumed and produced byte counts, block rounding, held-back output and error codes.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/acm/acm.h"
#include "platform/acm/acmformats.h"
#include "tests/support/testaudio.h"
#include "tests/support/testdirs.h"

namespace {

using wavro::acm::FindFormat;
using wavro::acm::FormatRecord;
using wavro::acm::MakePcm;

// Closes the stream on leaving scope, also after a failed ASSERT. Open writes straight into h, so
// use one Stream per open: a second would lose the first handle.
struct Stream {
  HACMSTREAM h = nullptr;
  ~Stream() {
    if (h) acmStreamClose(h, 0);
  }
};

MMRESULT Open(Stream& s, const FormatRecord& src, const FormatRecord& dst) {
  return acmStreamOpen(&s.h, nullptr, const_cast<LPWAVEFORMATEX>(&src.wfx()),
                       const_cast<LPWAVEFORMATEX>(&dst.wfx()), nullptr, 0, 0,
                       ACM_STREAMOPENF_NONREALTIME);
}

// Converts everything as a writer does: whole source buffers with block alignment, then the
// rest without it. The destination holds dstSize bytes.
std::vector<BYTE> ConvertAll(HACMSTREAM h, const std::vector<BYTE>& in, DWORD dstSize) {
  DWORD srcSize = 0;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
  // function returns a vector.
  EXPECT_EQ(acmStreamSize(h, dstSize, &srcSize, ACM_STREAMSIZEF_DESTINATION), MMSYSERR_NOERROR);
  std::vector<BYTE> src(srcSize), dst(dstSize), out;
  ACMSTREAMHEADER hdr{};
  hdr.cbStruct = sizeof hdr;
  hdr.pbSrc = src.data();
  hdr.pbDst = dst.data();
  hdr.cbDstLength = dstSize;
  size_t pos = 0, fill = 0;
  // The header is prepared anew for each run because the source length changes. Bytes the
  // converter did not consume move to the front of src, and fill then marks where new input is
  // appended.
  auto run = [&](DWORD length, DWORD flags) {
    hdr.cbSrcLength = length;
    EXPECT_EQ(acmStreamPrepareHeader(h, &hdr, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(acmStreamConvert(h, &hdr, flags), MMSYSERR_NOERROR);
    EXPECT_EQ(acmStreamUnprepareHeader(h, &hdr, 0), MMSYSERR_NOERROR);
    EXPECT_LE(hdr.cbDstLengthUsed, dstSize);
    out.insert(out.end(), dst.begin(), dst.begin() + hdr.cbDstLengthUsed);
    std::memmove(src.data(), src.data() + hdr.cbSrcLengthUsed, length - hdr.cbSrcLengthUsed);
    fill = length - hdr.cbSrcLengthUsed;
  };
  while (pos < in.size()) {
    const size_t n = std::min(in.size() - pos, srcSize - fill);
    std::memcpy(src.data() + fill, in.data() + pos, n);
    pos += n;
    fill += n;
    if (fill < srcSize) break;
    run(srcSize, ACM_STREAMCONVERTF_BLOCKALIGN);
  }
  // Runs even when fill is 0, since the codec may still hold input that a call without the block
  // flag closes off.
  run(static_cast<DWORD>(fill), 0);
  // The end of the stream fitted: the codec holds nothing more.
  run(0, ACM_STREAMCONVERTF_BLOCKALIGN);
  EXPECT_EQ(hdr.cbDstLengthUsed, 0u);
  return out;
}

struct CodecCase {
  const char* name;
  FormatRecord target;
  double minSnr;  // dB, for the test tone
  int maxDelay;   // frames the codec may put before the signal
  int slack;      // frames the decoded length may exceed the source by (padding of the end)
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of CodecCase.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const CodecCase& c, std::ostream* os) {
  *os << c.name;
}

class CodecRoundTrip : public ::testing::TestWithParam<CodecCase> {};

// The codec's file, written around its record, decodes in FFmpeg to the tone again, and the
// stream's own decoder gives the same.
TEST_P(CodecRoundTrip, FfmpegDecodesWhatTheStreamEncodes) {
  const CodecCase& c = GetParam();
  const WAVEFORMATEX& t = c.target.wfx();
  const int ch = t.nChannels, rate = static_cast<int>(t.nSamplesPerSec);
  // For IMA ADPCM at 44100 Hz, 88533 frames fill 43 blocks of 2041 and leave 770. A padded 44th
  // block brings the total to 89804, which is 1271 more than the source and within the slack of
  // 2041.
  const int frames = rate * 2 + 333;  // not a whole number of blocks
  const auto tone = wavro::test::Tone(rate, ch, frames);
  const FormatRecord pcm = MakePcm(t.nSamplesPerSec, 16, t.nChannels);

  Stream enc;
  ASSERT_EQ(Open(enc, pcm, c.target), MMSYSERR_NOERROR);
  // The destination holds whole blocks: for the 65-byte GSM block 12288 becomes 12285, that is 189
  // blocks.
  const DWORD dstSize = 12288 - 12288 % t.nBlockAlign;
  const std::vector<BYTE> coded = ConvertAll(enc.h, wavro::test::PcmBytes(tone), dstSize);
  ASSERT_FALSE(coded.empty());
  EXPECT_EQ(coded.size() % t.nBlockAlign, 0u);

  // The fact value a writer takes from the stream: the samples the data stands for.
  DWORD factBytes = 0;
  // On an encoder the destination query turns coded bytes into the PCM bytes they stand for.
  // Dividing by the PCM block size gives frames, so 44 stereo IMA blocks give 359216 / 4 = 89804.
  ASSERT_EQ(acmStreamSize(enc.h, static_cast<DWORD>(coded.size()), &factBytes,
                          ACM_STREAMSIZEF_DESTINATION),
            MMSYSERR_NOERROR);
  const DWORD fact = factBytes / pcm.wfx().nBlockAlign;

  const std::string path = wavro::test::TestPath(std::string(c.name) + ".wav");
  wavro::test::WriteBytes(path,
                          wavro::test::MakeWave(c.target.data(), c.target.size(), fact, coded));
  const auto decoded = wavro::test::DecodeWithFfmpeg(path);
  ASSERT_FALSE(decoded.empty());
  const long decodedFrames = static_cast<long>(decoded.size() / ch);
  EXPECT_GE(decodedFrames, frames);
  EXPECT_LE(decodedFrames, frames + c.maxDelay + c.slack);
  if (c.target.wfx().wFormatTag != WAVE_FORMAT_MPEGLAYER3) {
    EXPECT_EQ(fact, static_cast<DWORD>(decodedFrames));
  } else {
    // Estimated from the bit rate: within a few frames of the source.
    EXPECT_NEAR(static_cast<double>(fact), frames,
                3.0 * wavro::acm::Mp3FrameSamples(t.nSamplesPerSec));
  }
  int delay = 0;
  // Snr tries shifts from 0 to maxDelay and keeps the best fit, so a case with maxDelay 0 has to
  // line up with the source without any shift.
  EXPECT_GE(wavro::test::Snr(tone, decoded, ch, c.maxDelay, &delay), c.minSnr);

  // The reverse stream decodes the same data to the same samples.
  Stream dec;
  ASSERT_EQ(Open(dec, c.target, pcm), MMSYSERR_NOERROR);
  const auto own = wavro::test::Samples(ConvertAll(dec.h, coded, 65536));
  // The two decoders are compared through the tone: each output has to reach minSnr by itself.
  EXPECT_GE(wavro::test::Snr(tone, own, ch, c.maxDelay), c.minSnr);
}

// Runs while gtest builds the parameter list, before a test body starts. A missing format is
// reported and replaced by a default record, so that the list can still be built.
FormatRecord Offered(WORD tag, DWORD rate, WORD bits, WORD ch, DWORD avg = 0) {
  auto f = FindFormat(tag, rate, bits, ch, avg);
  EXPECT_TRUE(f.has_value());
  return f.value_or(FormatRecord{});
}

// The names become part of the test names and of the .wav paths, so keep them distinct and to
// letters, digits and underscores. For the ADPCM and GSM cases the slack is one block in samples.
INSTANTIATE_TEST_SUITE_P(
    Codecs, CodecRoundTrip,
    ::testing::Values(
        CodecCase{"ima_44k_stereo", Offered(WAVE_FORMAT_IMA_ADPCM, 44100, 4, 2), 32, 0, 2041},
        CodecCase{"ima_8k_mono", Offered(WAVE_FORMAT_IMA_ADPCM, 8000, 4, 1), 22, 0, 505},
        CodecCase{"msadpcm_22k_stereo", Offered(WAVE_FORMAT_ADPCM, 22050, 4, 2), 25, 0, 1012},
        CodecCase{"msadpcm_11k_mono", Offered(WAVE_FORMAT_ADPCM, 11025, 4, 1), 20, 0, 500},
        CodecCase{"alaw_8k_stereo", Offered(WAVE_FORMAT_ALAW, 8000, 8, 2), 34, 0, 0},
        CodecCase{"mulaw_44k_mono", Offered(WAVE_FORMAT_MULAW, 44100, 8, 1), 34, 0, 0},
        CodecCase{"gsm_8k", Offered(WAVE_FORMAT_GSM610, 8000, 0, 1), 16, 0, 320},
        CodecCase{"gsm_44k", Offered(WAVE_FORMAT_GSM610, 44100, 0, 1), 16, 0, 320},
        CodecCase{"mp3_44k_stereo_128", Offered(WAVE_FORMAT_MPEGLAYER3, 44100, 0, 2, 16000), 20,
                  2400, 3 * 1152},
        CodecCase{"mp3_48k_stereo_320", Offered(WAVE_FORMAT_MPEGLAYER3, 48000, 0, 2, 40000), 20,
                  2400, 3 * 1152},
        CodecCase{"mp3_8k_mono_8", Offered(WAVE_FORMAT_MPEGLAYER3, 8000, 0, 1, 1000), 6, 2400,
                  4 * 576},
        CodecCase{"mp3_22k_mono_32", Offered(WAVE_FORMAT_MPEGLAYER3, 22050, 0, 1, 4000), 20, 2400,
                  3 * 576}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(AcmStream, PcmToPcmChangesRateWidthAndChannels) {
  const int frames = 44100;
  const auto tone = wavro::test::Tone(44100, 2, frames);
  Stream s;
  ASSERT_EQ(Open(s, MakePcm(44100, 16, 2), MakePcm(22050, 8, 1)), MMSYSERR_NOERROR);
  const auto out = ConvertAll(s.h, wavro::test::PcmBytes(tone), 12288);
  // 8-bit mono is one byte a frame, so the byte count is the frame count, about 22050; the
  // tolerance leaves room for the ends of the rate conversion.
  EXPECT_NEAR(static_cast<double>(out.size()), frames / 2.0, 40);
  // The mono mix of the two channels at half the rate, in 8 bits.
  const auto half = wavro::test::Tone(22050, 2, frames / 2);
  std::vector<int16_t> mix(half.size() / 2), back(out.size());
  for (size_t i = 0; i < mix.size(); ++i)
    mix[i] = static_cast<int16_t>((half[2 * i] + half[2 * i + 1]) / 2);
  // 8-bit PCM is unsigned with silence at 128: a byte of 192 becomes 64 * 256 = 16384.
  for (size_t i = 0; i < out.size(); ++i) back[i] = static_cast<int16_t>((out[i] - 128) * 256);
  EXPECT_GE(wavro::test::Snr(mix, back, 1, 64), 25);
}

TEST(AcmStream, BlockAlignTakesWholeBlocksAndSaysSo) {
  const FormatRecord ima = Offered(WAVE_FORMAT_IMA_ADPCM, 22050, 4, 1);
  const FormatRecord pcm = MakePcm(22050, 16, 1);
  Stream s;
  ASSERT_EQ(Open(s, pcm, ima), MMSYSERR_NOERROR);
  const DWORD spb = wavro::acm::SamplesPerBlock(ima.wfx());
  // A 512-byte mono block has a 4-byte header with one sample and two samples in each other byte:
  // 508 * 2 + 1 = 1017.
  ASSERT_EQ(spb, 1017u);

  DWORD size = 0;
  ASSERT_EQ(acmStreamSize(s.h, 3 * 512, &size, ACM_STREAMSIZEF_DESTINATION), MMSYSERR_NOERROR);
  EXPECT_EQ(size, 3 * spb * 2);
  // One block and one byte, 2035 bytes, counts as two blocks: the source query rounds up so that
  // the tail has room.
  ASSERT_EQ(acmStreamSize(s.h, spb * 2 + 1, &size, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
  EXPECT_EQ(size, 2u * 512);
  EXPECT_EQ(acmStreamSize(s.h, 100, &size, ACM_STREAMSIZEF_DESTINATION), ACMERR_NOTPOSSIBLE);

  // One and a half blocks: 1525 samples, 3050 bytes. The aligned call takes 2034 and leaves 1016
  // for the call after it.
  const auto tone =
      wavro::test::PcmBytes(wavro::test::Tone(22050, 1, static_cast<int>(spb * 3 / 2)));
  std::vector<BYTE> src = tone, dst(4096);
  ACMSTREAMHEADER h{};
  h.cbStruct = sizeof h;
  h.pbSrc = src.data();
  h.cbSrcLength = static_cast<DWORD>(src.size());
  h.pbDst = dst.data();
  h.cbDstLength = static_cast<DWORD>(dst.size());
  EXPECT_EQ(acmStreamConvert(s.h, &h, ACM_STREAMCONVERTF_BLOCKALIGN), ACMERR_UNPREPARED);
  ASSERT_EQ(acmStreamPrepareHeader(s.h, &h, 0), MMSYSERR_NOERROR);
  EXPECT_TRUE(h.fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED);
  ASSERT_EQ(acmStreamConvert(s.h, &h, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
  EXPECT_TRUE(h.fdwStatus & ACMSTREAMHEADER_STATUSF_DONE);
  EXPECT_EQ(h.cbSrcLengthUsed, spb * 2);
  EXPECT_EQ(h.cbDstLengthUsed, 512u);
  // The rest without block alignment: the half block is padded to a whole one.
  h.cbSrcLength = static_cast<DWORD>(src.size()) - h.cbSrcLengthUsed;
  // The rest moves to the front because pbSrc stays as prepared, and a shorter source needs no new
  // preparation.
  std::memmove(src.data(), src.data() + spb * 2, h.cbSrcLength);
  ASSERT_EQ(acmStreamConvert(s.h, &h, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(h.cbSrcLengthUsed, h.cbSrcLength);
  EXPECT_EQ(h.cbDstLengthUsed, 512u);
  // A larger source than prepared is refused.
  h.cbSrcLength = static_cast<DWORD>(src.size()) + 1;
  EXPECT_EQ(acmStreamConvert(s.h, &h, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_INVALPARAM);
  h.cbSrcLength = 0;
  ASSERT_EQ(acmStreamUnprepareHeader(s.h, &h, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(acmStreamUnprepareHeader(s.h, &h, 0), ACMERR_UNPREPARED);
}

TEST(AcmStream, OutputThatDoesNotFitComesNextTime) {
  const FormatRecord alaw = Offered(WAVE_FORMAT_ALAW, 8000, 8, 1);
  Stream s;
  ASSERT_EQ(Open(s, MakePcm(8000, 16, 1), alaw), MMSYSERR_NOERROR);
  auto src = wavro::test::PcmBytes(wavro::test::Tone(8000, 1, 1000));
  std::vector<BYTE> dst(600);
  ACMSTREAMHEADER h{};
  h.cbStruct = sizeof h;
  h.pbSrc = src.data();
  h.cbSrcLength = static_cast<DWORD>(src.size());
  h.pbDst = dst.data();
  h.cbDstLength = 600;
  ASSERT_EQ(acmStreamPrepareHeader(s.h, &h, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(acmStreamConvert(s.h, &h, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
  // The source counts as used in full although 400 of the 1000 coded bytes did not fit, so the
  // caller must not send it again. A call with no input fetches them.
  EXPECT_EQ(h.cbSrcLengthUsed, 2000u);
  EXPECT_EQ(h.cbDstLengthUsed, 600u);
  h.cbSrcLength = 0;
  ASSERT_EQ(acmStreamConvert(s.h, &h, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
  EXPECT_EQ(h.cbDstLengthUsed, 400u);
  acmStreamUnprepareHeader(s.h, &h, 0);
}

TEST(AcmStream, OpenRefusesWhatNoCodecDoes) {
  const FormatRecord pcm44 = MakePcm(44100, 16, 2);
  const FormatRecord ima22 = Offered(WAVE_FORMAT_IMA_ADPCM, 22050, 4, 1);
  const FormatRecord gsm = Offered(WAVE_FORMAT_GSM610, 8000, 0, 1);
  // Starts non-null so that the check after the first refusal shows the failed open clearing it.
  HACMSTREAM h = reinterpret_cast<HACMSTREAM>(1);
  auto open = [&](const FormatRecord& a, const FormatRecord& b, DWORD flags) {
    return acmStreamOpen(&h, nullptr, const_cast<LPWAVEFORMATEX>(&a.wfx()),
                         const_cast<LPWAVEFORMATEX>(&b.wfx()), nullptr, 0, 0, flags);
  };
  // An encoder takes 16-bit PCM of its own rate and channels only.
  EXPECT_EQ(open(pcm44, ima22, ACM_STREAMOPENF_NONREALTIME), ACMERR_NOTPOSSIBLE);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(open(MakePcm(22050, 8, 1), ima22, 0), ACMERR_NOTPOSSIBLE);
  EXPECT_EQ(open(ima22, gsm, 0), ACMERR_NOTPOSSIBLE);
  FormatRecord odd = ima22;
  odd.wfx().nBlockAlign = 300;  // not what the codec makes
  EXPECT_EQ(open(MakePcm(22050, 16, 1), odd, 0), ACMERR_NOTPOSSIBLE);
  // A query answers whether the conversion is possible without opening a stream, so h stays null.
  EXPECT_EQ(open(MakePcm(22050, 16, 1), ima22, ACM_STREAMOPENF_QUERY), MMSYSERR_NOERROR);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(open(pcm44, pcm44, ACM_STREAMOPENF_ASYNC), MMSYSERR_NOTSUPPORTED);
  EXPECT_EQ(open(pcm44, pcm44, 0x100), MMSYSERR_INVALFLAG);

  ACMSTREAMHEADER hdr{};
  DWORD size;
  EXPECT_EQ(acmStreamSize(nullptr, 100, &size, 0), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(acmStreamConvert(nullptr, &hdr, 0), MMSYSERR_INVALHANDLE);
  // A non-null pointer that acmStreamOpen did not give out has to be told apart from a real
  // stream.
  EXPECT_EQ(acmStreamClose(reinterpret_cast<HACMSTREAM>(&hdr), 0), MMSYSERR_INVALHANDLE);
}

}  // namespace
