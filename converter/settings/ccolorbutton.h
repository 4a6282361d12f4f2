#pragma once
// A link button with a frame: frame style 0 always shows a raised edge (sunken while pressed) and
// the focus rectangle, style 1 shows the edge only while hovered, any other style only a sunken
// edge while pressed. The label moves one pixel right and down while the button is pressed.

#include "converter/settings/clinkbutton.h"

class CColorButton : public CLinkButton {
 public:
  CColorButton(COLORREF background, COLORREF normal, COLORREF disabled, COLORREF hover,
               int frameStyle);

  virtual void DrawFrame(CDC* pDC, UINT nState, CRect rect);
  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

  int m_nFrameStyle;

 protected:
  static CRect ItemRect(const DRAWITEMSTRUCT& item);
  // The rectangle moved by one pixel right and down while pressed.
  static CRect PressedShift(CRect rect, UINT nState);
};
