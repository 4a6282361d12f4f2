#pragma once
// The output volume in percent.

#include "converter/dialogs/cbasedialog.h"

class CVolume : public CBaseDialog {
 public:
  explicit CVolume(CWnd* parent = nullptr);
  ~CVolume() override;

  int m_nVolume = 100;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // The framework's standard OK: the value read (staying open when it does not read), then IDOK.
  // Cancel stays the base's empty one, so Escape leaves the dialog open; the base's Close reads
  // the value and ends it.
  void OnOK() override { CDialog::OnOK(); }
};
