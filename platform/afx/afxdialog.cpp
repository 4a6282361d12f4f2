/*
 * Runs resource-template dialogs on Qt widgets while keeping MFC's message-driven dialog model.
 * DoModal finds a template, Build turns it into a DialogWindow with a child widget and a wrapper
 * object per control, and a nested event loop then runs until EndDialog stops it. Qt events and
 * control signals travel back as messages sent to the CDialog, whose handlers decide what happens.
 * Dialog and window point at each other, so Teardown cuts both links before it deletes the window.
 * The DDX functions copy values between controls and variables, in the direction that the exchange
 * object's flag gives.
 */
#include "platform/afx/afxdialog.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>

#include "platform/afx/afxmenu.h"
#include "platform/afx/afxmsgbox.h"
#include "platform/afxcore/cwinapp.h"

// The Qt window of a running dialog: turns Qt's events into the dialog's messages.
class DialogWindow : public QDialog {
 public:
  DialogWindow(CDialog* owner, QWidget* parent, Qt::WindowFlags flags)
      : QDialog(parent, flags), owner_(owner) {}

  // Called by Teardown before the window is deleted. With a null owner the handlers fall back to
  // Qt's behaviour or do nothing, so events that arrive during deletion no longer reach the
  // dialog.
  void Detach() { owner_ = nullptr; }
  // EndDialog sets this before it calls done(). It tells done() and closeEvent() that the dialog
  // has already agreed to end.
  bool ending = false;

  // accept(), reject() and done() from outside end the run as EndDialog does.
  void done(int result) override {
    // An outside call passes here twice: first with ending false, which leads to EndDialog, then
    // again from EndDialog with ending true, which reaches Qt.
    if (ending || owner_ == nullptr) {
      QDialog::done(result);
      return;
    }
    CDialog* owner = owner_;
    afx::CallAndReport([&] {
      // reject() passes 0, which becomes IDCANCEL so that it gives the same result as the Cancel
      // button. Other values go through unchanged: accept() gives 1.
      owner->EndDialog(result == QDialog::Rejected ? static_cast<int>(IDCANCEL) : result);
    });
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (ending || owner_ == nullptr) {
      event->accept();
      return;
    }
    // The close box, Alt+F4 and close(): the system's Close command, which the dialog may refuse.
    event->ignore();
    Send(WM_SYSCOMMAND, SC_CLOSE, 0);
  }

