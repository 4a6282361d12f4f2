/*
 * Finds message handlers by walking the chain of maps from the object's own class up to the empty
 * root map, and routes commands with that lookup. The walk starts at the virtual GetMessageMap, so
 * code in the base sees a derived class's entries, and the first match wins, which lets a derived
 * class override its base.
 */
#include "platform/afxcore/ccmdtarget.h"

const afx::MessageMap* CCmdTarget::GetThisMessageMap() {
  static const afx::MessageMap map{nullptr, {}};
  return &map;
}

const afx::MessageEntry* CCmdTarget::FindMessageEntry(afx::MessageEntry::Kind kind, UINT message,
                                                      UINT code, UINT id) const {
  for (const afx::MessageMap* map = GetMessageMap(); map != nullptr;
       map = map->base ? map->base() : nullptr) {
    for (const afx::MessageEntry& e : map->entries) {
      if (e.kind != kind) continue;
      switch (kind) {
        case afx::MessageEntry::Message:
          // A registered number that is still 0 matches nothing, not even message 0.
          if (e.registered != nullptr ? (*e.registered != 0 && *e.registered == message)
                                      : e.message == message)
            return &e;
          break;
        case afx::MessageEntry::Command:
          if (e.code == code && id >= e.id && id <= e.lastId) return &e;
          break;
        case afx::MessageEntry::UpdateUI:
          if (e.id == id) return &e;
          break;
        case afx::MessageEntry::Notify:
          if (e.code == code && (e.id == 0 || e.id == id)) return &e;
          break;
      }
    }
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, CCmdUI* pCmdUI) {
  if (pCmdUI != nullptr) {
    if (const auto* update = FindMessageEntry(afx::MessageEntry::UpdateUI, WM_COMMAND, 0, nID)) {
      update->call(this, nID, reinterpret_cast<LPARAM>(pCmdUI));
      return TRUE;
    }
    // Without an update handler pCmdUI stays untouched, and the result only tells whether the
    // command could run.
    return FindMessageEntry(afx::MessageEntry::Command, WM_COMMAND, 0, nID) != nullptr;
  }
  const auto* command = FindMessageEntry(afx::MessageEntry::Command, WM_COMMAND, 0, nID);
  if (command == nullptr) return FALSE;
  command->call(this, nID, 0);
  return TRUE;
}
