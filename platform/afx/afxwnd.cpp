/*
 * Puts the window class CWnd on top of Qt widgets, so that messages become handler calls and
 * window operations become calls on the attached widget. Attach registers a handle and writes it
 * on the widget as a property, which gives the way back from a widget or handle to its CWnd. A
 * message passes from SendMessage through WindowProc to OnWndMsg, and on to DefWindowProc when no
 * handler took it. Timers, tool tip requests and file drops enter from Qt by the same SendMessage.
 * The widget pointer clears itself when Qt destroys the widget, so methods test it before use.
 */
#include "platform/afx/afxwnd.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QHelpEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWindow>

#include "platform/afx/afxdc.h"
#include "platform/afx/afxdialog.h"
#include "platform/afx/afxmenu.h"
#include "platform/afx/afxmsgbox.h"
#include "platform/afx/afxresource.h"

namespace {

// Dynamic property holding the window handle as an integer: Attach writes it and FromWidget reads
// it. A widget without it counts as having no CWnd.
constexpr const char* kHandleProperty = "wavro.hwnd";
// Set by PostQuitMessage and not reset in this code; from then on AfxPumpWaitingMessages answers
// FALSE.
bool g_quitPosted = false;

// Asks the window for a control's tip when the pointer rests on it.
class ToolTipAsker : public QObject {
 public:
  explicit ToolTipAsker(CWnd* owner, QObject* parent) : QObject(parent), owner_(owner) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return false;
    auto* control = qobject_cast<QWidget*>(watched);
    CWnd* item = CWnd::FromWidget(control);
    // Returning false leaves the event to the control's own handling. FromWidget accepts null, so
    // testing both after the lookup is enough.
    if (control == nullptr || item == nullptr) return false;
    NMTTDISPINFOA info{};
    info.hdr.hwndFrom = nullptr;
    // With TTF_IDISHWND the header's id field carries the control's handle; the control's number
    // travels in wParam instead.
    info.hdr.idFrom = reinterpret_cast<std::uintptr_t>(item->GetSafeHwnd());
    info.hdr.code = TTN_NEEDTEXTA;
    info.uFlags = TTF_IDISHWND;
    LRESULT shown = FALSE;
    afx::CallAndReport([&] {
      shown = owner_->SendMessage(WM_NOTIFY, static_cast<WPARAM>(item->GetDlgCtrlID()),
                                  reinterpret_cast<LPARAM>(&info));
    });
    // A handler may point lpszText at a text of its own or write into szText; the pointer wins
    // when it is set.
    const char* text = info.lpszText != nullptr ? info.lpszText : info.szText;
    const auto* help = static_cast<QHelpEvent*>(event);
    if (shown && text[0] != '\0')
      QToolTip::showText(help->globalPos(), QString::fromUtf8(text), control);
    else
      QToolTip::hideText();
    // The event is consumed even when no tip was shown, so the control does not answer it a second
    // time.
    return true;
  }

 private:
  // Receives the WM_NOTIFY; not owned.
  CWnd* owner_;
};

