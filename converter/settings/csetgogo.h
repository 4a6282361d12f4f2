#pragma once
// The MP3 settings: channel mode, constant bit rate, the variable-bit-rate switch, its quality and
// its bit rate, on a copy of the settings record.

#include "converter/control/caudioinfo.h"
#include "converter/dialogs/cbasedialog.h"

class CSetGOGO : public CBaseDialog {
 public:
  explicit CSetGOGO(CWnd* parent = nullptr);
  ~CSetGOGO() override;

  CAudioInfo m_info;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override { EndDialog(IDCANCEL); }
  void OnVbrClicked();
  void EnableControls();

  DECLARE_MESSAGE_MAP()

 private:
  CComboBox m_Mode;
  CComboBox m_CbrRate;
  CComboBox m_Quality;
  CComboBox m_VbrRate;
};
