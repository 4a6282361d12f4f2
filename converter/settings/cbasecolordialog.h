#pragma once
// A converter dialog in its own colours: a solid background and one text colour for its labels.

#include "converter/dialogs/cbasedialog.h"
#include "platform/afx/afxdc.h"

class CBaseColorDialog : public CBaseDialog {
 public:
  CBaseColorDialog(UINT nIDTemplate, CWnd* pParent, COLORREF background, COLORREF text,
                   BOOL bSysMenu = FALSE, BOOL bCloseAllowed = TRUE);

  // No themed background: it would cover the dialog's own colour.
  void ApplyDialogTheme() override;
  // The background brush for the dialog and its labels, whose text gets the text colour on a
  // transparent background; other controls keep the framework's colours.
  HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);

  CBrush m_brBackground;
  COLORREF m_clrText;

 protected:
  DECLARE_MESSAGE_MAP()
};