  void keyPressEvent(QKeyEvent* event) override {
    // Alt+Space opens the window menu; what is chosen there is a system command.
    if (owner_ != nullptr && event->key() == Qt::Key_Space &&
        event->modifiers() == Qt::AltModifier) {
      if (CMenu* menu = owner_->GetSystemMenu(FALSE)) {
        const QPoint at = mapToGlobal(QPoint(0, 0));
        // A result of 0 means nothing was chosen, and then no command is sent.
        if (const UINT chosen = afx::RunPopup(*menu, at.x(), at.y(), owner_))
          Send(WM_SYSCOMMAND, chosen, 0);
      }
      // The key is used up even when there is no menu to show.
      return;
    }
    // Ctrl and Alt combinations stay with Qt, so Alt+Enter does not act as Enter. Shift and the
    // keypad modifier are not tested, so Shift+Enter and the keypad's Enter still do.
    if (owner_ == nullptr || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
      QDialog::keyPressEvent(event);
      return;
    }
    // Enter and Escape are taken before QDialog sees them. Its own handling would click the
    // default button or call reject() without sending the dialog a command.
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        Send(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(EnterCommand()), BN_CLICKED), 0);
        return;
      case Qt::Key_Escape:
        Send(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDCANCEL), BN_CLICKED), 0);
        return;
      default:
        QDialog::keyPressEvent(event);
    }
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (owner_ != nullptr && event->button() == Qt::LeftButton)
      Send(WM_LBUTTONDOWN, KeyState(event), PointParam(event->position().toPoint()));
    // A handler that calls EndDialog leaves the window alive until DoModal tears it down, so the
    // base class still has an object to work on.
    QDialog::mousePressEvent(event);
  }

  // Unless mouse tracking is switched on, Qt reports moves only while a button is held down.
  void mouseMoveEvent(QMouseEvent* event) override {
    if (owner_ != nullptr)
      Send(WM_MOUSEMOVE, KeyState(event), PointParam(event->position().toPoint()));
    QDialog::mouseMoveEvent(event);
  }

  // The background in the colour the dialog answers for it, then the dialog's own painting.
  void paintEvent(QPaintEvent* event) override {
    QDialog::paintEvent(event);
    if (owner_ == nullptr) return;
    QPainter painter(this);
    // Declared after the painter it borrows, so it is destroyed first.
    CDC dc;
    dc.AttachPainter(&painter);
    CDialog* owner = owner_;
    afx::CallAndReport([&] {
      const LRESULT brush =
          owner->SendMessage(WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc.GetSafeHdc()),
                             reinterpret_cast<LPARAM>(owner->GetSafeHwnd()));
      // An answer of 0 keeps the background that Qt has already drawn. Any other answer is painted
      // over the whole window before WM_PAINT, so the dialog's own drawing ends up on top.
      if (brush != 0) {
        const RECT all{0, 0, width(), height()};
        dc.FillSolidRect(&all, CBrush::ColorOf(reinterpret_cast<HBRUSH>(brush)));
      }
      // Local to the lambda, so the scope ends with the WM_PAINT call, also when a handler throws.
      afx::PaintScope scope(this, &painter);
      owner->SendMessage(WM_PAINT, 0, 0);
    });
  }

  void contextMenuEvent(QContextMenuEvent* event) override {
    // The position sent is in screen coordinates, unlike that of the mouse messages above, which
    // is relative to the window.
    if (owner_ == nullptr) return;
    Send(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(owner_->GetSafeHwnd()),
         PointParam(event->globalPos()));
  }

  void dragEnterEvent(QDragEnterEvent* event) override {
    // A drag without a local file is not accepted, for example one that carries only a web
    // address.
    if (LocalFiles(event->mimeData()).empty()) return;
    event->acceptProposedAction();
  }

  void dropEvent(QDropEvent* event) override {
    // The message carries the address of this stack object, so a handler may use it only until
    // Send returns.
    DropObject drop{LocalFiles(event->mimeData())};
    if (owner_ == nullptr || drop.files.empty()) return;
    event->acceptProposedAction();
    Send(WM_DROPFILES, reinterpret_cast<WPARAM>(&drop), 0);
  }

  void changeEvent(QEvent* event) override {
    QDialog::changeEvent(event);
    if (owner_ == nullptr || event->type() != QEvent::WindowStateChange) return;
    // The platform reports a minimised window with a size of 0 by 0.
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // Only entering and leaving the minimised state is reported here. A dialog restored to 400 by
    // 300 sends SIZE_RESTORED with 400 in the low word and 300 in the high word; a change from
    // normal to maximised sends nothing.
    if (isMinimized())
      Send(WM_SIZE, SIZE_MINIMIZED, 0);
    else if (change->oldState() & Qt::WindowMinimized)
      Send(WM_SIZE, isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED,
           MAKELPARAM(static_cast<WORD>(width()), static_cast<WORD>(height())));
  }

 private:
  // Needs a non-null owner_, which the event handlers check beforehand. The message's result is
  // dropped.
  void Send(UINT msg, WPARAM w, LPARAM l) {
    CDialog* owner = owner_;
    afx::CallAndReport([&] { owner->SendMessage(msg, w, l); });
  }

  // Picks the command for Enter: a focused, enabled push button of this window wins over the
  // default button. Build stores control ids as object names, so with the focus on a button named
  // "2" the result is 2, whichever button is the default.
  int EnterCommand() const {
    if (auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        focused != nullptr && isAncestorOf(focused) && focused->isEnabled())
      return focused->objectName().toInt();
    for (QPushButton* b : findChildren<QPushButton*>())
      if (b->isDefault() && b->isEnabled()) return b->objectName().toInt();
    return static_cast<int>(IDOK);
  }

  // The local files of a drop, in the order the desktop lists them.
  static std::vector<std::string> LocalFiles(const QMimeData* data) {
    std::vector<std::string> files;
    // An empty list is how both drag handlers recognise a drop they should leave alone.
    if (data == nullptr) return files;
    for (const QUrl& url : data->urls())
      if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
    return files;
  }

  // For a press, Qt's buttons() already includes the button that went down, so a left click
  // carries MK_LBUTTON.
  static WPARAM KeyState(const QMouseEvent* e) {
    WPARAM state = 0;
    if (e->buttons() & Qt::LeftButton) state |= MK_LBUTTON;
    if (e->buttons() & Qt::RightButton) state |= MK_RBUTTON;
    if (e->modifiers() & Qt::ShiftModifier) state |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier) state |= MK_CONTROL;
    return state;
  }

  // Each coordinate is cut to 16 bits with its sign kept in two's complement: an x of -5 travels
  // as 0xFFFB, and reading that word as a short gives -5 again. Negative values occur left of or
  // above the origin.
  static LPARAM PointParam(QPoint p) {
    return MAKELPARAM(static_cast<WORD>(static_cast<short>(p.x())),
                      static_cast<WORD>(static_cast<short>(p.y())));
  }

  // Not owned; null once Detach has run.
  CDialog* owner_;
};

