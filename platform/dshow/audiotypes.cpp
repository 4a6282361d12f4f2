/*
 * Translates between AudioLayout and the media type for the same audio, and tells sources and
 * renderers apart by their pins. MakeAudioType and ReadAudioType are the two directions, and both
 * handle the plain and the extensible wave format. IsPcm16UpToStereo builds on ReadAudioType,
 * IsRenderer and IsSource on HasPin.
 */
#include <cstring>

#include "platform/dshow/filters.h"

namespace dshow {

CMediaType MakeAudioType(const AudioLayout& layout) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Audio);
  mt.SetSubtype(layout.isFloat ? &MEDIASUBTYPE_IEEE_FLOAT : &MEDIASUBTYPE_PCM);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  mt.bFixedSizeSamples = TRUE;
  mt.lSampleSize = static_cast<ULONG>(layout.BlockAlign());
  WAVEFORMATEXTENSIBLE wfx{};
  wfx.Format.wFormatTag = layout.isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
  wfx.Format.nChannels = static_cast<WORD>(layout.channels);
  wfx.Format.nSamplesPerSec = layout.rate;
  wfx.Format.nBlockAlign = static_cast<WORD>(layout.BlockAlign());
  wfx.Format.nAvgBytesPerSec = layout.rate * wfx.Format.nBlockAlign;
  wfx.Format.wBitsPerSample = static_cast<WORD>(layout.bits);
  const bool partlyUsed = layout.validBits > 0 && layout.validBits < layout.bits;
  // The plain format has no room for a channel mask or a valid bit count. Six channels, or 24
  // valid bits in 32, therefore go on to the extensible one.
  if (layout.channels <= 2 && !partlyUsed) {
    mt.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof(WAVEFORMATEX));
    return mt;
  }
  wfx.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  // cbSize counts only the bytes that follow the WAVEFORMATEX part: 40 - 18 = 22.
  wfx.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  wfx.wValidBitsPerSample = static_cast<WORD>(partlyUsed ? layout.validBits : layout.bits);
  wfx.dwChannelMask = layout.channelMask;
  wfx.SubFormat = layout.isFloat ? MEDIASUBTYPE_IEEE_FLOAT : MEDIASUBTYPE_PCM;
  mt.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof(wfx));
  return mt;
}

bool ReadAudioType(const AM_MEDIA_TYPE& mt, AudioLayout* layout) {
  if (mt.majortype != MEDIATYPE_Audio || mt.formattype != FORMAT_WaveFormatEx ||
      mt.pbFormat == nullptr || mt.cbFormat < sizeof(WAVEFORMATEX)) {
    return false;
  }
  WAVEFORMATEX wfx;
  // Copied out, not read through a cast, because a byte buffer promises no alignment for the
  // structure.
  std::memcpy(&wfx, mt.pbFormat, sizeof(wfx));
  AudioLayout l;
  l.bits = wfx.wBitsPerSample;
  l.channels = wfx.nChannels;
  l.rate = wfx.nSamplesPerSec;
  if (wfx.wFormatTag == WAVE_FORMAT_PCM || wfx.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
    l.isFloat = wfx.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
  } else if (wfx.wFormatTag == WAVE_FORMAT_EXTENSIBLE &&
             mt.cbFormat >= sizeof(WAVEFORMATEXTENSIBLE)) {
    WAVEFORMATEXTENSIBLE ext;
    std::memcpy(&ext, mt.pbFormat, sizeof(ext));
    if (ext.SubFormat != MEDIASUBTYPE_PCM && ext.SubFormat != MEDIASUBTYPE_IEEE_FLOAT) {
      return false;
    }
    l.isFloat = ext.SubFormat == MEDIASUBTYPE_IEEE_FLOAT;
    l.channelMask = ext.dwChannelMask;
    // Recorded only when some bits of an integer sample are unused: 24 in 32 is kept, 32 in 32
    // leaves validBits at its default.
    if (!l.isFloat && ext.wValidBitsPerSample > 0 && ext.wValidBitsPerSample < l.bits) {
      l.validBits = ext.wValidBitsPerSample;
    }
  } else {
    return false;
  }
  const bool bitsOk =
      l.isFloat ? (l.bits == 32 || l.bits == 64) : (l.bits == 8 || l.bits == 16 || l.bits == 32);
  // The block size must agree with the layout, or samples would be read at the wrong stride. The
  // caller's layout is written only after this last check.
  if (!bitsOk || l.channels <= 0 || l.rate == 0 || wfx.nBlockAlign != l.BlockAlign()) {
    return false;
  }
  *layout = l;
  return true;
}

bool IsPcm16UpToStereo(const AM_MEDIA_TYPE& mt) {
  AudioLayout l;
  // Must come first: success guarantees that pbFormat holds at least the WAVEFORMATEX copied
  // below.
  if (!ReadAudioType(mt, &l) || mt.subtype != MEDIASUBTYPE_PCM) {
    return false;
  }
  WAVEFORMATEX wfx;
  std::memcpy(&wfx, mt.pbFormat, sizeof(wfx));
  // The tag test turns away the extensible form even when it describes 16-bit stereo PCM.
  return wfx.wFormatTag == WAVE_FORMAT_PCM && !l.isFloat && l.bits == 16 &&
         (l.channels == 1 || l.channels == 2);
}

namespace {

// Walks the pins until one fits and releases each pin it was handed, the fitting one included.
// With connectedOnly a pin counts only if it has a peer, whose reference is dropped at once.
bool HasPin(IBaseFilter* filter, PIN_DIRECTION wanted, bool connectedOnly) {
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins))) {
    return false;
  }
  bool found = false;
  IPin* pin = nullptr;
  while (!found && pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION dir;
    if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == wanted) {
      IPin* peer = nullptr;
      if (!connectedOnly) {
        found = true;
      } else if (SUCCEEDED(pin->ConnectedTo(&peer))) {
        peer->Release();
        found = true;
      }
    }
    pin->Release();
  }
  pins->Release();
  return found;
}

}  // namespace

bool IsRenderer(IBaseFilter* filter) {
  // An output pin rules the filter out even when unconnected, while an input counts only when
  // connected.
  return !HasPin(filter, PINDIR_OUTPUT, false) && HasPin(filter, PINDIR_INPUT, true);
}

bool IsSource(IBaseFilter* filter) {
  return !HasPin(filter, PINDIR_INPUT, false);
}

}  // namespace dshow
