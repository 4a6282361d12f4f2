#include "converter/encoding/cloudnessstep.h"

#include <cstring>

#include "converter/encoding/scalevolume.h"

PcmLayout PcmLayoutOf(const WAVEFORMATEX* format) {
  PcmLayout l;
  if (format == nullptr) return l;
  l.bits = format->wBitsPerSample;
  l.isFloat = format->wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
  // An extensible record: the subtype GUID follows the valid bits and the channel mask; the
  // float subtype's first field is the float format tag.
  constexpr int kSubFormatAt = sizeof(WAVEFORMATEX) + 2 + 4;
  if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE && format->cbSize >= 22) {
    std::uint32_t data1 = 0;
    std::memcpy(&data1, reinterpret_cast<const unsigned char*>(format) + kSubFormatAt, 4);
    l.isFloat = data1 == WAVE_FORMAT_IEEE_FLOAT;
  }
  return l;
}

void CLoudnessStep::BeginPass(const WAVEFORMATEX* format) {
  wavro::loudness::LoudnessMeter meter;
  if (m_bMeasuring && format != nullptr) {
    const PcmLayout l = PcmLayoutOf(format);
    meter.Open(format->nChannels, format->nSamplesPerSec, l.bits,
               l.isFloat ? wavro::loudness::SampleKind::kFloat : wavro::loudness::SampleKind::kInt,
               m_bTruePeak);
  }
  m_bMeterOpen = meter.IsOpen();
  m_measuring.Start(std::move(meter));
}

void CLoudnessStep::Process(BYTE* block, int bytes, const WAVEFORMATEX* format, int volumePercent) {
  const PcmLayout l = PcmLayoutOf(format);
  if (m_gain)
    ScaleGain(block, bytes, *m_gain, l.bits, l.isFloat);
  else if (l.isFloat || l.bits > 16)
    // The source's own samples, which the newer types take: the percent as a gain, since the
    // volume step scales 8 and 16 bits only.
    ScaleGain(block, bytes, volumePercent / 100.0, l.bits, l.isFloat);
  else
    ScaleVolume(block, bytes, volumePercent, l.bits);
  if (m_bMeterOpen && bytes > 0) m_measuring.Add(block, bytes);
}