namespace {

// The dialogs whose DoModal runs, in the order they opened.
std::vector<CDialog*>& OpenDialogs() {
  // DoModal adds and removes the entries, so the last one is the innermost dialog.
  static std::vector<CDialog*> open;
  return open;
}

Qt::WindowFlags FlagsOf(const afx::DialogTemplate& t) {
  Qt::WindowFlags flags = (t.exStyle & WS_EX_APPWINDOW) ? Qt::Window : Qt::Dialog;
  // Turns off Qt's default title bar buttons, so that the window asks for just those the
  // template's style names.
  flags |= Qt::CustomizeWindowHint;
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together. Testing for a non-zero result
  // would take a window with a plain border for one with a caption.
  if ((t.style & WS_CAPTION) == WS_CAPTION) {
    flags |= Qt::WindowTitleHint;
    if (t.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (t.style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    if (t.style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
  } else if ((t.style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME | DS_MODALFRAME)) == 0 ||
             (t.style & WS_POPUP)) {
    // Reached without a full caption, when the style has no frame bits or is a popup. WS_POPUP
    // with WS_BORDER therefore becomes frameless, while WS_BORDER without WS_POPUP keeps its
    // frame.
    flags |= Qt::FramelessWindowHint;
  }
  return flags;
}

// A dialog's menu bar: commands and popups; items from the first right-justified one on sit at
// the right edge.
void FillMenuBar(QMenuBar* bar, const CMenu& menu, const std::function<void(UINT)>& run) {
  bar->clear();
  // clear() removes the bar's actions but not its corner widget, so the right-hand bar of an
  // earlier fill has to be removed separately.
  if (QWidget* corner = bar->cornerWidget(Qt::TopRightCorner)) {
    bar->setCornerWidget(nullptr, Qt::TopRightCorner);
    delete corner;
  }
  QMenuBar* target = bar;
  for (const CMenu::Item& item : menu.Items()) {
    // The switch happens once: after it, target is no longer bar, and later items follow to the
    // right whether or not they carry the flag.
    if ((item.flags & MF_RIGHTJUSTIFY) && target == bar) {
      target = new QMenuBar(bar);
      target->setObjectName("right");
      bar->setCornerWidget(target, Qt::TopRightCorner);
    }
    if (item.flags & MF_SEPARATOR) {
      target->addSeparator();
      continue;
    }
    if (!item.popup) {
      QAction* action = target->addAction(QString::fromStdString(item.text));
      action->setObjectName(QString::number(item.id));
      action->setEnabled((item.flags & (MF_GRAYED | MF_DISABLED)) == 0);
      // Copied, because the action stays in use after the loop's reference to the menu item is
      // gone.
      const UINT id = item.id;
      QObject::connect(action, &QAction::triggered, bar, [run, id] { run(id); });
      continue;
    }
    QMenu* sub = target->addMenu(QString::fromStdString(item.text));
    for (const CMenu::Item& entry : item.popup->Items()) {
      if (entry.flags & MF_SEPARATOR) {
        sub->addSeparator();
        continue;
      }
      QAction* action = sub->addAction(QString::fromStdString(entry.text));
      action->setObjectName(QString::number(entry.id));
      const UINT id = entry.id;
      QObject::connect(action, &QAction::triggered, bar, [run, id] { run(id); });
    }
  }
}

// The type chosen here decides which exchange functions work on a control: DDX_Check and
// DDX_CBIndex test it with dynamic_cast and skip a control whose wrapper does not match.
std::unique_ptr<CWnd> WrapperFor(afx::DialogControl::Kind kind) {
  switch (kind) {
    case afx::DialogControl::PushButton:
    case afx::DialogControl::DefPushButton:
    case afx::DialogControl::CheckBox:
    case afx::DialogControl::GroupBox:
      return std::make_unique<CButton>();
    case afx::DialogControl::Edit:
      return std::make_unique<CEdit>();
    case afx::DialogControl::ComboBox:
      return std::make_unique<CComboBox>();
    case afx::DialogControl::ComboBoxEx:
      return std::make_unique<CComboBoxEx>();
    case afx::DialogControl::Progress:
      return std::make_unique<CProgressCtrl>();
    case afx::DialogControl::Icon:
    case afx::DialogControl::Static:
      break;
  }
  return std::make_unique<CStatic>();
}

}  // namespace

// clang-format off
BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, &CDialog::OnOK)
  ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()
// clang-format on

CDialog::CDialog(UINT nIDTemplate, CWnd* parent) : m_nIDHelp(nIDTemplate), m_pParentWnd(parent) {
  // Holds until Build replaces it with the template's style.
  m_dwStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
}

CDialog::~CDialog() {
  Teardown();
}

// Null while no window exists. Callers cast the result to DialogWindow, which rests on Build
// attaching that type.
QDialog* CDialog::GetDialogWidget() const {
  return qobject_cast<QDialog*>(m_pWidget.data());
}

BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATE dialogTemplate, CWnd* parent) {
  if (dialogTemplate == nullptr) return FALSE;
  auto parsed = afx::Parse(reinterpret_cast<const char*>(dialogTemplate));
  // A template that cannot be parsed leaves the earlier template and parent as they were.
  if (!parsed) return FALSE;
  m_indirect = std::move(parsed);
  m_pParentWnd = parent;
  return TRUE;
}

