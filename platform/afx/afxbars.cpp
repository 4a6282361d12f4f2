/*
 * Builds the frame's toolbar and status bar out of Qt widgets and ties them to the owning frame.
 * Creating a bar makes the Qt widget, attaches it and enters the bar in the frame's own records;
 * the destructors take it out again, so the frame must still exist then. Each toolbar button
 * carries its command number as action data: a click hands that number to the frame's RunCommand,
 * and UpdateButtons asks the frame with it whether the button is enabled. Creation has to come
 * first, since the loading and pane calls fail without a widget.
 */
#include "platform/afx/afxbars.h"

#include <algorithm>

#include <QAction>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>

#include "platform/afx/afxresource.h"
#include "platform/afx/afxtoolbarresource.h"

namespace {

// Puts the idle text back when the pointer leaves the toolbar (the end of a fly-by).
class FlyByEnd : public QObject {
 public:
  FlyByEnd(CFrameWnd* frame, QObject* parent) : QObject(parent), frame_(frame) {}

 protected:
  // Only watches: the base's result is passed on, so the toolbar still handles the Leave event
  // itself.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Leave) frame_->SetMessageText(AFX_IDS_IDLEMESSAGE);
    return QObject::eventFilter(watched, event);
  }

 private:
  CFrameWnd* frame_;
};

}  // namespace

CToolBar::~CToolBar() {
  if (m_pFrame != nullptr) {
    auto& bars = m_pFrame->m_toolBars;
    bars.erase(std::remove(bars.begin(), bars.end(), this), bars.end());
  }
}

QToolBar* CToolBar::GetToolBar() const {
  return static_cast<QToolBar*>(m_pWidget.data());
}

BOOL CToolBar::CreateEx(CFrameWnd* parent, DWORD ctrlStyle, DWORD style, UINT id) {
  if (parent == nullptr || parent->GetMainWindow() == nullptr) return FALSE;
  m_pFrame = parent;
  m_dwStyle = style;
  m_dwCtrlStyle = ctrlStyle;
  auto* bar = new QToolBar(parent->GetMainWindow());
  bar->setObjectName(QString::number(id));
  bar->setMovable((style & CBRS_GRIPPER) != 0);
  bar->setFloatable(true);
  // No docking side is allowed until EnableDocking names some.
  bar->setAllowedAreas(Qt::NoToolBarArea);
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  bar->setVisible((style & WS_VISIBLE) != 0);
  // The filter is a child of the bar, so Qt deletes it together with the bar.
  if (style & CBRS_FLYBY) bar->installEventFilter(new FlyByEnd(parent, bar));
  Attach(bar);
  parent->m_toolBars.push_back(this);
  return TRUE;
}

BOOL CToolBar::LoadToolBar(UINT id) {
  const afx::ToolBarResource* res = afx::FindToolBar(id);
  QToolBar* bar = GetToolBar();
  if (res == nullptr || bar == nullptr) return FALSE;
  bar->setIconSize(QSize(res->buttonWidth, res->buttonHeight));
  // Separators stay in this list, so GetCount and GetItemID count them as well.
  m_buttons = res->buttons;
  int image = 0;
  for (UINT command : res->buttons) {
    if (command == ID_SEPARATOR) {
      bar->addSeparator();
      continue;
    }
    // The bitmap holds pictures for real buttons only, so image does not advance on a separator.
    // With 16-pixel buttons and the commands A, separator, B, A is cut at x = 0 and B at x = 16.
    const QImage picture =
        res->bitmap.copy(image++ * res->buttonWidth, 0, res->buttonWidth, res->buttonHeight);
    QAction* action = bar->addAction(QIcon(QPixmap::fromImage(picture)), QString());
    action->setData(command);
    action->setObjectName(QString::number(command));
    if (m_dwStyle & CBRS_TOOLTIPS)
      action->setToolTip(QString::fromStdString(afx::LoadStringPart(command, 1)));
    CFrameWnd* frame = m_pFrame;
    // The bar is the context object of both connections, so they end when it is destroyed.
    if (m_dwStyle & CBRS_FLYBY)
      QObject::connect(action, &QAction::hovered, bar,
                       [frame, command] { frame->SetMessageText(command); });
    QObject::connect(action, &QAction::triggered, bar,
                     [frame, command] { frame->RunCommand(command); });
  }
  return TRUE;
}