// The text a control shows, by the kind of widget; a top-level window's is its title.
std::string TextOf(const QWidget* w) {
  // The first matching widget class decides. A widget of another kind, child or top-level, falls
  // through to its window title.
  if (const auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text().toStdString();
  if (const auto* l = qobject_cast<const QLabel*>(w)) return l->text().toStdString();
  if (const auto* e = qobject_cast<const QLineEdit*>(w)) return e->text().toStdString();
  if (const auto* g = qobject_cast<const QGroupBox*>(w)) return g->title().toStdString();
  if (const auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText().toStdString();
  return w->windowTitle().toStdString();
}

}  // namespace

namespace afx {

// The dialog font's stand-in for a Japanese face is wider than the face the layouts were made
// with; a label whose text would not fit its box is narrowed a little until it does.
void FitLabelText(QLabel* label) {
  // A label showing a picture has no text to fit and keeps its font.
  if (label == nullptr || !label->pixmap().isNull()) return;
  // Starts from the parent's font because the label's own may still be narrowed from an earlier
  // text; a shorter new text thus returns to full width.
  QFont font = label->parentWidget() != nullptr ? label->parentWidget()->font() : label->font();
  for (const int stretch : {100, 94, 88, 82, 76}) {
    font.setStretch(stretch);
    const QFontMetrics m(font);
    // The huge height leaves wrapping free, so the result tells how tall the text becomes at the
    // label's width.
    const QRect need =
        m.boundingRect(QRect(0, 0, label->width(), 100000),
                       static_cast<int>(Qt::TextWordWrap | label->alignment()), label->text());
    // Lines, not pixels: a box one line high holds one line even when the face's line is a
    // pixel taller than the box.
    const int lines =
        std::max(1, (label->height() + m.leading() + 1) / std::max(1, m.lineSpacing()));
    // Rounds to whole lines: with a line spacing of 16, a text 31 high needs (31 + 8) / 16 = 2
    // lines, while a box 15 high without leading holds (15 + 0 + 1) / 16 = 1, so a narrower
    // stretch is tried. The width test below catches a word too long to wrap.
    const int needed = (need.height() + m.lineSpacing() / 2) / std::max(1, m.lineSpacing());
    if (needed <= lines && need.width() <= label->width()) break;
  }
  label->setFont(font);
}

namespace {

// The stretches a text may be narrowed through, as far as labels go.
constexpr int kStretches[] = {100, 94, 88, 82, 76};

// The font of the control's dialog, narrowed until each text fits width (or as far as it goes).
QFont NarrowedToFit(const QWidget* control, const QStringList& texts, int width) {
  QFont font =
      control->parentWidget() != nullptr ? control->parentWidget()->font() : control->font();
  // When no stretch fits, the loop ends with the last one, 76, and the text may still be cut. An
  // empty list fits at once at 100.
  for (const int stretch : kStretches) {
    font.setStretch(stretch);
    const QFontMetrics m(font);
    const bool fits = std::all_of(texts.begin(), texts.end(), [&](const QString& text) {
      // The "&" marks are left out of the measure because a mnemonic is drawn as an underline and
      // takes no width.
      return m.horizontalAdvance(QString(text).remove(u'&')) <= width;
    });
    if (fits) break;
  }
  return font;
}

}  // namespace

// Measures against the button's present size, so the button needs its final geometry before this
// call. Buttons other than push buttons and check boxes keep their font.
void FitButtonText(QAbstractButton* button) {
  if (button == nullptr) return;
  QStyle* style = button->style();
  int width = 0;
  if (qobject_cast<QPushButton*>(button) != nullptr) {
    QStyleOptionButton option;
    option.initFrom(button);
    // The label's room as the style draws it, with a pixel of air either side.
    width = style->subElementRect(QStyle::SE_PushButtonContents, &option, button).width() - 2;
  } else if (qobject_cast<QCheckBox*>(button) != nullptr) {
    QStyleOptionButton option;
    // Copies the widget's rectangle and state into the option; without it the style would compute
    // the contents of an empty rectangle.
    option.initFrom(button);
    width = style->subElementRect(QStyle::SE_CheckBoxContents, &option, button).width();
  } else {
    return;
  }
  button->setFont(NarrowedToFit(button, {button->text()}, width));
}

void FitComboText(QComboBox* combo) {
  if (combo == nullptr || combo->isEditable()) return;
  QStyleOptionComboBox option;
  option.initFrom(combo);
  // initFrom fills in what is common to all widgets; the frame belongs to combo boxes and changes
  // the room left for the text.
  option.frame = combo->hasFrame();
  int width =
      combo->style()
          ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
          .width();
  QStringList texts;
  bool icons = false;
  for (int i = 0; i < combo->count(); ++i) {
    texts << combo->itemText(i);
    icons = icons || !combo->itemIcon(i).isNull();
  }
  // One item with an icon is enough to reserve the icon's width and a gap of 4 pixels, since that
  // item may be the one shown in the closed box.
  if (icons) width -= combo->iconSize().width() + 4;
  const QFont narrowed = NarrowedToFit(combo, texts, width);
  combo->setFont(narrowed);
  // The dropped list has room for the texts in the full font.
  QFont full = narrowed;
  full.setStretch(100);
  combo->view()->setFont(full);
}

}  // namespace afx

namespace {

// The counterpart of TextOf, testing the widget classes in the same order. Buttons and labels are
// fitted again on each change, because the stretch depends on the text.
void SetTextOf(QWidget* w, const std::string& text) {
  const QString t = QString::fromStdString(text);
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(t);
    afx::FitButtonText(b);
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(t);
    afx::FitLabelText(l);
  } else if (auto* e = qobject_cast<QLineEdit*>(w))
    e->setText(t);
  else if (auto* g = qobject_cast<QGroupBox*>(w))
    g->setTitle(t);
  else if (auto* c = qobject_cast<QComboBox*>(w)) {
    // A list that cannot be edited ignores the text and keeps its selection.
    if (c->isEditable()) c->setEditText(t);
  } else
    w->setWindowTitle(t);
}

// Files dropped on any control of a window that accepts files reach the window, as a drop on its
// background does. An edit field would take the drag itself, for the paths that file managers send
// as text beside the file list, and insert "file://" names.
class FileDropRouter : public QObject {
 public:
  // As a child of the window the router is destroyed with it; DragAcceptFiles finds it again by
  // this object name.
  FileDropRouter(CWnd* owner, QWidget* window) : QObject(window), owner_(owner) {
    setObjectName("wavro.filedrops");
    Watch(window);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      // Picks up controls created after the router. The event still goes on to the watched widget.
      case QEvent::ChildAdded:
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
          Watch(child);
        return false;
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // A drag without local files, such as plain text, stays with the control, so an edit field
        // can still take it.
        if (!IsControl(watched) || LocalFiles(drag->mimeData()).empty()) return false;
        drag->acceptProposedAction();
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!IsControl(watched)) return false;
        // Lives on this stack frame and its address is the drop handle, so the handler has to read
        // the paths before it returns and must not keep the handle.
        DropObject files{LocalFiles(drop->mimeData())};
        if (files.files.empty()) return false;
        drop->acceptProposedAction();
        // Copied to a local so that the call does not reach through this router, which a handler
        // may delete by calling DragAcceptFiles with FALSE.
        CWnd* owner = owner_;
        afx::CallAndReport(
            [&] { owner->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(&files), 0); });
        return true;
      }
      default:
        return false;
    }
  }

 private:
  // The local files of a drop, in the order the desktop lists them.
  static std::vector<std::string> LocalFiles(const QMimeData* data) {
    std::vector<std::string> files;
    if (data == nullptr) return files;
    for (const QUrl& url : data->urls())
      if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
    return files;
  }

  // A control of this window; not the window, whose drops are its own, nor a dialog opened over it.
  bool IsControl(QObject* watched) const {
    auto* w = qobject_cast<QWidget*>(watched);
    // Comparing the top-level window leaves out controls of a dialog that is a Qt child of this
    // window but a window of its own.
    return w != nullptr && w != parent() && w->window() == parent();
  }

  // The window itself too, for the controls added to it later.
  void Watch(QWidget* w) {
    // Stops at another top-level window, so neither it nor its controls are watched.
    if (w != parent() && w->isWindow()) return;
    w->installEventFilter(this);
    // Each level needs a filter of its own, since ChildAdded tells a widget about its direct
    // children alone. Watching a widget twice is harmless: Qt moves a filter that is already
    // installed instead of adding it again.
    for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      Watch(child);
  }

  CWnd* owner_;
};

}  // namespace

