#pragma once
// The framework's command targets and their message maps. A class lists the messages it handles
// between BEGIN_MESSAGE_MAP and END_MESSAGE_MAP; a message not found in a class's map is looked
// for in its base class's map, and so on up to CCmdTarget. Window messages (timers, sizes, mouse)
// have their entries in platform/afx; commands, registered and numbered messages are here, so the
// application object routes commands without a window library.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/afxcore/afxdefs.h"
#include "platform/win/winmessages.h"

class CCmdTarget;

// The enabling state a command's update handler sets before a menu opens or a key runs it.
class CCmdUI {
 public:
  explicit CCmdUI(UINT id) : m_nID(id) {}
  virtual ~CCmdUI() = default;
  virtual void Enable(BOOL on = TRUE) { m_bEnabled = on; }

  UINT m_nID;
  BOOL m_bEnabled = TRUE;
};

namespace afx {

struct MessageEntry {
  enum Kind {
    Message,   // a window message: message
    Command,   // WM_COMMAND with notification code and a control id in [id, lastId]
    UpdateUI,  // the update handler of command id
    Notify,    // WM_NOTIFY with code from control id (0: any control); answers through result
  };
  Kind kind = Message;
  UINT message = 0;
  const UINT* registered = nullptr;  // a registered message: its number, read when it arrives
  UINT code = 0;
  UINT id = 0;
  UINT lastId = 0;
  // wParam and lParam as the message brings them; for UpdateUI lParam is the CCmdUI.
  std::function<LRESULT(CCmdTarget* target, WPARAM wParam, LPARAM lParam)> call;
};

struct MessageMap {
  const MessageMap* (*base)();  // null for CCmdTarget's own, empty map
  std::vector<MessageEntry> entries;
};

template <class T>
MessageEntry CommandEntry(UINT code, UINT id, UINT lastId, void (T::*fn)()) {
  return {MessageEntry::Command,
          WM_COMMAND,
          nullptr,
          code,
          id,
          lastId,
          [fn](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT {
            (static_cast<T*>(t)->*fn)();
            return TRUE;
          }};
}

template <class T>
MessageEntry UpdateEntry(UINT id, void (T::*fn)(CCmdUI*)) {
  return {MessageEntry::UpdateUI,
          WM_COMMAND,
          nullptr,
          0,
          id,
          id,
          [fn](CCmdTarget* t, WPARAM, LPARAM l) -> LRESULT {
            (static_cast<T*>(t)->*fn)(reinterpret_cast<CCmdUI*>(l));
            return TRUE;
          }};
}

template <class T>
MessageEntry MessageHandlerEntry(UINT message, const UINT* registered,
                                 LRESULT (T::*fn)(WPARAM, LPARAM)) {
  return {MessageEntry::Message,
          message,
          registered,
          0,
          0,
          0,
          [fn](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT {
            return (static_cast<T*>(t)->*fn)(w, l);
          }};
}

// Any call shape: adapt receives the object as T* and the message's parameters.
template <class T, class Adapter>
MessageEntry WindowMessageEntry(UINT message, Adapter adapt) {
  return {MessageEntry::Message,
          message,
          nullptr,
          0,
          0,
          0,
          [adapt](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT {
            return adapt(static_cast<T*>(t), w, l);
          }};
}

}  // namespace afx

class CCmdTarget {
 public:
  CCmdTarget() = default;
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;
  virtual ~CCmdTarget() = default;

  // Command routing: TRUE when the target has a handler for nID. With pCmdUI the update handler
  // runs (or the command counts as enabled), without it the command runs. The base looks in the
  // message map for an ON_COMMAND (or ON_BN_CLICKED) entry.
  virtual BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI);

  // The handler of message in the maps from this class up, or null; Command entries match code
  // and id, Notify entries code and id.
  const afx::MessageEntry* FindMessageEntry(afx::MessageEntry::Kind kind, UINT message, UINT code,
                                            UINT id) const;

 protected:
  static const afx::MessageMap* GetThisMessageMap();
  virtual const afx::MessageMap* GetMessageMap() const { return GetThisMessageMap(); }
};

#define DECLARE_MESSAGE_MAP()                          \
 protected:                                            \
  static const ::afx::MessageMap* GetThisMessageMap(); \
  const ::afx::MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)               \
  const ::afx::MessageMap* theClass::GetMessageMap() const { \
    return GetThisMessageMap();                              \
  }                                                          \
  const ::afx::MessageMap* theClass::GetThisMessageMap() {   \
    using ThisClass [[maybe_unused]] = theClass;             \
    using TheBaseClass = baseClass;                          \
    static const ::afx::MessageMap map {                     \
      &TheBaseClass::GetThisMessageMap, {
#define END_MESSAGE_MAP() \
  }                       \
  }                       \
  ;                       \
  return &map;            \
  }

#define ON_COMMAND(id, fn) ::afx::CommandEntry<ThisClass>(0, (id), (id), fn),
#define ON_COMMAND_RANGE(id, lastId, fn) ::afx::CommandEntry<ThisClass>(0, (id), (lastId), fn),
#define ON_UPDATE_COMMAND_UI(id, fn) ::afx::UpdateEntry<ThisClass>((id), fn),
#define ON_CONTROL(code, id, fn) ::afx::CommandEntry<ThisClass>((code), (id), (id), fn),
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
// LRESULT fn(WPARAM, LPARAM)
#define ON_MESSAGE(message, fn) ::afx::MessageHandlerEntry<ThisClass>((message), nullptr, fn),
// The message's number is read from the variable when a message arrives, so a number registered
// during static initialisation works in any order.
#define ON_REGISTERED_MESSAGE(numberVariable, fn) \
  ::afx::MessageHandlerEntry<ThisClass>(0, &(numberVariable), fn),
