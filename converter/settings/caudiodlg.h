#pragma once
// The settings hub: three buttons that open the MP3, WMA and volume settings on the hub's copy of
// the settings record. The caller takes the copy back only after OK.

#include "converter/control/caudioinfo.h"
#include "converter/dialogs/cbasedialog.h"

class CAudioDlg : public CBaseDialog {
 public:
  explicit CAudioDlg(CWnd* parent = nullptr);
  ~CAudioDlg() override;

  CAudioInfo m_info;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override { EndDialog(IDOK); }
  void OnCancel() override { EndDialog(IDCANCEL); }
  void OnGogoSetting();
  void OnWmaSetting();
  void OnVolumeSetting();

  DECLARE_MESSAGE_MAP()
};
