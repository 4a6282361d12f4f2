/*
 * Builds the layout in a local variable and hands it over once every check has passed, so a
 * refusal leaves the caller's layout as it was. An extensible record is first reduced to the tag
 * inside its sub-format, which lets both forms share the sample type and alignment checks.
 */
#include "converter/encoding/sourceformat.h"

#include <cstring>

namespace {

constexpr WORD kWaveFormatIeeeFloat = 3;
constexpr WORD kWaveFormatExtensible = 0xFFFE;
// The first four bytes of the extensible record's sub-format say PCM (1) or floating point (3).
constexpr std::size_t kExtensibleSize = 40;

}  // namespace

bool SourceLayoutOf(const WAVEFORMATEX* format, ffencode::PcmLayout* layout) {
  if (format == nullptr || format->nChannels == 0 || format->nSamplesPerSec == 0) return false;
  ffencode::PcmLayout l;
  l.bits = format->wBitsPerSample;
  l.channels = format->nChannels;
  l.rate = static_cast<int>(format->nSamplesPerSec);
  WORD tag = format->wFormatTag;
  if (tag == kWaveFormatExtensible) {
    // Must come before the reads below, which reach byte 28, past the end of a plain record.
    if (format->cbSize < kExtensibleSize - sizeof(WAVEFORMATEX)) return false;
    // The record is packed: its fields are read by their offsets.
    const auto* bytes = reinterpret_cast<const unsigned char*>(format);
    WORD valid = 0;
    DWORD mask = 0;
    DWORD subFormat = 0;
    std::memcpy(&valid, bytes + 18, 2);
    std::memcpy(&mask, bytes + 20, 4);
    std::memcpy(&subFormat, bytes + 24, 4);
    tag = static_cast<WORD>(subFormat);
    l.channelMask = mask;
    // Set just for padded integers, such as 24 valid bits in 32.
    if (tag == WAVE_FORMAT_PCM && valid > 0 && valid < l.bits) l.validBits = valid;
  }
  if (tag == kWaveFormatIeeeFloat) {
    l.isFloat = true;
  } else if (tag != WAVE_FORMAT_PCM) {
    return false;
  }
  // Stereo 16-bit must say 4 here.
  if (format->nBlockAlign != l.BlockAlign()) return false;
  *layout = l;
  return true;
}