struct CWnd::Hook {
  // Becomes null by itself when the widget is destroyed.
  QPointer<QWidget> widget;
  // The link from the widget's destroyed signal to Unhook; it has to be cut before this CWnd goes
  // away, as its lambda holds a pointer to it.
  QMetaObject::Connection destroyed;
};

// m_pWidget is initialised from m_pHook, so the class must declare m_pHook first: members are
// initialised in order of declaration.
CWnd::CWnd() : m_pHook(std::make_unique<Hook>()), m_pWidget(m_pHook->widget) {}

CWnd::~CWnd() {
  m_pSystemMenu.reset();
  for (auto& [id, timer] : m_timers) delete timer;
  m_timers.clear();
  // Pointer and ownership are copied before Unhook, which clears the one and resets the other to
  // true. Unhook also cuts the destroyed signal, so deleting the widget below does not call back
  // into this half-destroyed object.
  QWidget* widget = m_pWidget.data();
  const bool owns = m_bOwnsWidget;
  Unhook();
  if (owns) delete widget;
}

CWnd* CWnd::FromHandle(HWND hWnd) {
  // Gives null for an unknown handle and also for a registered object that is not a CWnd.
  return dynamic_cast<CWnd*>(wavro::win::FindWindowObject(hWnd));
}

QWidget* CWnd::GetWidget() const {
  return m_pWidget;
}

QObject* CWnd::WindowQObject() const {
  return m_pWidget.data();
}

CWnd* CWnd::FromWidget(const QWidget* widget) {
  if (widget == nullptr) return nullptr;
  // The property holds the handle and not a CWnd pointer, so after SubclassWindow has rebound the
  // handle the same widget leads to the new object.
  const QVariant v = widget->property(kHandleProperty);
  if (!v.isValid()) return nullptr;
  return FromHandle(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(v.toULongLong())));
}

// Takes ownership: the destructor deletes the widget unless Detach gave it back or Qt destroyed it
// earlier. Fails for null or when a widget is already attached, leaving this window unchanged.
BOOL CWnd::Attach(QWidget* widget) {
  if (widget == nullptr || m_pWidget) return FALSE;
  m_pWidget = widget;
  m_bOwnsWidget = true;
  m_hWnd = wavro::win::RegisterWindow(this);
  widget->setProperty(kHandleProperty,
                      static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(m_hWnd)));
  // Qt may delete the widget first, for instance along with its parent; Unhook then releases the
  // handle, so it no longer names this window.
  m_pHook->destroyed = QObject::connect(widget, &QObject::destroyed, [this] { Unhook(); });
  return TRUE;
}

