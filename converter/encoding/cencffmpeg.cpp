#include "converter/encoding/cencffmpeg.h"

#include <cstring>

#include "converter/encoding/scalevolume.h"
#include "foundation/errornumbers.h"
#include "platform/win/diaglog.h"

namespace {

constexpr WORD kWaveFormatIeeeFloat = 3;
constexpr WORD kWaveFormatExtensible = 0xFFFE;
// The first four bytes of the extensible record's sub-format say PCM (1) or floating point (3).
constexpr std::size_t kExtensibleSize = 40;

}  // namespace

bool CEncFFmpeg::LayoutOf(const WAVEFORMATEX* format, ffencode::PcmLayout* layout) {
  if (format == nullptr || format->nChannels == 0 || format->nSamplesPerSec == 0) return false;
  ffencode::PcmLayout l;
  l.bits = format->wBitsPerSample;
  l.channels = format->nChannels;
  l.rate = static_cast<int>(format->nSamplesPerSec);
  WORD tag = format->wFormatTag;
  if (tag == kWaveFormatExtensible) {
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
    if (tag == WAVE_FORMAT_PCM && valid > 0 && valid < l.bits) l.validBits = valid;
  }
  if (tag == kWaveFormatIeeeFloat) {
    l.isFloat = true;
  } else if (tag != WAVE_FORMAT_PCM) {
    return false;
  }
  if (format->nBlockAlign != l.BlockAlign()) return false;
  *layout = l;
  return true;
}

int CEncFFmpeg::Open(const WAVEFORMATEX* format, const std::string& path,
                     const ffencode::EncodeOptions& options, int volume) {
  m_nVolume = volume;
  if (!LayoutOf(format, &m_source)) {
    wavro::diag::Error("the decoder's format is no PCM the encoder takes");
    return kErrorUnsupportedFormat;
  }
  ffencode::PcmLayout source = m_source;
  // A changed volume fills the bits below the significant ones: the encoder then reduces them
  // with its dither instead of cutting them off.
  if (volume != 100) source.validBits = 0;
  switch (m_encoder.Open(path, source, options)) {
    case ffencode::OpenError::None:
      return 0;
    case ffencode::OpenError::CannotCreate:
      wavro::diag::Error(m_encoder.Reason());
      return kErrorCannotCreateOutput;
    default:
      wavro::diag::Error(m_encoder.Reason());
      return kErrorUnsupportedFormat;
  }
}

int CEncFFmpeg::Write(const BYTE* data, int bytes) {
  if (bytes <= 0) return 0;
  if (m_nVolume != 100 && (m_source.isFloat || m_source.bits > 16)) {
    // The block is the decoder's own buffer, which the job scales in place as well.
    ScaleGain(const_cast<BYTE*>(data), bytes, m_nVolume / 100.0, m_source.bits, m_source.isFloat);
  }
  if (!m_encoder.Write(data, bytes)) {
    wavro::diag::Error(m_encoder.Reason());
    return kErrorWriteFailed;
  }
  return 0;
}

int CEncFFmpeg::Close() {
  if (!m_encoder.IsOpen()) return 0;
  return m_encoder.Close() ? 0 : kErrorWriteFailed;
}
