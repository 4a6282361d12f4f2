#pragma once
// The codec manager's format chooser as a window: the format tags, the formats of the selected
// tag, OK and Cancel. A front end with windows hands ChooseFormatInDialog to acmFormatChooseA.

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

// Runs the chooser modally, owned by afc.hwndOwner: what acmFormatChooseA returns. Without a
// QApplication there is no window to show: MMSYSERR_ERROR.
MMRESULT ChooseFormatInDialog(ACMFORMATCHOOSEA& afc);

}  // namespace wavro::acm
