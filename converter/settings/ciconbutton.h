#pragma once
// A framed button with a 32-pixel icon 16 pixels from its left edge and its label to the right.

#include "converter/settings/ccolorbutton.h"

class CIconButton : public CColorButton {
 public:
  CIconButton(HICON icon, HICON disabledIcon, COLORREF background, COLORREF normal,
              COLORREF disabled, COLORREF hover, int frameStyle);

  // Icon nIcon of the program's own resources becomes the button's icon.
  virtual BOOL LoadOwnIcon(UINT nIcon);
  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

  HICON m_hIcon;
  HICON m_hIconDisabled;
};