// Answers 0 for an index out of range.
UINT CToolBar::GetItemID(int index) const {
  return index >= 0 && index < GetCount() ? m_buttons[static_cast<std::size_t>(index)] : 0;
}

// Replaces the allowed sides instead of adding to them; a style without alignment bits leaves
// none.
void CToolBar::EnableDocking(DWORD dockStyle) {
  QToolBar* bar = GetToolBar();
  if (bar == nullptr) return;
  Qt::ToolBarAreas areas = Qt::NoToolBarArea;
  if (dockStyle & CBRS_ALIGN_TOP) areas |= Qt::TopToolBarArea;
  if (dockStyle & CBRS_ALIGN_BOTTOM) areas |= Qt::BottomToolBarArea;
  if (dockStyle & CBRS_ALIGN_LEFT) areas |= Qt::LeftToolBarArea;
  if (dockStyle & CBRS_ALIGN_RIGHT) areas |= Qt::RightToolBarArea;
  bar->setAllowedAreas(areas);
}

void CToolBar::UpdateButtons(CFrameWnd& frame) {
  QToolBar* bar = GetToolBar();
  if (bar == nullptr) return;
  // Separators are actions too but carry no command number, so they are passed over.
  for (QAction* action : bar->actions())
    if (!action->isSeparator()) action->setEnabled(frame.IsCommandEnabled(action->data().toUInt()));
}

// Clears the frame's pointer only if it still names this bar, because a status bar created later
// may have taken its place.
CStatusBar::~CStatusBar() {
  if (m_pFrame != nullptr && m_pFrame->m_pMessageBar == this) m_pFrame->m_pMessageBar = nullptr;
}

BOOL CStatusBar::Create(CFrameWnd* parent, DWORD style, UINT id) {
  if (parent == nullptr || parent->GetMainWindow() == nullptr) return FALSE;
  m_pFrame = parent;
  auto* bar = new QStatusBar(parent->GetMainWindow());
  bar->setObjectName(QString::number(id));
  bar->setSizeGripEnabled(true);
  // The main window takes ownership of the bar and disposes of the status bar it had before.
  parent->GetMainWindow()->setStatusBar(bar);
  bar->setVisible((style & WS_VISIBLE) != 0);
  Attach(bar);
  parent->m_pMessageBar = this;
  return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
  auto* bar = static_cast<QStatusBar*>(m_pWidget.data());
  if (bar == nullptr || ids == nullptr || count <= 0) return FALSE;
  // A repeated call replaces the panes; a call with bad arguments has already returned and leaves
  // them alone.
  for (QLabel* pane : m_panes) delete pane;
  m_panes.clear();
  for (int i = 0; i < count; ++i) {
    auto* pane = new QLabel(bar);
    pane->setObjectName(QString::number(ids[i]));
    if (ids[i] == ID_SEPARATOR) {
      pane->setText(QString::fromStdString(afx::LoadString(AFX_IDS_IDLEMESSAGE)));
      // Stretch 1 gives the message pane the spare width, while the permanent panes stand at the
      // right and take what their text needs.
      bar->addWidget(pane, 1);
    } else {
      pane->setText(QString::fromStdString(afx::LoadString(ids[i])));
      bar->addPermanentWidget(pane);
    }
    m_panes.push_back(pane);
  }
  return TRUE;
}

BOOL CStatusBar::SetPaneText(int index, const std::string& text) {
  if (index < 0 || index >= GetCount()) return FALSE;
  m_panes[static_cast<std::size_t>(index)]->setText(QString::fromStdString(text));
  return TRUE;
}

std::string CStatusBar::GetPaneText(int index) const {
  if (index < 0 || index >= GetCount()) return {};
  return m_panes[static_cast<std::size_t>(index)]->text().toStdString();
}