BOOL CDialog::InitModalIndirect(const afx::DialogTemplate& dialogTemplate, CWnd* parent) {
  // Keeps a copy, so the caller's template need not outlive this call.
  m_indirect = dialogTemplate;
  m_pParentWnd = parent;
  return TRUE;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // When the exchange fails, the dialog stays open for the user to correct the input.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() {
  EndDialog(IDCANCEL);
}

// May be called before the loop runs, for example from OnInitDialog. DoModal then sees m_bEnded
// and returns the result without showing the window.
void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  m_bEnded = true;
  if (auto* dialog = static_cast<DialogWindow*>(GetDialogWidget()); dialog && m_bRunning) {
    // Must come before done(), which would otherwise call EndDialog again without end.
    dialog->ending = true;
    dialog->done(result);
  }
  // done() closes the window but does not stop DoModal's own loop, so the loop is ended
  // separately.
  if (m_pLoop != nullptr) m_pLoop->exit();
}

void CDialog::MapDialogRect(LPRECT rect) const {
  // The units exist from Build to Teardown; outside that time the rectangle is left unchanged.
  if (rect == nullptr || !m_units) return;
  *rect = RECT{m_units->X(rect->left), m_units->Y(rect->top), m_units->X(rect->right),
               m_units->Y(rect->bottom)};
}

LRESULT CDialog::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      return OnInitDialog();
    case WM_CLOSE:
      // A dialog's close is its Cancel.
      SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDCANCEL), BN_CLICKED), 0);
      return 0;
    default:
      return CWnd::DefWindowProc(msg, wParam, lParam);
  }
}

