#pragma once
// The formats the installed codecs offer, as the chooser lists them and as the streams accept
// them. Every record carries the extra bytes its WAVE format needs, so files that carry it open
// in any player.

#include <optional>
#include <string>
#include <vector>

#include "platform/acm/acm.h"

namespace wavro::acm {

// A whole format record: the 18-byte WAVEFORMATEX and its cbSize extra bytes.
class FormatRecord {
 public:
  FormatRecord() = default;
  // Copies the record: 16 bytes for PCM (cbSize becomes 0), else 18 + cbSize bytes.
  explicit FormatRecord(const WAVEFORMATEX& wfx);
  // The 18 bytes of head with cbSize set to the number of extra bytes, then the extra bytes.
  FormatRecord(const WAVEFORMATEX& head, const std::vector<BYTE>& extra);

  const WAVEFORMATEX& wfx() const { return *reinterpret_cast<const WAVEFORMATEX*>(bytes_.data()); }
  WAVEFORMATEX& wfx() { return *reinterpret_cast<WAVEFORMATEX*>(bytes_.data()); }
  const BYTE* data() const { return bytes_.data(); }
  DWORD size() const { return static_cast<DWORD>(bytes_.size()); }
  const BYTE* extra() const { return bytes_.data() + sizeof(WAVEFORMATEX); }
  bool operator==(const FormatRecord&) const = default;

 private:
  std::vector<BYTE> bytes_ = std::vector<BYTE>(sizeof(WAVEFORMATEX), 0);
};

struct FormatTagInfo {
  WORD tag;
  std::string name;  // "PCM", "IMA ADPCM", ...
};

// The format tags in the chooser's order.
const std::vector<FormatTagInfo>& FormatTags();
// The name of a tag, empty when no codec handles it.
std::string FormatTagName(WORD tag);
// The formats offered for one tag, in the chooser's order; empty for an unknown tag.
const std::vector<FormatRecord>& FormatsOfTag(WORD tag);
// The attributes text of a format, for example "44.100 kHz, 16 Bit, Stereo   172 KB/s", or
// "44.100 kHz, 16 ビット, ステレオ   172 KB/秒" in Japanese.
std::string FormatText(const WAVEFORMATEX& wfx, bool japanese = false);
// The largest record any offered format needs (18 plus its extra bytes).
DWORD MaxFormatSize();

// The offered format with these fields; bits as the record carries them (0 for GSM 6.10 and
// MPEG Layer-3), avgBytesPerSec 0 for any (MPEG Layer-3 offers several bit rates: the first).
std::optional<FormatRecord> FindFormat(WORD tag, DWORD samplesPerSec, WORD bitsPerSample,
                                       WORD channels, DWORD avgBytesPerSec = 0);
// The offered format that matches wfx in every field the codec reads (the whole record for a
// compressed tag: the 18 bytes and the extra ones); nullopt when no codec takes it.
std::optional<FormatRecord> MatchOffered(const WAVEFORMATEX& wfx, DWORD cbwfx);

// A PCM record (cbSize 0) with consistent block alignment and byte rate.
FormatRecord MakePcm(DWORD samplesPerSec, WORD bitsPerSample, WORD channels);
// True for a PCM record a PCM stream can take: 8 or 16 bits, 1 or 2 channels, 1000 to 192000 Hz,
// block alignment channels * bits / 8.
bool IsUsablePcm(const WAVEFORMATEX& wfx);

// The samples of an uncompressed record: PCM (tag 1), floating point (tag 3) or the extensible
// form of either.
struct PcmShape {
  bool isFloat = false;
  WORD bits = 0;       // the container of one sample
  WORD validBits = 0;  // the bits that carry the sample, at the top of the container
  WORD channels = 0;
  DWORD rate = 0;
  DWORD channelMask = 0;  // 0: the default layout of the channel count
};
// The shape of wfx (cbwfx bytes of it readable); nullopt for a compressed record or an
// extensible one of another subtype.
std::optional<PcmShape> ReadPcmShape(const WAVEFORMATEX& wfx, DWORD cbwfx);
// True for the records beyond the 8- and 16-bit mono and stereo PCM ones: the extensible form,
// floating point, and PCM of more bits or channels. They convert in a PCM stream of their own.
bool IsWideFormat(const WAVEFORMATEX& wfx);
// True for a wide record that stream takes: integer samples of 16, 24 or 32 bits (8 too as a
// source), floating point of 32 (64 as a source), 1 to 8 channels, 1000 to 384000 Hz, block
// alignment channels * bits / 8.
bool IsUsableWide(const WAVEFORMATEX& wfx, DWORD cbwfx);
// The extensible record (40 bytes, cbSize 22) of integer PCM or 32-bit floating point: all bits
// valid, the channel mask of the count's default layout.
FormatRecord MakeExtensible(DWORD samplesPerSec, WORD bitsPerSample, WORD channels,
                            bool isFloat = false);
// The speaker mask of the default layout of a channel count (stereo 0x3, 5.1 0x3F, ...).
DWORD DefaultChannelMask(WORD channels);

// Samples per block of a block codec (IMA ADPCM, Microsoft ADPCM, GSM 6.10): the extra bytes'
// first word. 0 for other tags.
WORD SamplesPerBlock(const WAVEFORMATEX& wfx);

// The samples one MPEG Layer-3 frame carries at this rate (1152, or 576 below 32000 Hz).
int Mp3FrameSamples(DWORD samplesPerSec);

}  // namespace wavro::acm