// Hands the widget back to the caller, who owns it from then on. The pointer is read before Unhook
// clears it.
QWidget* CWnd::Detach() {
  QWidget* widget = m_pWidget.data();
  Unhook();
  return widget;
}

// Takes over the handle of a control that already has a CWnd. The earlier object keeps its widget
// pointer and ownership, but lookups by handle or widget now find this one.
BOOL CWnd::SubclassWindow(HWND hWnd) {
  if (m_pWidget) return FALSE;
  CWnd* current = FromHandle(hWnd);
  if (current == nullptr || current == this || !current->m_pWidget) return FALSE;
  // Done before this object's fields are set, so a refusal leaves it unattached.
  if (!wavro::win::RebindWindow(hWnd, this)) return FALSE;
  m_pWidget = current->m_pWidget;
  m_hWnd = hWnd;
  m_bOwnsWidget = false;  // its parent window keeps it
  m_dwStyle = current->m_dwStyle;
  m_pHook->destroyed =
      QObject::connect(m_pWidget.data(), &QObject::destroyed, [this] { Unhook(); });
  // Called last, so an override already sees the widget, handle and style in place.
  PreSubclassWindow();
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* parent) {
  CWnd* item = parent != nullptr ? parent->GetDlgItem(static_cast<int>(nID)) : nullptr;
  return item != nullptr && SubclassWindow(item->m_hWnd);
}

// Returns the object to its unattached state, whether the widget is being destroyed, detached or
// about to be deleted. It does not delete the widget itself.
void CWnd::Unhook() {
  if (m_pHook->destroyed) QObject::disconnect(m_pHook->destroyed);
  m_pHook->destroyed = {};
  ReleaseHandle();
  m_pWidget.clear();
  // Back to the starting value; a caller that needs to know whether the widget was owned must read
  // this before calling Unhook.
  m_bOwnsWidget = true;
}

void CWnd::ReleaseHandle() {
  // A handle taken over by a member of the dialog names that member now; leave it.
  if (m_hWnd != nullptr && wavro::win::FindWindowObject(m_hWnd) == this)
    wavro::win::UnregisterWindow(m_hWnd);
  m_hWnd = nullptr;
}

// ---- messages -----------------------------------------------------------------------------------

LRESULT CWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // A direct call that returns after the handler has run, so parameters may point at the caller's
  // locals, as the tool tip and drop filters do.
  return WindowProc(msg, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostMessageA(m_hWnd, msg, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(msg, wParam, lParam, &result)) result = DefWindowProc(msg, wParam, lParam);
  return result;
}