BOOL CDialog::OnCmdMsg(UINT nID, CCmdUI* pCmdUI) {
  // The dialog's own handlers come first, so one here takes precedence over the application's
  // handler for the same command.
  if (CWnd::OnCmdMsg(nID, pCmdUI)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app != nullptr && app->OnCmdMsg(nID, pCmdUI);
}

bool CDialog::Build(const afx::DialogTemplate& t) {
  // Without a usable parent, the active window becomes the parent.
  QWidget* parent = m_pParentWnd != nullptr && m_pParentWnd->GetWidget() != nullptr
                        ? m_pParentWnd->GetWidget()->window()
                        : QApplication::activeWindow();
  auto* dialog = new DialogWindow(this, parent, FlagsOf(t));
  dialog->setObjectName(QString::number(m_nIDHelp));
  dialog->setWindowTitle(QString::fromStdString(t.caption));
  // Teardown deletes the window, so Qt must not do so when it closes.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  const QFont font = afx::DialogFont(t.fontName, t.pointSize);
  // The font has to be settled first: dialog units are derived from it, and the sizes and
  // positions below are measured in them.
  dialog->setFont(font);
  m_units = std::make_unique<afx::DialogUnits>(font);
  const afx::DialogUnits& du = *m_units;
  m_dwStyle = t.style;
  Attach(dialog);

  dialog->setFixedSize(du.X(t.cx), du.Y(t.cy));
  // If the menu cannot be loaded, the dialog still runs, just without a menu bar.
  if (t.menu != 0) {
    m_pTemplateMenu = std::make_unique<CMenu>();
    if (m_pTemplateMenu->LoadMenu(t.menu))
      m_pMenu = m_pTemplateMenu.get();
    else
      m_pTemplateMenu.reset();
  }

  for (const afx::DialogControl& c : t.controls) {
    const QRect box(du.X(c.x), du.Y(c.y), du.X(c.cx), du.Y(c.cy));
    QWidget* w = nullptr;
    const WORD id = static_cast<WORD>(c.id);
    // Makes the slot for a control's signal. It looks the control up when the signal fires,
    // because the wrapper is created only after the connection is made.
    const auto command = [this, id](WORD code) {
      return [this, id, code] {
        afx::CallAndReport([&] {
          SendMessage(
              WM_COMMAND, MAKEWPARAM(id, code),
              reinterpret_cast<LPARAM>(GetDlgItem(id) ? GetDlgItem(id)->GetSafeHwnd() : nullptr));
        });
      };
    };
    switch (c.kind) {
      case afx::DialogControl::Icon: {
        auto* label = new QLabel(dialog);
        if (!c.text.empty()) {
          // The icon's text is its resource number in decimal: "128" loads icon 128.
          const UINT number = static_cast<UINT>(std::strtoul(c.text.c_str(), nullptr, 10));
          const QImage image =
              afx::IconImage(LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCE(number)));
          if (!image.isNull()) label->setPixmap(QPixmap::fromImage(image));
          // The label grows to fit its picture but does not shrink: a 20 by 20 box with a 32 by 32
          // icon becomes 32 by 32.
          label->setGeometry(box.x(), box.y(), std::max(box.width(), label->sizeHint().width()),
                             std::max(box.height(), label->sizeHint().height()));
        } else {
          label->setGeometry(box);  // a placeholder that marks a place
        }
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        w = label;
        break;
      }
      case afx::DialogControl::Static: {
        auto* label = new QLabel(QString::fromStdString(c.text), dialog);
        label->setWordWrap(true);
        // The horizontal alignment sits in the two lowest style bits, so the rest are masked off
        // before comparing.
        label->setAlignment(((c.style & 0x3) == SS_CENTER  ? Qt::AlignHCenter
                             : (c.style & 0x3) == SS_RIGHT ? Qt::AlignRight
                                                           : Qt::AlignLeft) |
                            Qt::AlignTop);
        label->setGeometry(box);
        afx::FitLabelText(label);
        w = label;
        break;
      }
      case afx::DialogControl::PushButton:
      case afx::DialogControl::DefPushButton: {
        auto* button = new QPushButton(QString::fromStdString(c.text), dialog);
        // Qt makes push buttons in a dialog auto-default, which lets the default move with the
        // focus. EnterCommand relies on isDefault() naming the template's button.
        button->setAutoDefault(false);
        button->setDefault(c.kind == afx::DialogControl::DefPushButton);
        button->setGeometry(box);
        afx::FitButtonText(button);
        QObject::connect(button, &QPushButton::clicked, dialog, command(BN_CLICKED));
        w = button;
        break;
      }
      case afx::DialogControl::CheckBox: {
        auto* box2 = new QCheckBox(QString::fromStdString(c.text), dialog);
        box2->setGeometry(box);
        afx::FitButtonText(box2);
        // clicked comes from the user's action and not from setChecked(), so setting the box in
        // code sends no command.
        QObject::connect(box2, &QCheckBox::clicked, dialog, command(BN_CLICKED));
        w = box2;
        break;
      }
      case afx::DialogControl::GroupBox: {
        auto* group = new QGroupBox(QString::fromStdString(c.text), dialog);
        group->setGeometry(box);
        // The controls inside the frame are its siblings, not its children. Together with lower()
        // below, this keeps the frame from covering them or taking their clicks.
        group->setAttribute(Qt::WA_TransparentForMouseEvents);
        w = group;
        break;
      }
      case afx::DialogControl::Edit: {
        auto* edit = new QLineEdit(dialog);
        edit->setText(QString::fromStdString(c.text));
        edit->setReadOnly((c.style & ES_READONLY) != 0);
        edit->setGeometry(box);
        // textEdited is not emitted by setText(), so EN_CHANGE stands for the user's typing.
        QObject::connect(edit, &QLineEdit::textEdited, dialog, command(EN_CHANGE));
        w = edit;
        break;
      }
      case afx::DialogControl::ComboBox:
      case afx::DialogControl::ComboBoxEx: {
        auto* combo = new QComboBox(dialog);
        // Both bits must be compared: CBS_DROPDOWN is 2 and CBS_DROPDOWNLIST is 3, so a test of
        // the single bit would make fixed lists editable too.
        combo->setEditable(c.kind == afx::DialogControl::ComboBox &&
                           (c.style & 0x3) == CBS_DROPDOWN);
        combo->setProperty("wavro.sorted", (c.style & CBS_SORT) != 0);
        if (c.kind == afx::DialogControl::ComboBoxEx) combo->setIconSize(QSize(16, 16));
        // The template's height includes the dropped list; the box itself is one line high.
        combo->setGeometry(box.x(), box.y(), box.width(),
                           std::min(box.height(), combo->sizeHint().height()));
        combo->setCurrentIndex(-1);
        // Texts go in one at a time; each change fits them again.
        const auto fit = [combo] { afx::FitComboText(combo); };
        QObject::connect(combo->model(), &QAbstractItemModel::rowsInserted, combo, fit);
        QObject::connect(combo->model(), &QAbstractItemModel::rowsRemoved, combo, fit);
        QObject::connect(combo->model(), &QAbstractItemModel::dataChanged, combo, fit);
        QObject::connect(combo->model(), &QAbstractItemModel::modelReset, combo, fit);
        // activated is emitted for a choice by the user, also of the item already selected, and
        // not for setCurrentIndex().
        QObject::connect(combo, &QComboBox::activated, dialog, command(CBN_SELCHANGE));
        w = combo;
        break;
      }
      case afx::DialogControl::Progress: {
        auto* bar = new QProgressBar(dialog);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        bar->setGeometry(box);
        w = bar;
        break;
      }
    }
    // EnterCommand reads the id back from this name.
    w->setObjectName(QString::number(c.id));
    if (c.style & WS_DISABLED) w->setEnabled(false);
    if (c.kind == afx::DialogControl::PushButton || c.kind == afx::DialogControl::DefPushButton ||
        c.kind == afx::DialogControl::Static || c.kind == afx::DialogControl::Icon)
      afx::HookControlPainting(w);
    if (c.kind == afx::DialogControl::GroupBox) w->lower();
    std::unique_ptr<CWnd> wrapper = WrapperFor(c.kind);
    wrapper->Attach(w);
    // m_controls owns the wrapper, while the widget belongs to the window.
    m_controls.push_back(std::move(wrapper));
  }
  // Comes last, because it moves the controls that exist at this moment to make room for the bar.
  ApplyMenuBar();
  return true;
}

