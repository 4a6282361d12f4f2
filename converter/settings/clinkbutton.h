#pragma once
// Owner-drawn buttons of the about box: a hyperlink-style text button, one with a frame, one with
// an icon. Each paints its background and label itself in its own colours; the text changes to
// the hover colour while the pointer is over it.

#include "platform/afx/afxctrls.h"
#include "platform/afx/afxdc.h"

class CLinkButton : public CButton {
 public:
  CLinkButton(COLORREF background, COLORREF normal, COLORREF disabled, COLORREF hover);

  // Takes over the parent's control nID.
  virtual BOOL SubclassItem(UINT nID, CWnd* pParent);
  // The window text centred on one line, in the colour of the state.
  virtual void DrawLabel(CDC* pDC, UINT nState, CRect rect);

  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
  void PreSubclassWindow() override;
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnMouseLeave();

  COLORREF m_clrBackground;
  COLORREF m_clrNormal;
  COLORREF m_clrDisabled;
  COLORREF m_clrHover;
  BOOL m_bHover = FALSE;

 protected:
  // The label's colour: disabled, else hovered, else normal.
  COLORREF LabelColor(UINT nState) const;

  DECLARE_MESSAGE_MAP()
};
