#pragma once
// The settings hub: three buttons that open the MP3, WMA and volume settings on the hub's copy of
// the settings record, and beside the volume one for loudness normalisation on the hub's copy of
// that setting. The caller takes the copies back only after OK.

#include "converter/control/caudioinfo.h"
#include "converter/control/cnormalizesetting.h"
#include "converter/dialogs/cbasedialog.h"

class CAudioDlg : public CBaseDialog {
 public:
  explicit CAudioDlg(CWnd* parent = nullptr);
  ~CAudioDlg() override;

  CAudioInfo m_info;
  CNormalizeSetting m_normalize;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override { EndDialog(IDOK); }
  void OnCancel() override { EndDialog(IDCANCEL); }
  void OnGogoSetting();
  void OnWmaSetting();
  void OnVolumeSetting();
  void OnLoudnessSetting();

  DECLARE_MESSAGE_MAP()
};
