#pragma once
// Loudness normalisation: on or off, and the target loudness, on a copy of the setting. Opened
// from the settings hub, beside the volume, which a normalised conversion replaces by its gain.

#include "converter/control/cnormalizesetting.h"
#include "converter/dialogs/cbasedialog.h"

class CLoudnessDlg : public CBaseDialog {
 public:
  explicit CLoudnessDlg(CWnd* parent = nullptr);
  ~CLoudnessDlg() override;

  // The dialog's template in the resource library.
  static constexpr UINT kTemplate = 7300;

  CNormalizeSetting m_setting;

 protected:
  BOOL OnInitDialog() override;
  // A target that does not read, or lies outside -70 to 0, keeps the dialog open with a message.
  void OnOK() override;
  void OnCancel() override { EndDialog(IDCANCEL); }
  void OnNormalizeClicked();

  DECLARE_MESSAGE_MAP()

 private:
  void EnableTarget();
};