int CDialog::MenuBarHeight() const {
  auto* bar =
      m_pWidget ? m_pWidget->findChild<QMenuBar*>("menubar", Qt::FindDirectChildrenOnly) : nullptr;
  return bar != nullptr ? bar->height() : 0;
}

// A menu bar sits above the client area: the controls move down and the window grows by its
// height, so the client area keeps the template's size.
void CDialog::ApplyMenuBar() {
  QWidget* dialog = m_pWidget.data();
  if (dialog == nullptr) return;
  auto* bar = dialog->findChild<QMenuBar*>("menubar", Qt::FindDirectChildrenOnly);
  // The layout changes by the difference in bar height. A first bar of 22 pixels moves the
  // controls down 22 and makes a window of 200 pixels 222 high; replacing it with another of 22
  // moves nothing.
  const int before = bar != nullptr ? bar->height() : 0;
  if (m_pMenu == nullptr) {
    delete bar;
    bar = nullptr;
  } else {
    if (bar == nullptr) {
      bar = new QMenuBar(dialog);
      bar->setObjectName("menubar");
    }
    FillMenuBar(bar, *m_pMenu, [this](UINT id) {
      afx::CallAndReport([&] { SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0); });
    });
    bar->setGeometry(0, 0, dialog->width(), bar->sizeHint().height());
    // Qt does not show a child added to an already visible window by itself.
    bar->show();
  }
  const int after = bar != nullptr ? bar->height() : 0;
  if (after == before) return;
  // Child windows with a frame of their own are left out, since their positions are in screen
  // coordinates.
  for (QWidget* child : dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (child != bar && !child->isWindow()) child->move(child->x(), child->y() + after - before);
  dialog->setFixedSize(dialog->width(), dialog->height() + after - before);
}

