/*
 * Pins down the format tables and the queries built on them. Codec records are checked against
 * literal field values and extra bytes, and the ADPCM kinds also against FFmpeg's encoders, opened
 * with the same rate, channels and block size. The remaining tests cover the display text, the
 * largest-record metric and acmFormatSuggest, where a table of sources, flags and sizes gives the
 * expected record or error. FindFormat returns an optional that is empty when nothing matches,
 * while MakePcm builds a PCM record directly.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "platform/acm/acm.h"
#include "platform/acm/acmformats.h"

namespace {

using wavro::acm::FindFormat;
using wavro::acm::FormatRecord;
using wavro::acm::MakePcm;

std::vector<BYTE> Extra(const FormatRecord& f) {
  return {f.extra(), f.extra() + f.wfx().cbSize};
}

// The fields up to avgWanted are the arguments to FindFormat; those from blockAlign on are what
// the returned record must hold.
struct RecordCase {
  WORD tag;
  DWORD rate;
  WORD bits, channels;
  DWORD avgWanted;  // picks the bit rate of MPEG Layer-3
  WORD blockAlign;
  DWORD avg;
  std::vector<BYTE> extra;
};

// The records as WAVE files carry them, field by field and extra byte by extra byte.
TEST(AcmFormats, RecordsCarryTheirCodecBytes) {
  const std::vector<BYTE> msCoef = {0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0xFF, 0x00, 0x00,
                                    0x00, 0x00, 0xC0, 0x00, 0x40, 0x00, 0xF0, 0x00, 0x00, 0x00,
                                    0xCC, 0x01, 0x30, 0xFF, 0x88, 0x01, 0x18, 0xFF};
  // In a 512-byte mono block the 7-byte header carries two samples and the other 505 bytes two
  // each: 505 * 2 + 2 = 1012, stored low byte first.
  std::vector<BYTE> ms22mono = {0xF4, 0x03, 0x07, 0x00};  // 1012 samples a block, 7 pairs
  ms22mono.insert(ms22mono.end(), msCoef.begin(), msCoef.end());
  std::vector<BYTE> ms44stereo = {0xF4, 0x07, 0x07, 0x00};  // 2036
  ms44stereo.insert(ms44stereo.end(), msCoef.begin(), msCoef.end());
  // For the block codecs the average is rate * blockAlign / samples per block, rounded down: 22050
  // * 512 / 1012 = 11155.7 gives 11155. In the MPEG rows it is the bit rate over eight, 128000 / 8
  // = 16000.
  const std::vector<RecordCase> cases = {
      {WAVE_FORMAT_IMA_ADPCM, 44100, 4, 2, 0, 2048, 44251, {0xF9, 0x07}},  // 2041
      {WAVE_FORMAT_IMA_ADPCM, 8000, 4, 1, 0, 256, 4055, {0xF9, 0x01}},     // 505
      {WAVE_FORMAT_ADPCM, 22050, 4, 1, 0, 512, 11155, ms22mono},
      {WAVE_FORMAT_ADPCM, 44100, 4, 2, 0, 2048, 44359, ms44stereo},
      {WAVE_FORMAT_ALAW, 8000, 8, 1, 0, 1, 8000, {}},
      {WAVE_FORMAT_MULAW, 22050, 8, 2, 0, 2, 44100, {}},
      {WAVE_FORMAT_GSM610, 8000, 0, 1, 0, 65, 1625, {0x40, 0x01}},
      // ID 1, ISO padding, 417-byte frames, one frame a block, 1105 samples of delay.
      {WAVE_FORMAT_MPEGLAYER3,
       44100,
       0,
       2,
       16000,
       1,
       16000,
       {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA1, 0x01, 0x01, 0x00, 0x51, 0x04}},
      {WAVE_FORMAT_MPEGLAYER3,
       22050,
       0,
       1,
       4000,
       1,
       4000,
       {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x68, 0x00, 0x01, 0x00, 0x51, 0x04}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "tag " << c.tag << " " << c.rate << " Hz " << c.channels);
    auto f = FindFormat(c.tag, c.rate, c.bits, c.channels, c.avgWanted);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->wfx().wFormatTag, c.tag);
    EXPECT_EQ(f->wfx().nBlockAlign, c.blockAlign);
    EXPECT_EQ(f->wfx().nAvgBytesPerSec, c.avg);
    EXPECT_EQ(f->wfx().cbSize, c.extra.size());
    EXPECT_EQ(f->size(), 18 + c.extra.size());
    EXPECT_EQ(Extra(*f), c.extra);
  }
  auto pcm = FindFormat(WAVE_FORMAT_PCM, 48000, 16, 2);
  ASSERT_TRUE(pcm);
  EXPECT_EQ(pcm->wfx().nBlockAlign, 4);
  EXPECT_EQ(pcm->wfx().nAvgBytesPerSec, 192000u);
  EXPECT_EQ(pcm->wfx().cbSize, 0);
  EXPECT_FALSE(FindFormat(WAVE_FORMAT_GSM610, 8000, 0, 2));
}

// What FFmpeg's own encoders put into their records agrees with ours.
TEST(AcmFormats, AdpcmRecordsMatchTheEncoders) {
  for (WORD tag : {WAVE_FORMAT_ADPCM, WAVE_FORMAT_IMA_ADPCM}) {
    for (const auto& f : wavro::acm::FormatsOfTag(tag)) {
      const WAVEFORMATEX& w = f.wfx();
      const AVCodec* codec =
          avcodec_find_encoder_by_name(tag == WAVE_FORMAT_ADPCM ? "adpcm_ms" : "adpcm_ima_wav");
      ASSERT_NE(codec, nullptr);
      AVCodecContext* c = avcodec_alloc_context3(codec);
      // Sample format, rate and channel layout have to be set before avcodec_open2, which works
      // out the block layout from them and block_size.
      c->sample_fmt = codec->sample_fmts[0];
      c->sample_rate = static_cast<int>(w.nSamplesPerSec);
      av_channel_layout_default(&c->ch_layout, w.nChannels);
      AVDictionary* opts = nullptr;
      av_dict_set_int(&opts, "block_size", w.nBlockAlign, 0);
      ASSERT_EQ(avcodec_open2(c, codec, &opts), 0);
      // avcodec_open2 takes the options it recognises out of the dictionary and leaves the rest,
      // so what remains is freed here.
      av_dict_free(&opts);
      EXPECT_EQ(c->frame_size, wavro::acm::SamplesPerBlock(w));
      EXPECT_EQ(c->block_align, w.nBlockAlign);
      if (tag == WAVE_FORMAT_ADPCM) {
        // The sizes have to agree first, since the comparison reads cbSize bytes from the
        // encoder's extradata.
        ASSERT_EQ(c->extradata_size, w.cbSize);
        EXPECT_EQ(std::memcmp(c->extradata, f.extra(), w.cbSize), 0);
      }
      avcodec_free_context(&c);
    }
  }
}

TEST(AcmFormats, AttributeTexts) {
  // The last figure is bytes per second over 1024, rounded to the nearest: 176400 / 1024 = 172.3
  // gives 172, and the 1625 of GSM gives 1.6, shown as 2. Formats with zero bits per sample leave
  // out the bit part.
  EXPECT_EQ(wavro::acm::FormatText(MakePcm(44100, 16, 2).wfx()),
            "44.100 kHz, 16 Bit, Stereo   172 KB/s");
  EXPECT_EQ(wavro::acm::FormatText(MakePcm(8000, 8, 1).wfx()), "8.000 kHz, 8 Bit, Mono   8 KB/s");
  EXPECT_EQ(wavro::acm::FormatText(FindFormat(WAVE_FORMAT_IMA_ADPCM, 22050, 4, 1)->wfx()),
            "22.050 kHz, 4 Bit, Mono   11 KB/s");
  EXPECT_EQ(wavro::acm::FormatText(FindFormat(WAVE_FORMAT_GSM610, 8000, 0, 1)->wfx()),
            "8.000 kHz, Mono   2 KB/s");
  EXPECT_EQ(wavro::acm::FormatText(FindFormat(WAVE_FORMAT_MPEGLAYER3, 44100, 0, 2, 16000)->wfx()),
            "128 kBit/s, 44.100 kHz, Stereo   16 KB/s");
}

TEST(AcmFormats, MetricsGiveTheLargestRecord) {
  DWORD size = 0;
  ASSERT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &size), MMSYSERR_NOERROR);
  EXPECT_EQ(size, 50u);  // Microsoft ADPCM with its coefficient table
  // An unknown metric, a null result pointer and an object handle that ACM did not give out each
  // get their own error.
  EXPECT_EQ(acmMetrics(nullptr, 9999, &size), MMSYSERR_NOTSUPPORTED);
  EXPECT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, nullptr), MMSYSERR_INVALPARAM);
  EXPECT_EQ(acmMetrics(reinterpret_cast<HACMOBJ>(&size), ACM_METRIC_MAX_SIZE_FORMAT, &size),
            MMSYSERR_INVALHANDLE);
}

// cb is the size offered for the destination record, and expected stays empty where the call has
// to fail.
struct SuggestCase {
  const char* what;
  FormatRecord src;
  WORD dstTag;
  DWORD flags;
  DWORD cb;
  MMRESULT result;
  std::optional<FormatRecord> expected;
};

TEST(AcmFormats, SuggestGivesTheShapeACodecWorksFrom) {
  const FormatRecord pcm44s = MakePcm(44100, 16, 2);
  const auto ima44s = FindFormat(WAVE_FORMAT_IMA_ADPCM, 44100, 4, 2);
  const auto gsm44 = FindFormat(WAVE_FORMAT_GSM610, 44100, 0, 1);
  const auto gsm8 = FindFormat(WAVE_FORMAT_GSM610, 8000, 0, 1);
  const auto ms22m = FindFormat(WAVE_FORMAT_ADPCM, 22050, 4, 1);
  const auto mp3 = FindFormat(WAVE_FORMAT_MPEGLAYER3, 44100, 0, 2, 16000);
  const DWORD tag = ACM_FORMATSUGGESTF_WFORMATTAG;
  // A result of 0 is MMSYSERR_NOERROR. GSM keeps the 44100 Hz rate but drops to one channel, while
  // a rate the codec does not offer is refused rather than moved to a near one.
  const std::vector<SuggestCase> cases = {
      {"decoder gives 16-bit PCM of its shape", *ima44s, WAVE_FORMAT_PCM, tag, 18, 0, pcm44s},
      {"GSM decodes to mono", *gsm8, WAVE_FORMAT_PCM, tag, 18, 0, MakePcm(8000, 16, 1)},
      {"MS ADPCM decodes", *ms22m, WAVE_FORMAT_PCM, tag, 18, 0, MakePcm(22050, 16, 1)},
      {"encoder of the same shape", pcm44s, WAVE_FORMAT_IMA_ADPCM, tag, 50, 0, *ima44s},
      {"GSM takes mono only", pcm44s, WAVE_FORMAT_GSM610, tag, 50, 0, *gsm44},
      {"MP3 at its usual bit rate", pcm44s, WAVE_FORMAT_MPEGLAYER3, tag, 50, 0, *mp3},
      {"no IMA ADPCM at 48 kHz",
       MakePcm(48000, 16, 2),
       WAVE_FORMAT_IMA_ADPCM,
       tag,
       50,
       ACMERR_NOTPOSSIBLE,
       {}},
      {"record too small for MS ADPCM",
       MakePcm(22050, 16, 1),
       WAVE_FORMAT_ADPCM,
       tag,
       18,
       ACMERR_NOTPOSSIBLE,
       {}},
      {"codec to codec", *ima44s, WAVE_FORMAT_GSM610, tag, 50, ACMERR_NOTPOSSIBLE, {}},
      {"unknown tag", pcm44s, 0x1234, tag, 50, ACMERR_NOTPOSSIBLE, {}},
      {"PCM to PCM keeps the shape", pcm44s, WAVE_FORMAT_PCM, 0, 18, 0, pcm44s},
      {"bad flag", pcm44s, WAVE_FORMAT_PCM, 0x1, 18, MMSYSERR_INVALFLAG, {}},
      {"too small a record", pcm44s, WAVE_FORMAT_PCM, tag, 8, MMSYSERR_INVALPARAM, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The filler shows where the call wrote. 64 bytes reach beyond the largest record, 50 bytes,
    // so the byte after it can be read.
    std::vector<BYTE> dst(64, 0xEE);
    auto* d = reinterpret_cast<WAVEFORMATEX*>(dst.data());
    d->wFormatTag = c.dstTag;
    ASSERT_EQ(acmFormatSuggest(nullptr, const_cast<LPWAVEFORMATEX>(&c.src.wfx()), d, c.cb, c.flags),
              c.result);
    if (c.expected) {
      EXPECT_EQ(FormatRecord(*d), *c.expected);
      EXPECT_EQ(dst[c.expected->size()], 0xEE);  // nothing written past the record
    }
  }
  // The other flags fix the destination's fields.
  WAVEFORMATEX d{};
  // The tag is zero and its flag is not passed, so the call picks PCM for a PCM source while
  // keeping the three fields set here.
  d.nChannels = 1;
  d.nSamplesPerSec = 22050;
  d.wBitsPerSample = 8;
  ASSERT_EQ(acmFormatSuggest(nullptr, const_cast<LPWAVEFORMATEX>(&pcm44s.wfx()), &d, 18,
                             ACM_FORMATSUGGESTF_NCHANNELS | ACM_FORMATSUGGESTF_NSAMPLESPERSEC |
                                 ACM_FORMATSUGGESTF_WBITSPERSAMPLE),
            MMSYSERR_NOERROR);
  EXPECT_EQ(FormatRecord(d), MakePcm(22050, 8, 1));
}

}  // namespace
