/*
 * Keeps a menu as a plain list of items and builds a Qt menu from it only while a popup is on
 * screen. Edits and queries turn a command number or a position into an index through Find. A
 * popup runs from TrackPopupMenu through RunPopup, which fills the Qt menu and waits, and the
 * chosen command comes back as the data of the picked action. A handler that has been set answers
 * in place of the Qt menu, and 0 stands for no choice all along this path.
 */
#include "platform/afx/afxmenu.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

#include "platform/afx/afxresource.h"
#include "platform/afx/afxwnd.h"
#include "platform/win/winbase.h"

namespace afx {
namespace {

PopupHandler& Handler() {
  static PopupHandler handler;
  return handler;
}

bool JapaneseSystem() {
  // The low ten bits of a language identifier are the primary language, the rest the regional
  // variant: 0x0411 & 0x3FF gives 0x11, Japanese.
  return (GetSystemDefaultLangID() & 0x3FF) == 0x11;
}

// Copies menu into target, calling itself for submenus. The greying below goes by command number,
// so it also applies to an ordinary menu that carries SC_ commands. Without an owner, style is 0,
// and the commands that need a style bit come out grey.
void Fill(QMenu* target, const CMenu& menu, QWidget* window, DWORD style) {
  for (const CMenu::Item& item : menu.Items()) {
    if (item.flags & MF_SEPARATOR) {
      target->addSeparator();
      continue;
    }
    if (item.popup) {
      Fill(target->addMenu(QString::fromStdString(item.text)), *item.popup, window, style);
      continue;
    }
    QAction* action = target->addAction(QString::fromStdString(item.text));
    action->setObjectName(QString::number(item.id));
    // RunPopup reads the chosen command from this data, so an action without it would count as no
    // choice.
    action->setData(item.id);
    // The switch below can only take this away: an item that the program greyed stays grey
    // whatever the state of the window.
    bool enabled = (item.flags & (MF_GRAYED | MF_DISABLED)) == 0;
    // The window menu greys what the window cannot do, as the platform does.
    const bool normal = window == nullptr || !(window->isMinimized() || window->isMaximized());
    switch (item.id) {
      case SC_RESTORE:
        enabled = enabled && !normal;
        break;
      case SC_SIZE:
        enabled = enabled && (style & WS_THICKFRAME) && normal;
        break;
      case SC_MINIMIZE:
        enabled = enabled && (style & WS_MINIMIZEBOX);
        break;
      case SC_MAXIMIZE:
        enabled = enabled && (style & WS_MAXIMIZEBOX) && normal;
        break;
      default:
        break;
    }
    action->setEnabled(enabled);
  }
}

}  // namespace

void SetPopupHandlerForTesting(PopupHandler handler) {
  Handler() = std::move(handler);
}

UINT RunPopup(const CMenu& menu, int x, int y, CWnd* owner) {
  if (Handler()) return Handler()(menu);
  // The owner may be a child control, but being minimized or maximized belongs to the top-level
  // window, so that one is passed to Fill.
  QWidget* window = owner != nullptr && owner->GetWidget() ? owner->GetWidget()->window() : nullptr;
  QMenu popup(window);
  popup.setObjectName("popup");
  Fill(&popup, menu, window, owner != nullptr ? owner->GetStyle() : 0);
  // exec blocks in its own event loop and returns null when the user dismisses the popup.
  QAction* chosen = popup.exec(QPoint(x, y));
  return chosen != nullptr ? chosen->data().toUInt() : 0;
}

}  // namespace afx

BOOL CMenu::CreateMenu() {
  m_items.clear();
  m_bCreated = true;
  return TRUE;
}

BOOL CMenu::CreatePopupMenu() {
  return CreateMenu();
}

BOOL CMenu::LoadMenu(UINT nIDResource) {
  // Looked up before CreateMenu empties the list, so an unknown number leaves the present items as
  // they were.
  const auto* resource = afx::FindMenu(nIDResource);
  if (resource == nullptr) return FALSE;
  CreateMenu();
  for (const afx::MenuItem& m : *resource) {
    Item item;
    item.id = m.id;
    item.text = m.text;
    if (m.rightJustify) item.flags |= MF_RIGHTJUSTIFY;
    if (m.id == 0 && m.popup.empty()) item.flags |= MF_SEPARATOR;
    if (!m.popup.empty()) {
      item.flags |= MF_POPUP;
      item.popup = std::make_shared<CMenu>();
      item.popup->CreatePopupMenu();
      for (const afx::MenuItem& sub : m.popup)
        item.popup->AppendMenu(sub.id == 0 ? MF_SEPARATOR : MF_STRING, sub.id, sub.text.c_str());
    }
    m_items.push_back(std::move(item));
  }
  return TRUE;
}

BOOL CMenu::DestroyMenu() {
  const bool had = m_bCreated;
  m_items.clear();
  m_bCreated = false;
  return had ? TRUE : FALSE;
}

