#pragma once
// Dialog templates: the one model of a dialog's caption, font, size, styles and controls, for
// the program's own templates and for those of a resource library, which carries them in a text
// form (Serialize, Parse). Positions and sizes are dialog units; DialogUnits turns them into
// pixels from the dialog font's metrics, as the platform does.

#include <optional>
#include <string>
#include <vector>

#include "platform/afx/afxuidefs.h"

class QFont;

namespace afx {

struct DialogControl {
  enum Kind {
    Icon,    // an icon (text: its number) or, with an empty text, a placeholder frame
    Static,  // a label
    PushButton,
    DefPushButton,  // the default button
    CheckBox,       // an automatic check box
    GroupBox,
    Edit,
    ComboBox,    // drop-down list unless style has CBS_DROPDOWN alone; sorted with CBS_SORT
    ComboBoxEx,  // a combo box whose items carry images
    Progress,    // range 0 to 100
  };
  Kind kind = Static;
  int id = -1;  // -1 (or IDC_STATIC) for a control nobody addresses
  std::string text;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  // Bits that change a control: WS_DISABLED, ES_READONLY, ES_AUTOHSCROLL, ES_MULTILINE,
  // ES_NUMBER, CBS_DROPDOWN/CBS_DROPDOWNLIST, CBS_SORT, SS_CENTER, SS_RIGHT, BS_OWNERDRAW.
  DWORD style = 0;
};

struct DialogTemplate {
  std::string caption;
  std::string fontName = "ＭＳ Ｐゴシック";
  int pointSize = 9;
  int cx = 0, cy = 0;  // dialog units
  std::vector<DialogControl> controls;
  // WS_POPUP, WS_CAPTION, WS_SYSMENU, WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_THICKFRAME; a popup
  // without WS_CAPTION is borderless.
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  DWORD exStyle = 0;  // WS_EX_APPWINDOW: its own entry in the task bar
  UINT menu = 0;      // a menu of the program's resources shown as the dialog's menu bar
};

// The text form: a first line "WAVRO-DIALOG 1", then one line per item, "key value...".
std::string Serialize(const DialogTemplate& dialog);
// Null for anything that is not a well-formed template (unknown kind, bad number, missing size).
std::optional<DialogTemplate> Parse(const char* text);

// The dialog's font: the face named, or a sans face that shows Japanese when the system lacks it
// (so "ＭＳ Ｐゴシック" texts fit as they did).
QFont DialogFont(const std::string& face, int pointSize);

// Dialog units of a font: x by a quarter of the average character width, y by an eighth of the
// character height, rounded as the platform's MulDiv does.
class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  int X(int units) const;
  int Y(int units) const;
  int BaseX() const { return baseX_; }
  int BaseY() const { return baseY_; }

 private:
  int baseX_;
  int baseY_;
};

}  // namespace afx

class QAbstractButton;
class QComboBox;
class QLabel;
namespace afx {
// Narrows a label's font (down to three quarters) until its text fits its box, for texts in the
// Japanese stand-in face, which is wider than the one the layouts were made for.
void FitLabelText(QLabel* label);
// The same for a push button's or check box's text in the button, keeping its size.
void FitButtonText(QAbstractButton* button);
// The same for a drop-down list's texts in its closed box; the dropped list keeps the full font.
void FitComboText(QComboBox* combo);
}  // namespace afx
