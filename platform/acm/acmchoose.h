#pragma once
// The format chooser behind acmFormatChooseA, and the seam through which tests and front ends
// without a window answer it.

#include <functional>
#include <vector>

#include <QDialog>

#include "platform/acm/acm.h"
#include "platform/acm/acmformats.h"

class QComboBox;

namespace wavro::acm {

// Control ids of the chooser; every control's object name is its id.
inline constexpr int IDC_FORMATCHOOSE_FORMATTAG = 1101;
inline constexpr int IDC_FORMATCHOOSE_FORMAT = 1102;
inline constexpr int IDC_FORMATCHOOSE_OK = 1;      // IDOK
inline constexpr int IDC_FORMATCHOOSE_CANCEL = 2;  // IDCANCEL

// Answers acmFormatChooseA in place of the dialog: gets the caller's record after the argument
// checks and returns what acmFormatChooseA returns. AnswerFormatChoose fills the record for OK.
using FormatChooseAnswer = std::function<MMRESULT(ACMFORMATCHOOSEA&)>;
// Installs an answer for the whole process; an empty one brings the dialog back.
void SetFormatChooseAnswer(FormatChooseAnswer answer);

// What OK does: copies the chosen record into pwfx and names it in szFormatTag and szFormat.
// ACMERR_NOTPOSSIBLE (record untouched) when it needs more than cbwfx bytes.
MMRESULT AnswerFormatChoose(ACMFORMATCHOOSEA& afc, const WAVEFORMATEX& chosen);

// The chooser's window: the format tags, the formats of the selected tag, OK and Cancel.
class FormatChooseDialog : public QDialog {
 public:
  // Opens on the record's format when fdwStyle has ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT,
  // otherwise on the first format.
  FormatChooseDialog(const ACMFORMATCHOOSEA& afc, QWidget* parent = nullptr);

  // The format selected now.
  const FormatRecord& Selected() const;

 private:
  void FillFormats(WORD tag, const FormatRecord* select);

  QComboBox* tags_;
  QComboBox* formats_;
  std::vector<FormatRecord> shown_;  // the formats of the tag list's selection, in list order
};

}  // namespace wavro::acm