// The index of an item, or -1. By position, the unsigned comparison also turns away -1 passed as
// UINT. By command, separators and popups are passed over because their id is not a command, and
// the first match wins when a number occurs twice. MF_BYCOMMAND is 0, so only MF_BYPOSITION can be
// tested.
int CMenu::Find(UINT idOrPos, UINT flags) const {
  if (flags & MF_BYPOSITION) return idOrPos < m_items.size() ? static_cast<int>(idOrPos) : -1;
  for (std::size_t i = 0; i < m_items.size(); ++i)
    if (!(m_items[i].flags & (MF_SEPARATOR | MF_POPUP)) && m_items[i].id == idOrPos)
      return static_cast<int>(i);
  return -1;
}

UINT CMenu::GetMenuItemID(int pos) const {
  if (pos < 0 || pos >= GetMenuItemCount()) return static_cast<UINT>(-1);
  const Item& item = m_items[static_cast<std::size_t>(pos)];
  if (item.flags & MF_POPUP) return static_cast<UINT>(-1);
  return (item.flags & MF_SEPARATOR) ? 0 : item.id;
}

int CMenu::GetMenuString(UINT idOrPos, std::string& text, UINT flags) const {
  const int at = Find(idOrPos, flags);
  text = at < 0 ? std::string() : m_items[static_cast<std::size_t>(at)].text;
  return static_cast<int>(text.size());
}

BOOL CMenu::DeleteMenu(UINT idOrPos, UINT flags) {
  const int at = Find(idOrPos, flags);
  if (at < 0) return FALSE;
  // The items after it move up by one, so a caller deleting several by position should go from the
  // last to the first.
  m_items.erase(m_items.begin() + at);
  return TRUE;
}

// Puts the new item before the one that pos names; a command that is not found appends, as a
// position past the end does. With seven items, position 2 inserts before the third and position 9
// gives at = 7, the end.
BOOL CMenu::InsertMenu(UINT pos, UINT flags, UINT_PTR idNewItem, LPCSTR text) {
  Item item;
  // MF_BYPOSITION says how to read pos and is no property of the item, so it is not stored.
  item.flags = flags & ~MF_BYPOSITION;
  item.id = (flags & MF_SEPARATOR) ? 0 : static_cast<UINT>(idNewItem);
  item.text = (flags & MF_SEPARATOR) || text == nullptr ? std::string() : std::string(text);
  int at = GetMenuItemCount();
  if (flags & MF_BYPOSITION) {
    // A position past the end (-1 included) appends.
    if (pos < m_items.size()) at = static_cast<int>(pos);
  } else if (const int found = Find(pos, MF_BYCOMMAND); found >= 0) {
    at = found;
  }
  m_items.insert(m_items.begin() + at, std::move(item));
  return TRUE;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idNewItem, LPCSTR text) {
  return InsertMenu(static_cast<UINT>(-1), flags | MF_BYPOSITION, idNewItem, text);
}

// Replaces both grey bits at once and returns the old ones, or -1 as UINT without such an item.
// For an item with MF_GRAYED (1), passing MF_ENABLED (0) clears the bit and returns 1.
UINT CMenu::EnableMenuItem(UINT idOrPos, UINT enable) {
  const int at = Find(idOrPos, enable & MF_BYPOSITION);
  if (at < 0) return static_cast<UINT>(-1);
  Item& item = m_items[static_cast<std::size_t>(at)];
  const UINT previous = item.flags & (MF_GRAYED | MF_DISABLED);
  item.flags = (item.flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return previous;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT*) {
  const UINT chosen = afx::RunPopup(*this, x, y, owner);
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (chosen == 0 || owner == nullptr) return chosen != 0;
  // System commands have numbers from 0xF000 up, so the number alone decides the message. For
  // WM_COMMAND the high word stays 0, which marks a menu as the source.
  if (chosen >= 0xF000)
    owner->SendMessage(WM_SYSCOMMAND, chosen, 0);
  else
    owner->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
  return TRUE;
}

// Builds a fresh list on each call, so a caller may change its copy freely. The order counts,
// since items can be addressed by position: the separator is at 5 and Close at 6.
std::vector<CMenu::Item> CMenu::StandardSystemItems() {
  const bool ja = afx::JapaneseSystem();
  const auto item = [](UINT id, const char* text) { return Item{MF_STRING, id, text, nullptr}; };
  return {
      item(SC_RESTORE, ja ? "元のサイズに戻す(&R)" : "&Restore"),
      item(SC_MOVE, ja ? "移動(&M)" : "&Move"),
      item(SC_SIZE, ja ? "サイズ変更(&S)" : "&Size"),
      item(SC_MINIMIZE, ja ? "最小化(&N)" : "Mi&nimize"),
      item(SC_MAXIMIZE, ja ? "最大化(&X)" : "Ma&ximize"),
      Item{MF_SEPARATOR, 0, "", nullptr},
      item(SC_CLOSE, ja ? "閉じる(&C)\tAlt+F4" : "&Close\tAlt+F4"),
  };
}
