#pragma once
// The program's resources: string table, menus, keyboard tables, toolbars, icons and dialog
// templates, registered by number at start-up (what the resource script is on the platform).

#include <string>
#include <vector>

#include <QImage>

#include "platform/win/wintypes.h"

namespace afx {

struct MenuItem {
  std::string text;             // "&" marks the mnemonic, "\t" starts the shortcut label
  UINT id = 0;                  // 0 with no text and no popup: a separator
  std::vector<MenuItem> popup;  // non-empty for a popup
};

struct Accelerator {
  std::string keys;  // a key sequence in the portable form, "Ctrl+N", "Shift+F6"
  UINT id = 0;
};

struct ToolBarResource {
  int buttonWidth = 16;
  int buttonHeight = 15;
  std::vector<UINT> buttons;  // ID_SEPARATOR (0) for a gap
  QImage bitmap;              // the button images side by side, one per non-gap button
};

struct DialogControl {
  enum Kind { Icon, Static, PushButton, DefPushButton };
  Kind kind = Static;
  int id = -1;                       // -1 for a control nobody addresses
  std::string text;                  // the icon number as text for an icon
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
};

struct DialogTemplate {
  std::string caption;
  std::string fontName;
  int pointSize = 9;
  int cx = 0, cy = 0;  // dialog units
  std::vector<DialogControl> controls;
};

void RegisterString(UINT id, const std::string& text);
void RegisterMenu(UINT id, std::vector<MenuItem> menu);
void RegisterAccelerators(UINT id, std::vector<Accelerator> table);
void RegisterToolBar(UINT id, ToolBarResource toolbar);
void RegisterIcon(UINT id, const QImage& image);
void RegisterDialog(UINT id, DialogTemplate dialog);

// Null when the program has no such resource.
const std::string* FindString(UINT id);
const std::vector<MenuItem>* FindMenu(UINT id);
const std::vector<Accelerator>* FindAccelerators(UINT id);
const ToolBarResource* FindToolBar(UINT id);
const QImage* FindIcon(UINT id);
const DialogTemplate* FindDialog(UINT id);

// The string, or an empty text.
std::string LoadString(UINT id);
// Part n (from 0) of a string whose parts are separated by '\n'; empty when missing.
std::string LoadStringPart(UINT id, int n);

}  // namespace afx
