#pragma once
// A toolbar of the program's resources: its buttons and their images.

#include <vector>

#include <QImage>

#include "platform/afx/afxresource.h"

namespace afx {

struct ToolBarResource {
  int buttonWidth = 16;
  int buttonHeight = 15;
  std::vector<UINT> buttons;  // ID_SEPARATOR (0) for a gap
  QImage bitmap;              // the button images side by side, one per non-gap button
};

void RegisterToolBar(UINT id, ToolBarResource toolbar);
// Null when the program has no such toolbar.
const ToolBarResource* FindToolBar(UINT id);

}  // namespace afx
