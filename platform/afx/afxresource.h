#pragma once
// The program's resources: string table, menus, keyboard tables, toolbars, icons and dialog
// templates, registered by number at start-up (what the resource script is on the platform).

#include <string>
#include <vector>

#include "platform/afx/afxtemplate.h"
#include "platform/afx/afxuidefs.h"
#include "platform/win/winbase.h"

// Qt stays out of this header, which every dialog includes; the toolbar's bitmap is in
// afxtoolbarresource.h.
class QImage;

namespace afx {

struct MenuItem {
  std::string text;             // "&" marks the mnemonic, "\t" starts the shortcut label
  UINT id = 0;                  // 0 with no text and no popup: a separator
  std::vector<MenuItem> popup;  // non-empty for a popup
  bool rightJustify = false;    // in a menu bar: this item and those after it at the right edge
};

struct Accelerator {
  std::string keys;  // a key sequence in the portable form, "Ctrl+N", "Shift+F6"
  UINT id = 0;
};

void RegisterString(UINT id, const std::string& text);
void RegisterMenu(UINT id, std::vector<MenuItem> menu);
void RegisterAccelerators(UINT id, std::vector<Accelerator> table);
void RegisterIcon(UINT id, const QImage& image);
void RegisterDialog(UINT id, DialogTemplate dialog);

// Null when the program has no such resource.
const std::string* FindString(UINT id);
const std::vector<MenuItem>* FindMenu(UINT id);
const std::vector<Accelerator>* FindAccelerators(UINT id);
const QImage* FindIcon(UINT id);
const DialogTemplate* FindDialog(UINT id);

// The string, or an empty text.
std::string LoadString(UINT id);
// Part n (from 0) of a string whose parts are separated by '\n'; empty when missing.
std::string LoadStringPart(UINT id, int n);

// The picture of an icon handle (a null image for a null handle).
QImage IconImage(HICON icon);
// An icon handle for an image of the program's own (kept for the whole run).
HICON MakeIcon(const QImage& image);

}  // namespace afx

// ---- resources by module, type and number -------------------------------------------------------
// Module null is the program itself (its registered resources); any other module is a resource
// library from LoadLibraryA that exports the resource table of platform/afx/afxresmodule.h.

struct ResourceRecord;
using HRSRC = const ResourceRecord*;
using HGLOBAL = const void*;
struct DLGTEMPLATE;  // a dialog template in its text form (afx::Serialize), ending in a NUL
using LPCDLGTEMPLATE = const DLGTEMPLATE*;

inline LPCSTR MAKEINTRESOURCE(UINT id) {
  return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(id & 0xFFFF));
}
inline constexpr UINT kRtGroupIcon = 14;
inline constexpr UINT kRtDialog = 5;
inline const LPCSTR RT_DIALOG = reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(kRtDialog));
inline const LPCSTR RT_GROUP_ICON =
    reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(kRtGroupIcon));

// Resources are numbered here: name and type must be MAKEINTRESOURCE numbers. Null when missing.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
const void* LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// An icon of the module (the program's own with module null); null when it has none.
HICON LoadIconA(HMODULE module, LPCSTR name);
// The module the framework takes its own resources from: the program.
inline HMODULE AfxGetResourceHandle() {
  return nullptr;
}
