#pragma once
// The framework's modal dialog, built from a dialog template of the program's resources. Each
// control carries its number as its object name.

#include "platform/afx/afxwnd.h"

class QDialog;

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT nIDTemplate, CWnd* parent = nullptr);
  ~CDialog() override;

  // IDOK, IDCANCEL or the value given to EndDialog; -1 when the template is missing.
  virtual INT_PTR DoModal();
  virtual BOOL OnInitDialog() { return TRUE; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  void EndDialog(int result);
  QWidget* GetDlgItem(UINT id) const;

  const UINT m_nIDHelp;

 private:
  CWnd* m_pParentWnd;
};
