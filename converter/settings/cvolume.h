#pragma once
// The output volume in percent.

#include "platform/afx/afxdialog.h"

class CVolume : public CDialog {
 public:
  explicit CVolume(CWnd* parent = nullptr);
  ~CVolume() override;

  int m_nVolume = 100;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // Escape and a Cancel button leave the dialog open.
  void OnCancel() override {}
  void OnClose();

  DECLARE_MESSAGE_MAP()
};