// Commands and notifications go to their own virtual methods; other messages are looked up by
// number. When nothing handled the message, result is left untouched and WindowProc goes on to
// DefWindowProc.
BOOL CWnd::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT answer = 0;
  bool handled = false;
  if (msg == WM_COMMAND) {
    handled = OnCommand(wParam, lParam) != FALSE;
  } else if (msg == WM_NOTIFY) {
    handled = OnNotify(wParam, lParam, &answer) != FALSE;
  } else if (const auto* e = FindMessageEntry(afx::MessageEntry::Message, msg, 0, 0)) {
    answer = e->call(this, wParam, lParam);
    handled = true;
  }
  if (handled && result != nullptr) *result = answer;
  return handled ? TRUE : FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The low word is the command or control number, the high word the notification code: wParam
  // 0x00010065 with lParam 0 is command 101 from a keyboard table.
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  // Menus and buttons (code 0) and keyboard tables (code 1 without a control) are commands.
  if (code == BN_CLICKED || (code == 1 && lParam == 0)) {
    if (OnCmdMsg(id, nullptr)) return TRUE;
    // A click that no command handler took may still have a handler in the notification lookup
    // below; a keyboard command ends here. Code 1 with a control in lParam skips this block as an
    // ordinary notification.
    if (code != BN_CLICKED) return FALSE;
  }
  const auto* e = FindMessageEntry(afx::MessageEntry::Command, WM_COMMAND, code, id);
  if (e == nullptr) return FALSE;
  e->call(this, wParam, lParam);
  return TRUE;
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (header == nullptr) return FALSE;
  const auto* e = FindMessageEntry(afx::MessageEntry::Notify, WM_NOTIFY, header->code,
                                   static_cast<UINT>(header->idFrom));
  if (e == nullptr) return FALSE;
  LRESULT answer = 0;
  // The handler gets the address of answer in place of the control number and writes its reply
  // there. Its return value says whether it handled the notification; FALSE lets the message go on
  // to DefWindowProc.
  const BOOL handled = static_cast<BOOL>(e->call(this, reinterpret_cast<WPARAM>(&answer), lParam));
  // A handler that handled the notification without an answer of its own answers TRUE.
  if (handled && result != nullptr) *result = answer != 0 ? answer : TRUE;
  return handled;
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<char*>(lParam);
      // A size of 0 must be caught here, because wParam - 1 below would wrap around to a huge
      // count.
      if (buffer == nullptr || wParam == 0) return 0;
      const std::string text = GetWindowText();
      // One byte is kept for the NUL: "hello" into a buffer of 4 copies 3 bytes, ends them with
      // the NUL and returns 3.
      const std::size_t n = std::min<std::size_t>(text.size(), wParam - 1);
      std::memcpy(buffer, text.data(), n);
      buffer[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_SETTEXT:
      SetWindowText(lParam != 0 ? reinterpret_cast<const char*>(lParam) : "");
      return TRUE;
    case WM_SETICON:
      return reinterpret_cast<LRESULT>(
          SetIcon(reinterpret_cast<HICON>(lParam), wParam == ICON_BIG));
    case WM_SYSCOMMAND:
      // The low four bits of a system command are reserved for the platform, so they are masked
      // off: 0xF012 becomes 0xF010, which is SC_MOVE.
      switch (static_cast<UINT>(wParam) & 0xFFF0u) {
        case SC_CLOSE:
          // Goes through the message and not straight to hide, so a window with its own WM_CLOSE
          // handler decides what closing means.
          SendMessage(WM_CLOSE);
          return 0;
        case SC_MINIMIZE:
          ShowWindow(SW_MINIMIZE);
          return 0;
        case SC_MAXIMIZE:
          ShowWindow(SW_SHOWMAXIMIZED);
          return 0;
        case SC_RESTORE:
          ShowWindow(SW_RESTORE);
          return 0;
        case SC_MOVE:
          // The native window is null until Qt has created it; without one there is nothing to
          // move.
          if (m_pWidget && m_pWidget->window()->windowHandle())
            m_pWidget->window()->windowHandle()->startSystemMove();
          return 0;
        case SC_SIZE:
          if (m_pWidget && m_pWidget->window()->windowHandle())
            m_pWidget->window()->windowHandle()->startSystemResize(Qt::RightEdge | Qt::BottomEdge);
          return 0;
        default:
          return 0;
      }
    case WM_NCLBUTTONDOWN:
      // A press on the title bar: the platform's move loop.
      if (lParam == HTCAPTION || wParam == static_cast<WPARAM>(HTCAPTION)) {
        if (m_pWidget && m_pWidget->window()->windowHandle())
          m_pWidget->window()->windowHandle()->startSystemMove();
      }
      return 0;
    case WM_CLOSE:
      // The default close hides a top-level window but destroys nothing: widget, handle and CWnd
      // remain and can be shown again. A child control ignores the message.
      if (m_pWidget && m_pWidget->isWindow()) m_pWidget->hide();
      return 0;
    case WM_DRAWITEM: {
      // Owner drawing is the control's own business: the message goes back to it.
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // The control is found by the handle in the item; with no such control, or with this window
      // itself, the answer stays FALSE.
      CWnd* control = item != nullptr ? FromHandle(item->hwndItem) : nullptr;
      LRESULT handled = FALSE;
      if (control != nullptr && control != this)
        control->OnChildNotify(msg, wParam, lParam, &handled);
      return handled;
    }
    default:
      return 0;
  }
}

BOOL CWnd::OnCopyData(CWnd*, COPYDATASTRUCT*) {
  return FALSE;
}

// Setting an id that is already running restarts the same timer with the new interval. The
// callback argument is ignored: ticks arrive as WM_TIMER with the id in wParam. Returns 0 when
// there is no widget.
UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT elapse, void*) {
  if (!m_pWidget) return 0;
  QTimer*& timer = m_timers[nIDEvent];
  if (timer == nullptr) {
    timer = new QTimer(m_pWidget.data());
    // The widget is the context of the connection, so ticks stop reaching this lambda once the
    // widget is gone.
    QObject::connect(timer, &QTimer::timeout, m_pWidget.data(), [this, nIDEvent] {
      afx::CallAndReport([&] { SendMessage(WM_TIMER, nIDEvent, 0); });
    });
  }
  timer->start(static_cast<int>(elapse));
  return nIDEvent;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
  const auto it = m_timers.find(nIDEvent);
  if (it == m_timers.end()) return FALSE;
  delete it->second;
  m_timers.erase(it);
  return TRUE;
}