BOOL CDialog::SetMenu(CMenu* menu) {
  if (!m_pWidget) return FALSE;
  // The menu is borrowed, not owned, and null removes the bar. A menu loaded from the template
  // stays owned by m_pTemplateMenu meanwhile.
  m_pMenu = menu;
  ApplyMenuBar();
  return TRUE;
}

// Can run repeatedly: with no window left there is nothing to detach or delete. The widget pointer
// is fetched first because Detach() below gives up the link to it.
void CDialog::Teardown() {
  QWidget* widget = m_pWidget.data();
  m_pMenu = nullptr;
  m_pTemplateMenu.reset();
  if (auto* dialog = static_cast<DialogWindow*>(GetDialogWidget())) dialog->Detach();
  m_units.reset();
  // The controls go with the window; members bound to them let go of them too.
  if (widget != nullptr) {
    Detach();
    delete widget;
  }
  m_controls.clear();
}

INT_PTR CDialog::DoModal() {
  // A template set by InitModalIndirect takes precedence over the resource. Working on a copy
  // leaves it in place for another run.
  std::optional<afx::DialogTemplate> t = m_indirect;
  if (!t) {
    HRSRC resource = FindResourceA(AfxGetResourceHandle(), MAKEINTRESOURCE(m_nIDHelp), RT_DIALOG);
    if (resource != nullptr)
      t = afx::Parse(static_cast<const char*>(LockResource(LoadResource(nullptr, resource))));
  }
  // A dialog that already has a window cannot be started again; that gives -1, as a missing
  // template does.
  if (!t || m_pWidget) return -1;
  Teardown();
  m_bEnded = false;
  m_nModalResult = -1;
  if (!Build(*t)) {
    Teardown();
    return -1;
  }
  auto* dialog = static_cast<DialogWindow*>(GetDialogWidget());
  OnWindowCreated();
  // Set before WM_INITDIALOG, so that an EndDialog from its handler also marks the window as
  // ending.
  m_bRunning = true;
  // Sent while the window is still hidden, so the controls can be filled before the user sees
  // them.
  afx::CallAndReport([&] { SendMessage(WM_INITDIALOG, 0, 0); });
  if (!m_bEnded && GetDialogWidget() != nullptr) {
    // A loop of the run's own that only EndDialog ends. QDialog::exec's loop also ends when the
    // window is hidden, and a minimised child dialog hides the dialog it was opened from.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    QEventLoop loop;
    m_pLoop = &loop;
    OpenDialogs().push_back(this);
    // Tested again because show() can run handlers that end the dialog. m_pLoop was still null
    // then, so EndDialog had no loop to stop.
    if (!m_bEnded) loop.exec(QEventLoop::DialogExec);
    std::erase(OpenDialogs(), this);
    m_pLoop = nullptr;
    // Left without EndDialog only when the program quits.
    if (!m_bEnded) m_nModalResult = static_cast<int>(IDCANCEL);
  }
  m_bRunning = false;
  const int result = m_nModalResult;
  Teardown();
  return result;
}

void afx::ShowUnderOpenDialogs(QWidget* window) {
  // A copy, so that the iterators stay valid if a handler run by show() opens or closes a dialog.
  const std::vector<CDialog*> open = OpenDialogs();
  const auto at = std::find_if(open.begin(), open.end(),
                               [window](CDialog* d) { return d->GetWidget() == window; });
  if (at == open.end()) {
    window->show();
    return;
  }
  const bool wasHidden = !window->isVisible();
  // Where it was, and not where a window manager would put a window mapped anew.
  if (wasHidden) window->move(window->pos());
  // The window manager may have minimised it together with the dialog that hid it.
  if (window->isMinimized())
    window->showNormal();
  else
    window->show();
  // A window that was already visible has kept its place in the modal order.
  if (!wasHidden) return;
  // Qt puts a modal window shown again at the front of its modal order, above the dialogs run
  // over it, which would then take no input while it took all. Showing those again in their order
  // puts each back in front.
  QWidget* top = window;
  // With dialogs A, B and C open and A shown again, B and then C are hidden and shown. C ends up
  // in front and is the one activated.
  for (auto it = at + 1; it != open.end(); ++it) {
    QWidget* w = (*it)->GetWidget();
    if (w == nullptr || !w->isVisible() || w->isMinimized()) continue;
    const QPoint pos = w->pos();
    // Hiding does not end the dialog's run, because DoModal waits in its own loop.
    w->hide();
    w->move(pos);
    w->show();
    top = w;
  }
  // A window manager stacks them by the order of requests, which the activation Qt asks for the
  // window shown again could upset: every open dialog is raised in turn, from the first one up.
  if (QGuiApplication::platformName() != "offscreen")
    for (CDialog* d : open)
      if (QWidget* w = d->GetWidget(); w != nullptr && w->isVisible() && !w->isMinimized())
        w->raise();
  top->activateWindow();
}

