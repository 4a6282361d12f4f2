#pragma once
// Menus as the framework sees them: items by position with their command numbers and texts, a
// window's system menu (the platform's standard seven items until the program changes them), and
// popups tracked at a point. Shown through Qt menus; "\t" starts the shortcut label.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/afx/afxuidefs.h"

class CWnd;

inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_RIGHTJUSTIFY = 0x4000;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

class CMenu {
 public:
  struct Item {
    UINT flags = MF_STRING;
    UINT id = 0;
    std::string text;
    std::shared_ptr<CMenu> popup;
  };

  CMenu() = default;
  virtual ~CMenu() = default;

  BOOL CreateMenu();
  BOOL CreatePopupMenu();
  // A menu of the program's resources (afx::RegisterMenu); FALSE when there is none.
  BOOL LoadMenu(UINT nIDResource);
  BOOL DestroyMenu();

  int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
  // The command of the item at pos; 0 for a separator, -1 (as UINT) for a popup or no item.
  UINT GetMenuItemID(int pos) const;
  // The item's text; its length, 0 without such an item.
  int GetMenuString(UINT idOrPos, std::string& text, UINT flags) const;
  BOOL DeleteMenu(UINT idOrPos, UINT flags);
  BOOL InsertMenu(UINT pos, UINT flags, UINT_PTR idNewItem = 0, LPCSTR text = nullptr);
  BOOL AppendMenu(UINT flags, UINT_PTR idNewItem = 0, LPCSTR text = nullptr);
  UINT EnableMenuItem(UINT idOrPos, UINT enable);
  const std::vector<Item>& Items() const { return m_items; }

  // Shows the menu as a popup at the screen point and waits for the user. The chosen command
  // goes to owner as WM_SYSCOMMAND when it is a system command (SC_MOVE ...), else WM_COMMAND;
  // with TPM_RETURNCMD it is returned instead. 0 when nothing was chosen.
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* rect = nullptr);

  // The platform's standard window menu in the system's language.
  static std::vector<Item> StandardSystemItems();

 private:
  int Find(UINT idOrPos, UINT flags) const;
  std::vector<Item> m_items;
  bool m_bCreated = false;
};

namespace afx {
// Shows menu as a popup at the screen point (a system menu: every command is WM_SYSCOMMAND)
// and returns the chosen command, 0 for none. Tests answer popups through the handler.
UINT RunPopup(const CMenu& menu, int x, int y, CWnd* owner);
using PopupHandler = std::function<UINT(const CMenu& menu)>;
void SetPopupHandlerForTesting(PopupHandler handler);
}  // namespace afx