// ---- window state -------------------------------------------------------------------------------

void CWnd::SetWindowText(const std::string& text) {
  if (m_pWidget) SetTextOf(m_pWidget, text);
}

std::string CWnd::GetWindowText() const {
  return m_pWidget ? TextOf(m_pWidget) : std::string();
}

BOOL CWnd::EnableWindow(BOOL enable) {
  if (!m_pWidget) return FALSE;
  // The return value is the earlier state, not success: TRUE means the window was disabled before.
  // Qt also reports a control as disabled while its parent is.
  const BOOL wasDisabled = !m_pWidget->isEnabled();
  m_pWidget->setEnabled(enable != FALSE);
  if (enable)
    m_dwStyle &= ~WS_DISABLED;
  else
    m_dwStyle |= WS_DISABLED;
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
  return m_pWidget && m_pWidget->isEnabled();
}

BOOL CWnd::ShowWindow(int nCmdShow) {
  if (!m_pWidget) return FALSE;
  // The answer tells whether the window was visible before, whatever the command does to it.
  const BOOL wasVisible = m_pWidget->isVisible();
  switch (nCmdShow) {
    case SW_HIDE:
      m_pWidget->hide();
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      m_pWidget->showMinimized();
      break;
    case SW_SHOWMAXIMIZED:
      m_pWidget->showMaximized();
      break;
    case SW_RESTORE:
      m_pWidget->showNormal();
      break;
    default:
      // Commands not listed above, plain showing among them, go through the helper that minds open
      // dialogs.
      afx::ShowUnderOpenDialogs(m_pWidget);
      break;
  }
  return wasVisible;
}

BOOL CWnd::IsWindowVisible() const {
  return m_pWidget && m_pWidget->isVisible();
}

BOOL CWnd::IsIconic() const {
  return m_pWidget && m_pWidget->isMinimized();
}

void CWnd::UpdateWindow() {
  // Paints before returning, where Invalidate leaves the painting to the event loop.
  if (m_pWidget && m_pWidget->isVisible()) m_pWidget->repaint();
}

void CWnd::Invalidate(BOOL) {
  if (m_pWidget) m_pWidget->update();
}

CWnd* CWnd::SetFocus() {
  // Read before the focus moves. It is null when nothing had the focus or when the focused widget
  // has no CWnd.
  CWnd* previous = FromWidget(QApplication::focusWidget());
  if (m_pWidget) m_pWidget->setFocus(Qt::OtherFocusReason);
  return previous;
}

BOOL CWnd::SetForegroundWindow() {
  if (!m_pWidget) return FALSE;
  m_pWidget->window()->raise();
  m_pWidget->window()->activateWindow();
  return TRUE;
}

int CWnd::GetDlgCtrlID() const {
  // The control number is kept as decimal text in the widget's object name, which GetDlgItem
  // searches for. A name that is not a number gives 0.
  return m_pWidget ? m_pWidget->objectName().toInt() : 0;
}

CWnd* CWnd::GetParent() const {
  // Looks one level up: when the direct parent widget has no CWnd, the answer is null even if a
  // widget further up has one.
  return m_pWidget ? FromWidget(m_pWidget->parentWidget()) : nullptr;
}

