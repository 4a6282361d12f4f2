/*
 * Turns a button into a self-painted text link that reacts to the pointer. Mouse messages only
 * change m_bHover and request a repaint; DrawItem later reads the flag through LabelColor to pick
 * the text colour.
 */
#include "converter/settings/clinkbutton.h"

// clang-format off
BEGIN_MESSAGE_MAP(CLinkButton, CButton)
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()
// clang-format on

CLinkButton::CLinkButton(COLORREF background, COLORREF normal, COLORREF disabled, COLORREF hover)
    : m_clrBackground(background),
      m_clrNormal(normal),
      m_clrDisabled(disabled),
      m_clrHover(hover) {}

BOOL CLinkButton::SubclassItem(UINT nID, CWnd* pParent) {
  return SubclassDlgItem(nID, pParent);
}

void CLinkButton::PreSubclassWindow() {
  CButton::PreSubclassWindow();
  // Windows asks a button to draw itself through DrawItem only when it has this style.
  ModifyStyle(0, BS_OWNERDRAW);
}

COLORREF CLinkButton::LabelColor(UINT nState) const {
  if (nState & ODS_DISABLED) return m_clrDisabled;
  return m_bHover ? m_clrHover : m_clrNormal;
}

void CLinkButton::DrawLabel(CDC* pDC, UINT nState, CRect rect) {
  DrawTextColor(pDC, GetWindowText(), rect, LabelColor(nState),
                DT_CENTER | DT_VCENTER | DT_SINGLELINE, nullptr);
}

void CLinkButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
  CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
  const CRect rect(lpDrawItemStruct->rcItem.left, lpDrawItemStruct->rcItem.top,
                   lpDrawItemStruct->rcItem.right, lpDrawItemStruct->rcItem.bottom);
  FillRectColor(pDC, rect, m_clrBackground);
  DrawLabel(pDC, lpDrawItemStruct->itemState, rect);
}

void CLinkButton::OnMouseMove(UINT, CPoint) {
  // Leaving early avoids a repaint for every small movement over the button.
  if (m_bHover) return;
  TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
  // The hover state is set only once a leave message has been arranged, as otherwise nothing would
  // clear it. The request is used up by that message, so the next entry makes a new one.
  if (TrackMouseEvent(&track)) {
    m_bHover = TRUE;
    Invalidate();
  }
}

void CLinkButton::OnMouseLeave() {
  m_bHover = FALSE;
  Invalidate();
}