// ---- data exchange ------------------------------------------------------------------------------

std::optional<long long> afx::ParseInteger(const std::string& text) {
  // Only blanks at the ends are skipped: " 42 " gives 42, while "4 2" fails because reading stops
  // at the inner space. Text of nothing but blanks gives no value.
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::size_t end = text.size();
  while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  const std::string core = text.substr(i, end - i);
  if (core.empty()) return std::nullopt;
  // strtoll sets errno on overflow but does not clear it, so a leftover value would look like a
  // failure.
  errno = 0;
  char* stop = nullptr;
  const long long v = std::strtoll(core.c_str(), &stop, 10);
  // Limits the result to 32 bits: 2147483647 passes and 2147483648 does not. DDX_Text relies on
  // this when it narrows the value to int.
  if (errno != 0 || *stop != '\0' || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  // The cast keeps bytes above 127 from reaching isdigit as negative numbers, for which it is not
  // defined.
  if (!(std::isdigit(static_cast<unsigned char>(core.back())))) return std::nullopt;
  return v;
}

CWnd* CDataExchange::PrepareCtrl(int nIDC) {
  // Remembered for Fail, which puts the focus on the control asked for last.
  m_idLastControl = nIDC;
  return m_pDlgWnd != nullptr ? m_pDlgWnd->GetDlgItem(nIDC) : nullptr;
}

void CDataExchange::Fail() {
  if (m_pDlgWnd != nullptr)
    if (CWnd* control = m_pDlgWnd->GetDlgItem(m_idLastControl)) control->SetFocus();
  // Fail never returns normally, so the exchanges after the failed one are skipped.
  throw afx::DataExchangeFailure{};
}

void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value) {
  CWnd* control = pDX->PrepareEditCtrl(nIDC);
  if (control == nullptr) return;
  if (pDX->m_bSaveAndValidate)
    value = control->GetWindowText();
  else
    control->SetWindowText(value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
  CWnd* control = pDX->PrepareEditCtrl(nIDC);
  if (control == nullptr) return;
  if (!pDX->m_bSaveAndValidate) {
    control->SetWindowText(std::to_string(value));
    return;
  }
  const auto read = afx::ParseInteger(control->GetWindowText());
  if (!read) {
    // The message has to come before Fail, which throws. That exception also keeps the empty
    // result from being read below, so the variable keeps its old value.
    AfxMessageBox(AFX_IDP_PARSE_INT, MB_OK | MB_ICONEXCLAMATION);
    pDX->Fail();
  }
  value = static_cast<int>(*read);
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
  auto* box = dynamic_cast<CButton*>(pDX->PrepareCtrl(nIDC));
  if (box == nullptr) return;
  if (pDX->m_bSaveAndValidate)
    value = box->GetCheck();
  else
    box->SetCheck(value);
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
  auto* combo = dynamic_cast<CComboBox*>(pDX->PrepareCtrl(nIDC));
  if (combo == nullptr) return;
  if (pDX->m_bSaveAndValidate)
    index = combo->GetCurSel();
  else
    combo->SetCurSel(index);
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& control) {
  // The exchange runs in both directions, at the start and again on OK. A member that is already
  // bound stays as it is.
  if (control.GetSafeHwnd() != nullptr) return;
  CWnd* item = pDX->PrepareCtrl(nIDC);
  if (item != nullptr) control.SubclassWindow(item->GetSafeHwnd());
}

BOOL CDialog::ReplaceMenuBar(UINT nIDMenu) {
  // A height of 0 means there is no bar to replace.
  if (MenuBarHeight() == 0) return FALSE;
  auto menu = std::make_unique<CMenu>();
  // The new menu is loaded before anything changes, so a failure leaves the current bar in place.
  if (!menu->LoadMenu(nIDMenu)) return FALSE;
  m_pMenu = menu.get();
  ApplyMenuBar();
  m_pTemplateMenu = std::move(menu);  // the template's menu goes now that it is not shown
  return TRUE;
}
