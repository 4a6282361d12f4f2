/*
 * Builds the list of wave formats offered for each format tag, and checks, matches and describes
 * format records that callers hand in. The table is filled once, on first use, by the Make
 * functions, which pack codec fields as extra bytes behind a WAVEFORMATEX; the tag list, the
 * lookups and MaxFormatSize all read that one constant table. PCM and extensible PCM take another
 * path in MatchOffered: a shape that passes the usability check is accepted without being listed,
 * while other tags must equal a listed record byte for byte. ReadPcmShape is the shared reading of
 * the uncompressed tags, on which FormatText and IsUsableWide build.
 */
#include "platform/acm/acmformats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace wavro::acm {

namespace {

// Low byte first, the order of the structure in memory and in a wave file: 320 (0x0140) is stored
// as 40 01.
void PutWord(std::vector<BYTE>& v, WORD w) {
  v.push_back(static_cast<BYTE>(w & 0xFF));
  v.push_back(static_cast<BYTE>(w >> 8));
}

void PutDword(std::vector<BYTE>& v, DWORD d) {
  PutWord(v, static_cast<WORD>(d & 0xFFFF));
  PutWord(v, static_cast<WORD>(d >> 16));
}

// cbSize stays 0 here; the FormatRecord constructor sets it from the number of extra bytes.
WAVEFORMATEX Head(WORD tag, DWORD rate, WORD channels, WORD blockAlign, WORD bits, DWORD avg) {
  WAVEFORMATEX w{};
  w.wFormatTag = tag;
  w.nChannels = channels;
  w.nSamplesPerSec = rate;
  w.nAvgBytesPerSec = avg;
  w.nBlockAlign = blockAlign;
  w.wBitsPerSample = bits;
  return w;
}

// The ADPCM codecs grow their blocks with the rate: 256 bytes a channel up to 11025 Hz, doubled
// for each doubling of the rate.
WORD AdpcmBlockAlign(DWORD rate, WORD channels) {
  // Integer division gives 0 at 8000 Hz, so the maximum keeps the factor at 1. 22050 Hz stereo
  // gives 256 * 2 * 2 = 1024 bytes.
  return static_cast<WORD>(256 * channels * std::max<DWORD>(1, rate / 11025));
}

// 8000 Hz mono has 256-byte blocks, so (256 - 4) * 8 / 4 + 1 = 505 samples a block and 8000 * 256
// / 505 = 4055 bytes a second, rounded down. SamplesPerBlock reads the count back from the first
// extra word.
FormatRecord MakeImaAdpcm(DWORD rate, WORD channels) {
  const WORD align = AdpcmBlockAlign(rate, channels);
  // A 4-byte header a channel holds the first sample; every other sample is one nibble.
  const WORD spb = static_cast<WORD>((align - 4 * channels) * 8 / (4 * channels) + 1);
  std::vector<BYTE> extra;
  PutWord(extra, spb);
  return FormatRecord(Head(WAVE_FORMAT_IMA_ADPCM, rate, channels, align, 4, rate * align / spb),
                      extra);
}

// The seven predictor coefficient pairs every Microsoft ADPCM file lists.
constexpr short kMsAdpcmCoef[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                      {240, 0}, {460, -208}, {392, -232}};

// 8000 Hz mono gives (256 - 7) * 8 / 4 + 2 = 500 samples a block and 4096 bytes a second. The
// extra bytes are the sample count, the number of pairs and the pairs themselves: 2 + 2 + 7 * 4 =
// 32.
FormatRecord MakeMsAdpcm(DWORD rate, WORD channels) {
  const WORD align = AdpcmBlockAlign(rate, channels);
  // A 7-byte header a channel holds two samples; every other sample is one nibble.
  const WORD spb = static_cast<WORD>((align - 7 * channels) * 8 / (4 * channels) + 2);
  std::vector<BYTE> extra;
  PutWord(extra, spb);
  PutWord(extra, 7);
  for (const auto& c : kMsAdpcmCoef) {
    // The cast keeps the two's complement bits: -256 becomes 0xFF00.
    PutWord(extra, static_cast<WORD>(c[0]));
    PutWord(extra, static_cast<WORD>(c[1]));
  }
  return FormatRecord(Head(WAVE_FORMAT_ADPCM, rate, channels, align, 4, rate * align / spb), extra);
}

FormatRecord MakeG711(WORD tag, DWORD rate, WORD channels) {
  // cbSize 0 still goes into the file: the format chunk is 18 bytes.
  return FormatRecord(Head(tag, rate, channels, channels, 8, rate * channels), {});
}

// Mono only. At 8000 Hz the average is 8000 * 65 / 320 = 1625 bytes a second.
FormatRecord MakeGsm(DWORD rate) {
  // 65 bytes carry two 160-sample frames.
  std::vector<BYTE> extra;
  PutWord(extra, 320);
  return FormatRecord(Head(WAVE_FORMAT_GSM610, rate, 1, 65, 0, rate * 65 / 320), extra);
}

constexpr WORD kMpegLayer3IdMpeg = 1;
constexpr DWORD kMpegLayer3FlagPaddingIso = 0;
// Samples the encoder puts before the first input sample.
constexpr WORD kMp3CodecDelay = 1105;

FormatRecord MakeMp3(DWORD rate, WORD channels, DWORD kbps) {
  // The frame size without padding, rounded down: 44100 Hz at 128 kbit/s gives 144 * 128 * 1000 /
  // 44100 = 417 bytes.
  const DWORD frameBytes = (Mp3FrameSamples(rate) / 8) * kbps * 1000 / rate;
  std::vector<BYTE> extra;
  PutWord(extra, kMpegLayer3IdMpeg);
  PutDword(extra, kMpegLayer3FlagPaddingIso);
  PutWord(extra, static_cast<WORD>(frameBytes));  // nBlockSize
  PutWord(extra, 1);                              // nFramesPerBlock
  PutWord(extra, kMp3CodecDelay);
  // Block align is 1 because frames vary in length, and bits per sample is 0 because the format
  // has none. One kbit/s is 125 bytes a second.
  return FormatRecord(Head(WAVE_FORMAT_MPEGLAYER3, rate, channels, 1, 0, kbps * 125), extra);
}

// tags holds the order in which tags are offered; formats holds the records of each tag in the
// order they were added, which decides what FindFormat returns first.
struct Table {
  std::vector<FormatTagInfo> tags;
  std::map<WORD, std::vector<FormatRecord>> formats;
};

const Table& TheTable() {
  // A function-local static: built on the first call, with concurrent first callers waiting for
  // it, and unchanged afterwards. That is why references into it can be handed out.
  static const Table table = [] {
    Table t;
    t.tags = {{WAVE_FORMAT_PCM, "PCM"},
              {WAVE_FORMAT_ADPCM, "Microsoft ADPCM"},
              {WAVE_FORMAT_ALAW, "CCITT A-Law"},
              {WAVE_FORMAT_MULAW, "CCITT u-Law"},
              {WAVE_FORMAT_IMA_ADPCM, "IMA ADPCM"},
              {WAVE_FORMAT_GSM610, "GSM 6.10"},
              {WAVE_FORMAT_MPEGLAYER3, "MPEG Layer-3"},
              {WAVE_FORMAT_EXTENSIBLE, "PCM Extensible"}};
    const DWORD pcmRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
    const DWORD codecRates[] = {8000, 11025, 22050, 44100};
    for (DWORD r : pcmRates)
      for (WORD bits : {8, 16})
        for (WORD ch : {1, 2}) t.formats[WAVE_FORMAT_PCM].push_back(MakePcm(r, bits, ch));
    for (DWORD r : codecRates)
      for (WORD ch : {1, 2}) {
        t.formats[WAVE_FORMAT_ADPCM].push_back(MakeMsAdpcm(r, ch));
        t.formats[WAVE_FORMAT_ALAW].push_back(MakeG711(WAVE_FORMAT_ALAW, r, ch));
        t.formats[WAVE_FORMAT_MULAW].push_back(MakeG711(WAVE_FORMAT_MULAW, r, ch));
        t.formats[WAVE_FORMAT_IMA_ADPCM].push_back(MakeImaAdpcm(r, ch));
      }
    for (DWORD r : codecRates) t.formats[WAVE_FORMAT_GSM610].push_back(MakeGsm(r));
    // The high-resolution and multichannel PCM: 24-bit and 32-bit floating point from mono to
    // 7.1, 16-bit where it has more than two channels.
    for (DWORD r : {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000}) {
      auto& ext = t.formats[WAVE_FORMAT_EXTENSIBLE];
      for (WORD ch : {6, 8}) ext.push_back(MakeExtensible(r, 16, ch));
      for (WORD ch : {1, 2, 6, 8}) ext.push_back(MakeExtensible(r, 24, ch));
      for (WORD ch : {1, 2, 6, 8}) ext.push_back(MakeExtensible(r, 32, ch, true));
    }
    // The bit rates each MPEG version allows.
    const DWORD mpeg1[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    const DWORD mpeg2[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    const DWORD mpeg25[] = {8, 16, 24, 32, 40, 48, 56, 64};
    for (DWORD r : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}) {
      // first and n must switch at the same rates. If they differed, the loop below could run past
      // the end of the shorter mpeg25 list.
      const DWORD* first = r >= 32000 ? mpeg1 : r >= 16000 ? mpeg2 : mpeg25;
      const size_t n = r >= 32000   ? std::size(mpeg1)
                       : r >= 16000 ? std::size(mpeg2)
                                    : std::size(mpeg25);
      for (size_t i = 0; i < n; ++i)
        for (WORD ch : {1, 2})
          t.formats[WAVE_FORMAT_MPEGLAYER3].push_back(MakeMp3(r, ch, first[i]));
    }
    return t;
  }();
  return table;
}

}  // namespace

// For PCM only 16 bytes are read, since a caller may hold the short structure that ends before
// cbSize. For other tags cbSize is read, and that many bytes must be readable behind the
// structure.
FormatRecord::FormatRecord(const WAVEFORMATEX& wfx) {
  if (wfx.wFormatTag == WAVE_FORMAT_PCM) {
    std::memcpy(bytes_.data(), &wfx, 16);
    // The parameter hides the method of the same name, hence this->.
    this->wfx().cbSize = 0;
  } else {
    bytes_.resize(sizeof(WAVEFORMATEX) + wfx.cbSize);
    std::memcpy(bytes_.data(), &wfx, bytes_.size());
  }
}

// Relies on bytes_ starting out exactly as long as a WAVEFORMATEX, so that extra lands directly
// behind the head. Whatever cbSize head carried is replaced.
FormatRecord::FormatRecord(const WAVEFORMATEX& head, const std::vector<BYTE>& extra) {
  std::memcpy(bytes_.data(), &head, sizeof(WAVEFORMATEX));
  bytes_.insert(bytes_.end(), extra.begin(), extra.end());
  wfx().cbSize = static_cast<WORD>(extra.size());
}

const std::vector<FormatTagInfo>& FormatTags() {
  return TheTable().tags;
}

// Gives an empty string for a tag that is not listed.
std::string FormatTagName(WORD tag) {
  for (const auto& t : FormatTags())
    if (t.tag == tag) return t.name;
  return {};
}

const std::vector<FormatRecord>& FormatsOfTag(WORD tag) {
  // Static, so that the reference returned for an unlisted tag stays valid after the call.
  static const std::vector<FormatRecord> none;
  const auto& f = TheTable().formats;
  auto it = f.find(tag);
  return it == f.end() ? none : it->second;
}

// A 44100 Hz stereo MP3 record at 128 kbit/s reads "128 kBit/s, 44.100 kHz, Stereo   16 KB/s".
std::string FormatText(const WAVEFORMATEX& wfx, bool japanese) {
  char rate[32];
  std::snprintf(rate, sizeof rate, "%u.%03u kHz", static_cast<unsigned>(wfx.nSamplesPerSec / 1000),
                static_cast<unsigned>(wfx.nSamplesPerSec % 1000));
  std::string text;
  if (wfx.wFormatTag == WAVE_FORMAT_MPEGLAYER3)
    text =
        std::to_string(wfx.nAvgBytesPerSec * 8 / 1000) + (japanese ? " kビット/秒, " : " kBit/s, ");
  text += rate;
  // No buffer size is passed in, so the tag decides the size assumed; an extensible record must
  // really be that long. An empty shape only drops the float remark.
  const auto shape =
      ReadPcmShape(wfx, wfx.wFormatTag == WAVE_FORMAT_EXTENSIBLE ? sizeof(WAVEFORMATEXTENSIBLE)
                                                                 : sizeof(WAVEFORMATEX));
  if (wfx.wBitsPerSample != 0)
    text += ", " + std::to_string(wfx.wBitsPerSample) + (japanese ? " ビット" : " Bit");
  if (shape && shape->isFloat) text += japanese ? " 浮動小数点" : " Float";
  text += wfx.nChannels == 1 ? (japanese ? ", モノラル" : ", Mono")
          : wfx.nChannels == 2
              ? (japanese ? ", ステレオ" : ", Stereo")
              : ", " + std::to_string(wfx.nChannels) + (japanese ? " チャンネル" : " Channels");
  // Adding 512 rounds to the nearest KB: 16000 bytes a second shows as 16, where plain division
  // would give 15.
  text +=
      "   " + std::to_string((wfx.nAvgBytesPerSec + 512) / 1024) + (japanese ? " KB/秒" : " KB/s");
  return text;
}

// Microsoft ADPCM sets the maximum, with 18 + 32 = 50 bytes.
DWORD MaxFormatSize() {
  DWORD size = sizeof(WAVEFORMATEX);
  for (const auto& [tag, list] : TheTable().formats)
    for (const auto& f : list) size = std::max(size, f.size());
  return size;
}

// An avgBytesPerSec of 0 matches any rate of data and takes the first listed record. For 44100 Hz
// stereo MP3 that is the lowest bit rate, 32 kbit/s, as the table lists them ascending.
std::optional<FormatRecord> FindFormat(WORD tag, DWORD samplesPerSec, WORD bitsPerSample,
                                       WORD channels, DWORD avgBytesPerSec) {
  for (const auto& f : FormatsOfTag(tag)) {
    const WAVEFORMATEX& w = f.wfx();
    if (w.nSamplesPerSec == samplesPerSec && w.wBitsPerSample == bitsPerSample &&
        w.nChannels == channels && (avgBytesPerSec == 0 || w.nAvgBytesPerSec == avgBytesPerSec))
      return f;
  }
  return std::nullopt;
}

std::optional<FormatRecord> MatchOffered(const WAVEFORMATEX& wfx, DWORD cbwfx) {
  if (wfx.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
    // Like PCM, any shape the stream takes, not only the listed ones.
    if (!IsUsableWide(wfx, cbwfx)) return std::nullopt;
    return FormatRecord(wfx);
  }
  if (wfx.wFormatTag == WAVE_FORMAT_PCM) {
    if (cbwfx < 16 || !IsUsablePcm(wfx)) return std::nullopt;
    return FormatRecord(wfx);
  }
  // The first test has to come first: cbSize may only be read once the buffer is known to reach
  // it.
  if (cbwfx < sizeof(WAVEFORMATEX) || cbwfx < sizeof(WAVEFORMATEX) + wfx.cbSize)
    return std::nullopt;
  // The comparison covers the extra bytes too, so an MP3 record with another codec delay or block
  // size is not matched.
  for (const auto& f : FormatsOfTag(wfx.wFormatTag))
    if (f.size() == sizeof(WAVEFORMATEX) + wfx.cbSize && std::memcmp(f.data(), &wfx, f.size()) == 0)
      return f;
  return std::nullopt;
}

FormatRecord MakePcm(DWORD samplesPerSec, WORD bitsPerSample, WORD channels) {
  const WORD align = static_cast<WORD>(channels * bitsPerSample / 8);
  return FormatRecord(
      Head(WAVE_FORMAT_PCM, samplesPerSec, channels, align, bitsPerSample, samplesPerSec * align),
      {});
}

// nAvgBytesPerSec is not checked. The block align must agree with the shape: 4 for 16-bit stereo.
bool IsUsablePcm(const WAVEFORMATEX& w) {
  return w.wFormatTag == WAVE_FORMAT_PCM && (w.wBitsPerSample == 8 || w.wBitsPerSample == 16) &&
         (w.nChannels == 1 || w.nChannels == 2) && w.nSamplesPerSec >= 1000 &&
         w.nSamplesPerSec <= 192000 && w.nBlockAlign == w.nChannels * w.wBitsPerSample / 8;
}

// Only reads the shape; ranges are left to IsUsableWide. Empty for compressed tags, for an
// extensible record that is too short, and for a subformat other than PCM or float.
std::optional<PcmShape> ReadPcmShape(const WAVEFORMATEX& wfx, DWORD cbwfx) {
  PcmShape shape;
  shape.bits = wfx.wBitsPerSample;
  shape.validBits = wfx.wBitsPerSample;
  shape.channels = wfx.nChannels;
  shape.rate = wfx.nSamplesPerSec;
  switch (wfx.wFormatTag) {
    case WAVE_FORMAT_PCM:
      return shape;
    case WAVE_FORMAT_IEEE_FLOAT:
      shape.isFloat = true;
      return shape;
    case WAVE_FORMAT_EXTENSIBLE: {
      if (cbwfx < sizeof(WAVEFORMATEXTENSIBLE) || wfx.cbSize < WAVEFORMATEXTENSIBLE_EXTRA)
        return std::nullopt;
      WAVEFORMATEXTENSIBLE ext;
      std::memcpy(&ext, &wfx, sizeof ext);
      if (ext.SubFormat != KSDATAFORMAT_SUBTYPE_PCM &&
          ext.SubFormat != KSDATAFORMAT_SUBTYPE_IEEE_FLOAT)
        return std::nullopt;
      shape.isFloat = ext.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
      // 0 valid bits: the writer did not say, so all are.
      if (ext.wValidBitsPerSample != 0) shape.validBits = ext.wValidBitsPerSample;
      shape.channelMask = ext.dwChannelMask;
      return shape;
    }
    default:
      return std::nullopt;
  }
}

// Tells by tag and shape alone whether a format goes beyond 8-bit or 16-bit mono and stereo PCM.
// It does not check that the format is usable.
bool IsWideFormat(const WAVEFORMATEX& w) {
  return w.wFormatTag == WAVE_FORMAT_EXTENSIBLE || w.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ||
         (w.wFormatTag == WAVE_FORMAT_PCM && (w.wBitsPerSample > 16 || w.nChannels > 2));
}

// Also accepts plain PCM and float tags, as ReadPcmShape does. Valid bits are compared only for
// integer samples, so 24 valid bits in a 32-bit container pass. 24-bit stereo needs a block align
// of 6.
bool IsUsableWide(const WAVEFORMATEX& w, DWORD cbwfx) {
  const auto s = ReadPcmShape(w, cbwfx);
  if (!s) return false;
  const bool bitsOk = s->isFloat
                          ? (s->bits == 32 || s->bits == 64)
                          : (s->bits == 8 || s->bits == 16 || s->bits == 24 || s->bits == 32) &&
                                s->validBits <= s->bits;
  return bitsOk && s->channels >= 1 && s->channels <= 8 && s->rate >= 1000 && s->rate <= 384000 &&
         w.nBlockAlign == s->channels * s->bits / 8;
}

FormatRecord MakeExtensible(DWORD samplesPerSec, WORD bitsPerSample, WORD channels, bool isFloat) {
  const WORD align = static_cast<WORD>(channels * bitsPerSample / 8);
  WAVEFORMATEXTENSIBLE ext{};
  ext.Format = Head(WAVE_FORMAT_EXTENSIBLE, samplesPerSec, channels, align, bitsPerSample,
                    samplesPerSec * align);
  ext.Format.cbSize = WAVEFORMATEXTENSIBLE_EXTRA;
  ext.wValidBitsPerSample = bitsPerSample;
  ext.dwChannelMask = DefaultChannelMask(channels);
  ext.SubFormat = isFloat ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
  // The fields behind the embedded WAVEFORMATEX (valid bits, channel mask, subformat) become the
  // extra bytes, so they must all be set before this point.
  const auto* extra = reinterpret_cast<const BYTE*>(&ext) + sizeof(WAVEFORMATEX);
  return FormatRecord(ext.Format, std::vector<BYTE>(extra, extra + WAVEFORMATEXTENSIBLE_EXTRA));
}

// FFmpeg's native mask uses the same low bits as the Windows speaker positions, so it can be taken
// over directly: stereo gives 3. A channel count without a native default layout gives 0, meaning
// no speakers assigned.
DWORD DefaultChannelMask(WORD channels) {
  AVChannelLayout layout{};
  av_channel_layout_default(&layout, channels);
  const DWORD mask =
      layout.order == AV_CHANNEL_ORDER_NATIVE ? static_cast<DWORD>(layout.u.mask) : 0;
  av_channel_layout_uninit(&layout);
  return mask;
}

// Reads behind wfx, so the extra bytes that cbSize announces must be there. The bytes F9 01 give
// 505. 0 means no count is available, which a caller must rule out before dividing by it.
WORD SamplesPerBlock(const WAVEFORMATEX& wfx) {
  switch (wfx.wFormatTag) {
    case WAVE_FORMAT_IMA_ADPCM:
    case WAVE_FORMAT_ADPCM:
    case WAVE_FORMAT_GSM610: {
      if (wfx.cbSize < 2) return 0;
      const BYTE* e = reinterpret_cast<const BYTE*>(&wfx) + sizeof(WAVEFORMATEX);
      return static_cast<WORD>(e[0] | (e[1] << 8));
    }
    default:
      return 0;
  }
}

// MPEG-1 Layer III rates start at 32000 Hz and have twice the samples a frame of the lower ones.
// The same limit picks the bit rate list in TheTable.
int Mp3FrameSamples(DWORD samplesPerSec) {
  return samplesPerSec >= 32000 ? 1152 : 576;
}

}  // namespace wavro::acm
