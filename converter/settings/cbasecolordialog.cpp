/*
 * Gives a dialog its own colours by answering the colour request that arrives for the dialog and
 * its controls before they are painted. The brush returned stays owned by the dialog object, so it
 * has to outlive the window's painting.
 */
#include "converter/settings/cbasecolordialog.h"

// clang-format off
BEGIN_MESSAGE_MAP(CBaseColorDialog, CBaseDialog)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()
// clang-format on

CBaseColorDialog::CBaseColorDialog(UINT nIDTemplate, CWnd* pParent, COLORREF background,
                                   COLORREF text, BOOL bSysMenu, BOOL bCloseAllowed)
    : CBaseDialog(nIDTemplate, pParent, bSysMenu), m_brBackground(background), m_clrText(text) {
  // This member belongs to the base class, so it cannot be set in the initialiser list.
  m_bCloseAllowed = bCloseAllowed;
}

void CBaseColorDialog::ApplyDialogTheme() {}

HBRUSH CBaseColorDialog::OnCtlColor(CDC* pDC, CWnd*, UINT nCtlColor) {
  switch (nCtlColor) {
    case CTLCOLOR_DLG:
      return m_brBackground;
    case CTLCOLOR_STATIC:
      if (pDC != nullptr) {
        pDC->SetTextColor(m_clrText);
        // Otherwise the text would be drawn on a box of the context's own background colour.
        pDC->SetBkMode(TRANSPARENT);
      }
      return m_brBackground;
    default:
      return nullptr;  // the framework's own colours
  }
}
