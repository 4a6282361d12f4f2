#pragma once
// The codec manager's format chooser without its window: the argument checks of acmFormatChooseA
// and what OK does to the caller's record. The window belongs to the front end, which hands it in
// as a FormatChooser (the dialog of platform/acmchooser, or an answer without a window).

#include <functional>

#include "platform/acm/acm.h"

namespace wavro::acm {

// Stands in for the chooser's window: gets the caller's record once the argument checks passed
// and returns what acmFormatChooseA returns (MMSYSERR_NOERROR after OK, with the record filled by
// AnswerFormatChoose; ACMERR_CANCELED after Cancel).
using FormatChooser = std::function<MMRESULT(ACMFORMATCHOOSEA&)>;

// What OK does: copies the chosen record into pwfx and names it in szFormatTag and szFormat.
// ACMERR_NOTPOSSIBLE (record untouched) when it needs more than cbwfx bytes.
MMRESULT AnswerFormatChoose(ACMFORMATCHOOSEA& afc, const WAVEFORMATEX& chosen);

}  // namespace wavro::acm

// Checks the record (MMSYSERR_INVALPARAM, or MMSYSERR_NOTSUPPORTED for hooks, templates and
// enumeration limits), then asks chooser; MMSYSERR_ERROR when there is none to ask.
MMRESULT acmFormatChooseA(LPACMFORMATCHOOSEA pafmtc, const wavro::acm::FormatChooser& chooser);