void CWnd::GetWindowRect(LPRECT rect) const {
  if (rect == nullptr) return;
  *rect = RECT{0, 0, 0, 0};
  if (!m_pWidget) return;
  // A top-level window is measured with its frame. A child's geometry is relative to its parent,
  // so its corner is mapped to the screen below. The right and bottom edges lie just outside: left
  // 10 and width 100 give right 110, where QRect::right() would say 109.
  QRect r = m_pWidget->isWindow() ? m_pWidget->frameGeometry() : m_pWidget->geometry();
  if (!m_pWidget->isWindow() && m_pWidget->parentWidget())
    r.moveTopLeft(m_pWidget->parentWidget()->mapToGlobal(r.topLeft()));
  *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CWnd::GetClientRect(LPRECT rect) const {
  if (rect == nullptr) return;
  *rect = m_pWidget ? RECT{0, 0, m_pWidget->width(), m_pWidget->height()} : RECT{0, 0, 0, 0};
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL) {
  if (m_pWidget) m_pWidget->setGeometry(x, y, width, height);
}

void CWnd::ScreenToClient(POINT* point) const {
  if (point == nullptr || !m_pWidget) return;
  const QPoint p = m_pWidget->mapFromGlobal(QPoint(point->x, point->y));
  *point = POINT{p.x(), p.y()};
}

void CWnd::ClientToScreen(POINT* point) const {
  if (point == nullptr || !m_pWidget) return;
  const QPoint p = m_pWidget->mapToGlobal(QPoint(point->x, point->y));
  *point = POINT{p.x(), p.y()};
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
  const DWORD before = m_dwStyle;
  // Bits are removed first and then added, so a bit named in both ends up set.
  m_dwStyle = (m_dwStyle & ~remove) | add;
  // Widget flags are rebuilt when the caption or sizing frame of a top-level window changed; other
  // changes are merely recorded in m_dwStyle.
  if (m_pWidget && m_pWidget->isWindow() && ((before ^ m_dwStyle) & (WS_CAPTION | WS_THICKFRAME))) {
    // Changing the flags makes Qt hide the window, so its visibility is noted here and restored
    // afterwards.
    const bool visible = m_pWidget->isVisible();
    // WS_CAPTION consists of two bits, so the whole mask is compared: a window with the border bit
    // alone has no caption.
    const bool frameless =
        (m_dwStyle & WS_CAPTION) != WS_CAPTION && (m_dwStyle & WS_THICKFRAME) == 0;
    Qt::WindowFlags flags = m_pWidget->windowFlags();
    // Qt keeps a frame while any title-bar button is asked for: they go with the caption.
    const Qt::WindowFlags titleBar = Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                     Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint |
                                     Qt::WindowContextHelpButtonHint;
    if (frameless) {
      flags = (flags & ~titleBar) | Qt::FramelessWindowHint;
    } else {
      flags = (flags & ~Qt::FramelessWindowHint) | Qt::WindowTitleHint;
      if (m_dwStyle & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
      if (m_dwStyle & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
      if (m_dwStyle & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
    }
    m_pWidget->setWindowFlags(flags);
    if (visible) m_pWidget->show();
  }
  return before != m_dwStyle;
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
  HICON& slot = m_icons[bigIcon != FALSE];
  const HICON previous = slot;
  slot = icon;
  if (m_pWidget) {
    // Rebuilt from both slots each time, so setting the small icon does not lose the big one. Null
    // entries are skipped, and two nulls clear the window's icon.
    QIcon combined;
    for (const auto& [big, i] : m_icons)
      if (i != nullptr) combined.addPixmap(QPixmap::fromImage(afx::IconImage(i)));
    m_pWidget->setWindowIcon(combined);
  }
  return previous;
}

HICON CWnd::GetIcon(BOOL bigIcon) const {
  const auto it = m_icons.find(bigIcon != FALSE);
  return it == m_icons.end() ? nullptr : it->second;
}

// ---- frame pieces -------------------------------------------------------------------------------

CMenu* CWnd::GetSystemMenu(BOOL revert) {
  if ((m_dwStyle & WS_SYSMENU) == 0) return nullptr;
  // Drops the window's changed copy, which makes pointers from earlier calls invalid; the next
  // call without revert builds a fresh standard menu.
  if (revert) {
    m_pSystemMenu.reset();
    return nullptr;
  }
  // Built on first request and then kept, so items a caller appends are still there next time. The
  // window owns the menu; callers must not delete it.
  if (!m_pSystemMenu) {
    m_pSystemMenu = std::make_unique<CMenu>();
    m_pSystemMenu->CreatePopupMenu();
    for (const CMenu::Item& item : CMenu::StandardSystemItems())
      m_pSystemMenu->AppendMenu(item.flags, item.id, item.text.c_str());
  }
  return m_pSystemMenu.get();
}

BOOL CWnd::SetMenu(CMenu*) {
  return FALSE;
}

void CWnd::DragAcceptFiles(BOOL accept) {
  if (!m_pWidget) return;
  m_pWidget->setAcceptDrops(accept != FALSE);
  // Looked up by name so that accepting twice does not create a second router, which would deliver
  // each drop through two filters. Deleting it, or a null result, is fine when drops are turned
  // off.
  QObject* router = m_pWidget->findChild<QObject*>("wavro.filedrops", Qt::FindDirectChildrenOnly);
  if (accept == FALSE)
    delete router;
  else if (router == nullptr)
    new FileDropRouter(this, m_pWidget);
}

BOOL CWnd::EnableToolTips(BOOL enable) {
  if (!m_pWidget) return FALSE;
  // Found by name: the class has no meta-object of its own to be found by.
  QObject* asker = m_pWidget->findChild<QObject*>("wavro.tooltips", Qt::FindDirectChildrenOnly);
  if (!enable) {
    delete asker;
    return TRUE;
  }
  if (asker != nullptr) return TRUE;
  asker = new ToolTipAsker(this, m_pWidget.data());
  asker->setObjectName("wavro.tooltips");
  // Covers the controls that exist now and have a CWnd, so call this after creating them. A
  // repeated call returns above without looking for new ones; turning tips off and on again does
  // pick them up.
  for (QWidget* child : m_pWidget->findChildren<QWidget*>())
    if (FromWidget(child) != nullptr) child->installEventFilter(asker);
  return TRUE;
}

// ---- child controls -----------------------------------------------------------------------------

CWnd* CWnd::GetDlgItem(int nID) const {
  if (!m_pWidget) return nullptr;
  // Searches the whole tree below the window, not just direct children. Among several widgets with
  // the same number, the first one that has a CWnd is returned.
  for (QWidget* child : m_pWidget->findChildren<QWidget*>(QString::number(nID)))
    if (CWnd* item = FromWidget(child)) return item;
  return nullptr;
}

void CWnd::SetDlgItemText(int nID, const std::string& text) {
  if (CWnd* item = GetDlgItem(nID)) item->SetWindowText(text);
}

std::string CWnd::GetDlgItemText(int nID) const {
  const CWnd* item = GetDlgItem(nID);
  return item != nullptr ? item->GetWindowText() : std::string();
}

void CWnd::SetDlgItemInt(int nID, UINT value, BOOL isSigned) {
  // The same bits read two ways: 0xFFFFFFFF is written as "-1" when signed and "4294967295"
  // otherwise.
  SetDlgItemText(nID, isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value));
}

UINT CWnd::GetDlgItemInt(int nID, BOOL* translated, BOOL isSigned) const {
  const auto value = afx::ParseInteger(GetDlgItemText(nID));
  // A negative number counts as a failure for an unsigned read: "-5" then gives 0 with translated
  // FALSE. A real 0 can be told from a failure by translated alone.
  const bool ok = value.has_value() && (isSigned || *value >= 0);
  if (translated != nullptr) *translated = ok;
  return ok ? static_cast<UINT>(*value) : 0;
}

void CWnd::CheckDlgButton(int nID, UINT check) {
  CWnd* item = GetDlgItem(nID);
  if (auto* box = item != nullptr ? qobject_cast<QAbstractButton*>(item->GetWidget()) : nullptr)
    box->setChecked(check != 0);
}

UINT CWnd::IsDlgButtonChecked(int nID) const {
  const CWnd* item = GetDlgItem(nID);
  const auto* box = item != nullptr ? qobject_cast<QAbstractButton*>(item->GetWidget()) : nullptr;
  // A missing control, or one that is not a button, reads as unchecked.
  return box != nullptr && box->isChecked() ? 1u : 0u;
}

// ---- data exchange ------------------------------------------------------------------------------

void CWnd::DoDataExchange(CDataExchange*) {}

// Runs DoDataExchange in the direction given and turns its failure exception into FALSE. Nothing
// is rolled back: what was exchanged before the failing item keeps its new value.
BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (const afx::DataExchangeFailure&) {
    return FALSE;
  }
  return TRUE;
}

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size) {
  if (drop == nullptr) return 0;
  // This special index asks for the number of files, so it has to be tested before the range
  // check, which would reject it.
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(drop->files.size());
  if (index >= drop->files.size()) return 0;
  const std::string& path = drop->files[index];
  // The length leaves out the ending NUL, so the caller's buffer needs one byte more.
  if (buffer == nullptr) return static_cast<UINT>(path.size());
  if (size == 0) return 0;
  // A long path is cut to leave room for the NUL: 10 bytes into a size of 8 copies 7 and returns
  // 7. Size 0 has already returned, so size - 1 cannot wrap.
  const std::size_t n = std::min<std::size_t>(path.size(), size - 1);
  std::memcpy(buffer, path.data(), n);
  buffer[n] = '\0';
  return static_cast<UINT>(n);
}

// The drop belongs to the window that delivered it; nothing to free here.
void DragFinish(HDROP) {}

BOOL ReleaseCapture() {
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  return TRUE;
}

int GetDlgCtrlID(HWND hWnd) {
  const CWnd* window = CWnd::FromHandle(hWnd);
  return window != nullptr ? window->GetDlgCtrlID() : 0;
}

// Handles the events already waiting without blocking for new ones. The flag is tested again
// afterwards because one of those events may have posted the quit.
BOOL AfxPumpWaitingMessages() {
  if (g_quitPosted) return FALSE;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return g_quitPosted ? FALSE : TRUE;
}

void PostQuitMessage(int exitCode) {
  // QCoreApplication::exit ends event loops that are running; code that polls
  // AfxPumpWaitingMessages in a loop of its own learns of the quit from this flag.
  g_quitPosted = true;
  QCoreApplication::exit(exitCode);
}
