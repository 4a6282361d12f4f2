/*
 * Turns Qt key presses into the messages framework code expects and matches them against keyboard
 * tables. An application-wide event filter builds a key message from a function key, letter or
 * digit, stores its modifiers in one shared variable and offers the message to the application's
 * ProcessMessageFilter. Code running inside that call can use TranslateAccelerator, which reads
 * the stored modifiers through GetKeyState and sends the matching command. A key nobody takes goes
 * on to the widget, except plain F1 in a framework window, which becomes a help request.
 */
#include "platform/afx/afxkeyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QWidget>

#include "platform/afx/afxwnd.h"
#include "platform/afxcore/cwinapp.h"

namespace {

// Modifiers of the last press the filter translated, not the live keyboard state.
Qt::KeyboardModifiers g_modifiers;

// Letters and digits have the same codes in Qt and as virtual keys; function keys are shifted, so
// F5 becomes VK_F1 + 4. 0 means the key is not offered to the application.
UINT VirtualKey(int key) {
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
    return static_cast<UINT>(key);
  return 0;
}

int QtKey(UINT vk) {
  if (vk >= VK_F1 && vk < VK_F1 + 24) return Qt::Key_F1 + static_cast<int>(vk - VK_F1);
  return static_cast<int>(vk);
}

// Masks out other flags, such as the keypad's, so they do not keep F1 from counting as unmodified.
constexpr Qt::KeyboardModifiers kChordModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

class KeyboardFilter : public QObject {
 public:
  explicit KeyboardFilter(QObject* parent) : QObject(parent) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    // A key that no widget took goes on to the parents: it is one key, seen once.
    if (event == m_lastEvent && m_lastReceiver && m_lastReceiver != widget &&
        widget->isAncestorOf(m_lastReceiver))
      return false;
    m_lastEvent = event;
    m_lastReceiver = widget;

    const auto* key = static_cast<QKeyEvent*>(event);
    const UINT vk = VirtualKey(key->key());
    if (vk == 0) return false;
    g_modifiers = key->modifiers();
    QWidget* window = widget->window();
    CWnd* control = CWnd::FromWidget(widget);
    CWnd* top = CWnd::FromWidget(window);
    MSG msg;
    msg.hwnd = control != nullptr ? control->GetSafeHwnd()
               : top != nullptr   ? top->GetSafeHwnd()
                                  : nullptr;
    const bool alt = (key->modifiers() & Qt::AltModifier) != 0;
    // Windows reports F10 and keys held with Alt as system key messages.
    msg.message = alt || vk == VK_F10 ? WM_SYSKEYDOWN : WM_KEYDOWN;
    msg.wParam = vk;
    msg.time = static_cast<DWORD>(key->timestamp());
    CWinApp* app = AfxGetApp();
    if (app != nullptr && app->ProcessMessageFilter(MSGF_DIALOGBOX, &msg)) return true;

    if (vk == VK_F1 && (key->modifiers() & kChordModifiers) == 0 && top != nullptr) {
      LRESULT result = 0;
      if (!top->OnWndMsg(WM_HELP, 0, 0, &result))
        if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, ID_HELP, 0);
      return true;
    }
    return false;
  }

 private:
  const QEvent* m_lastEvent = nullptr;
  QPointer<QWidget> m_lastReceiver;
};

}  // namespace

HACCEL LoadAccelerators(HINSTANCE /*instance*/, LPCSTR name) {
  const auto id = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name));
  return id <= 0xFFFF ? afx::FindAccelerators(id) : nullptr;
}

int TranslateAccelerator(HWND hwnd, HACCEL table, LPMSG msg) {
  if (table == nullptr || msg == nullptr || hwnd == nullptr) return 0;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return 0;
  Qt::KeyboardModifiers held;
  if (GetKeyState(VK_SHIFT) < 0) held |= Qt::ShiftModifier;
  if (GetKeyState(VK_CONTROL) < 0) held |= Qt::ControlModifier;
  if (GetKeyState(VK_MENU) < 0) held |= Qt::AltModifier;
  const QKeyCombination pressed(held, static_cast<Qt::Key>(QtKey(static_cast<UINT>(msg->wParam))));
  // The first matching entry wins. A sequence of several chords is skipped, since one message
  // holds one key.
  for (const afx::Accelerator& entry : *table) {
    const QKeySequence sequence(QString::fromStdString(entry.keys), QKeySequence::PortableText);
    if (sequence.count() != 1 || sequence[0] != pressed) continue;
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(entry.id), 1), 0);
    return 1;
  }
  return 0;
}

short GetKeyState(int virtualKey) {
  Qt::KeyboardModifier bit = Qt::NoModifier;
  switch (virtualKey) {
    case VK_SHIFT:
      bit = Qt::ShiftModifier;
      break;
    case VK_CONTROL:
      bit = Qt::ControlModifier;
      break;
    case VK_MENU:
      bit = Qt::AltModifier;
      break;
    default:
      return 0;
  }
  // 0x8000 as a short is -32768, hence the < 0 tests in TranslateAccelerator.
  return (g_modifiers & bit) != 0 ? static_cast<short>(0x8000) : 0;
}

namespace afx {

void InstallKeyboardFilter() {
  static bool installed = false;
  // Without an application the flag stays false, so a later call can still install the filter.
  if (installed || qApp == nullptr) return;
  installed = true;
  qApp->installEventFilter(new KeyboardFilter(qApp));
}

}  // namespace afx
