/*
 * Runs a format choice without owning a window. acmFormatChooseA checks the caller's record and
 * hands it to the chooser, whose result it returns unchanged; a chooser can use AnswerFormatChoose
 * to write the chosen format and its texts back.
 */
#include "platform/acm/acmchoose.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/acm/acmformats.h"

namespace wavro::acm {

namespace {

void CopyText(char* dst, size_t size, const std::string& text) {
  // size must be at least 1, or size - 1 wraps. Longer text is cut: a 48-byte field takes 47
  // characters and the terminator.
  const size_t n = std::min(size - 1, text.size());
  std::memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

}  // namespace

MMRESULT AnswerFormatChoose(ACMFORMATCHOOSEA& afc, const WAVEFORMATEX& chosen) {
  FormatRecord record(chosen);
  DWORD size = record.size();
  // PCM needs no cbSize field, so a caller with only the 16 bytes that acmFormatChooseA demands
  // can still receive it.
  if (chosen.wFormatTag == WAVE_FORMAT_PCM && afc.cbwfx < size) size = 16;  // PCMWAVEFORMAT
  if (!afc.pwfx || afc.cbwfx < size) return ACMERR_NOTPOSSIBLE;
  std::memcpy(afc.pwfx, record.data(), size);
  std::string tagName = FormatTagName(chosen.wFormatTag);
  CopyText(afc.szFormatTag, sizeof afc.szFormatTag, tagName);
  CopyText(afc.szFormat, sizeof afc.szFormat, FormatText(chosen));
  if (afc.pszName && afc.cchName > 0) afc.pszName[0] = '\0';
  return MMSYSERR_NOERROR;
}

}  // namespace wavro::acm

MMRESULT acmFormatChooseA(LPACMFORMATCHOOSEA pafmtc, const wavro::acm::FormatChooser& chooser) {
  if (!pafmtc || pafmtc->cbStruct < sizeof(ACMFORMATCHOOSEA) || !pafmtc->pwfx || pafmtc->cbwfx < 16)
    return MMSYSERR_INVALPARAM;
  if (pafmtc->fdwStyle &
      ~(ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT | ACMFORMATCHOOSE_STYLEF_SHOWHELP))
    return MMSYSERR_NOTSUPPORTED;  // hooks and templates are not offered
  if (pafmtc->fdwEnum != 0) return MMSYSERR_NOTSUPPORTED;
  if (!chooser) return MMSYSERR_ERROR;
  return chooser(*pafmtc);
}
