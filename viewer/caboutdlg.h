#pragma once
// The about box, dialog template 100.

#include "platform/afx/afxdialog.h"
#include "viewer/resource.h"

class CAboutDlg : public CDialog {
 public:
  CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
};
