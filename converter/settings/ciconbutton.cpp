/*
 * Paints a framed button with an icon beside its label, using the frame, label and pressed shift
 * of its base classes. Icon and label move together when pressed, while the frame stays in place.
 */
#include "converter/settings/ciconbutton.h"

#include "platform/afx/afxresource.h"

CIconButton::CIconButton(HICON icon, HICON disabledIcon, COLORREF background, COLORREF normal,
                         COLORREF disabled, COLORREF hover, int frameStyle)
    : CColorButton(background, normal, disabled, hover, frameStyle),
      m_hIcon(icon),
      m_hIconDisabled(disabledIcon) {}

BOOL CIconButton::LoadOwnIcon(UINT nIcon) {
  // A failed load leaves m_hIcon null, and the button is then drawn without a picture while
  // enabled. The disabled icon is not affected.
  m_hIcon = LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCE(nIcon));
  return m_hIcon != nullptr;
}

void CIconButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
  CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
  const UINT state = lpDrawItemStruct->itemState;
  const CRect rect = ItemRect(*lpDrawItemStruct);
  FillRectColor(pDC, rect, m_clrBackground);
  const CRect shifted = PressedShift(rect, state);
  const HICON icon = (state & ODS_DISABLED) ? m_hIconDisabled : m_hIcon;
  // The icon is centred for a height of 32: in a button 40 high it starts 4 pixels below the top.
  if (pDC != nullptr && icon != nullptr)
    pDC->DrawIcon(shifted.left + 16, shifted.top + (shifted.Height() - 32) / 2, icon);
  DrawLabel(pDC, state, CRect(shifted.left + 32, shifted.top, shifted.right, shifted.bottom));
  DrawFrame(pDC, state, rect);
}
