/*
 * Paints a link button with an edge around it. DrawItem fills the background, draws the label and
 * then calls the virtual DrawFrame, so a derived class can change the frame alone. The pressed
 * state comes from the draw request, while hovering comes from the flag that the base class keeps.
 */
#include "converter/settings/ccolorbutton.h"

CColorButton::CColorButton(COLORREF background, COLORREF normal, COLORREF disabled, COLORREF hover,
                           int frameStyle)
    : CLinkButton(background, normal, disabled, hover), m_nFrameStyle(frameStyle) {}

CRect CColorButton::ItemRect(const DRAWITEMSTRUCT& item) {
  return CRect(item.rcItem.left, item.rcItem.top, item.rcItem.right, item.rcItem.bottom);
}

CRect CColorButton::PressedShift(CRect rect, UINT nState) {
  // A rectangle 0, 0, 80, 20 becomes 1, 1, 81, 21, so its size stays the same.
  if (nState & ODS_SELECTED)
    rect = CRect(rect.left + 1, rect.top + 1, rect.right + 1, rect.bottom + 1);
  return rect;
}

void CColorButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
  CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
  const UINT state = lpDrawItemStruct->itemState;
  const CRect rect = ItemRect(*lpDrawItemStruct);
  FillRectColor(pDC, rect, m_clrBackground);
  DrawLabel(pDC, state, PressedShift(rect, state));
  // The frame is drawn last, over the label, and takes the unshifted rectangle so that the edge
  // stays still while the label moves.
  DrawFrame(pDC, state, rect);
}

void CColorButton::DrawFrame(CDC* pDC, UINT nState, CRect rect) {
  if (pDC == nullptr) return;
  const bool pressed = (nState & ODS_SELECTED) != 0;
  switch (m_nFrameStyle) {
    case 0:
      pDC->DrawEdge(&rect, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
      if (nState & ODS_FOCUS) {
        // The focus rectangle lies 4 pixels inside the button, clear of the edge.
        const CRect focus(rect.left + 4, rect.top + 4, rect.right - 4, rect.bottom - 4);
        pDC->DrawFocusRect(&focus);
      }
      break;
    case 1:
      if (m_bHover) pDC->DrawEdge(&rect, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
      break;
    default:
      if (pressed) pDC->DrawEdge(&rect, EDGE_SUNKEN, BF_RECT);
      break;
  }
}
