/*
 * Builds the main window around one view and one document, and routes commands between them.
 * CSingleDocTemplate makes the document and frame; LoadFrame then creates the window, menu and
 * shortcuts, and OnCreate makes the view from the context passed along. Menu items and shortcuts
 * end in RunCommand, which first asks through OnCmdMsg whether the command is enabled and then
 * sends it along the same route: view, document, frame, application. The template owns frame and
 * document, the frame owns the view, and the other links between them are plain pointers, so the
 * order of destruction matters.
 */
#include "platform/afx/afxframe.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QShortcut>
#include <QTimer>

#include "platform/afx/afxapp.h"
#include "platform/afx/afxbars.h"
#include "platform/afx/afxmsgbox.h"
#include "platform/afx/afxresource.h"
#include "platform/win/windowdirectory.h"

namespace {

class FrameWindow : public QMainWindow {
 public:
  explicit FrameWindow(CFrameWnd* frame) : frame_(frame) {}

 protected:
  // Accepting the event merely hides the window, as Qt deletes a closed widget only when told to.
  // The frame object therefore outlives the close.
  void closeEvent(QCloseEvent* event) override {
    frame_->OnClose();
    event->accept();
  }

 private:
  CFrameWnd* frame_;
};

}  // namespace

// ---- CView --------------------------------------------------------------------------------------

CView::~CView() = default;

BOOL CView::Create(CFrameWnd* parent, UINT id, CCreateContext* context) {
  m_pFrame = parent;
  m_pDocument = context ? context->m_pCurrentDoc : nullptr;
  CREATESTRUCT cs;
  cs.style = static_cast<LONG>(m_dwDefaultStyle);
  cs.lpCreateParams = context;
  // Runs before the widget exists, so a derived class can still change the style or refuse
  // creation by returning FALSE.
  if (!PreCreateWindow(cs)) return FALSE;
  if (!Attach(CreateControl(cs, parent ? parent->GetMainWindow() : nullptr))) return FALSE;
  m_pWidget->setObjectName(QString::number(id));
  if (OnCreate(&cs) == -1) {
    // The widget was already made by CreateControl, so a refusal from OnCreate has to remove it
    // here.
    delete m_pWidget.data();
    return FALSE;
  }
  return TRUE;
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs) {
  // The framework draws a view's border as a sunken client edge.
  if (cs.style & static_cast<LONG>(WS_BORDER)) {
    cs.style &= ~static_cast<LONG>(WS_BORDER);
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
  }
  return TRUE;
}

int CView::OnCreate(LPCREATESTRUCT) {
  return 0;
}

QWidget* CView::CreateControl(const CREATESTRUCT&, QWidget* parent) {
  return new QWidget(parent);
}

// The view's own map comes first, so a view can take over a command such as ID_FILE_SAVE before
// its document sees it.
BOOL CView::OnCmdMsg(UINT nID, CCmdUI* pCmdUI) {
  if (CWnd::OnCmdMsg(nID, pCmdUI)) return TRUE;
  return m_pDocument != nullptr && m_pDocument->OnCmdMsg(nID, pCmdUI);
}

// ---- CFrameWnd ----------------------------------------------------------------------------------

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() {
  // The top-level entry goes first because its callback calls WindowProc on this object; no
  // message may arrive while the rest is torn down.
  m_pTopLevel.reset();
  m_pViewOwned.reset();
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT&) {
  return TRUE;
}

QMainWindow* CFrameWnd::GetMainWindow() const {
  return static_cast<QMainWindow*>(m_pWidget.data());
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD style, CWnd*, CCreateContext* context) {
  m_strTitle = afx::LoadStringPart(nIDResource, 0);
  CREATESTRUCT cs;
  cs.style = static_cast<LONG>(style);
  cs.lpCreateParams = context;
  if (!PreCreateWindow(cs)) return FALSE;

  auto* window = new FrameWindow(this);
  m_dwStyle = style;
  // Must precede the menu and shortcut building, which reach the window through GetMainWindow and
  // so through m_pWidget.
  Attach(window);
  // The size applies when PreCreateWindow has set both values; otherwise Qt chooses.
  if (cs.cx > 0 && cs.cy > 0) window->resize(cs.cx, cs.cy);
  if (const QImage* icon = afx::FindIcon(nIDResource))
    window->setWindowIcon(QIcon(QPixmap::fromImage(*icon)));
  window->setWindowTitle(QString::fromStdString(m_strTitle));
  BuildMenu(nIDResource);
  BuildAccelerators(nIDResource);
  m_pTopLevel = std::make_unique<wavro::win::TopLevelWindow>(
      m_hWnd, m_strTitle,
      [this](UINT msg, WPARAM wParam, LPARAM lParam) { return WindowProc(msg, wParam, lParam); });

  if (OnCreate(&cs) == -1) {
    m_pTopLevel.reset();
    m_pViewOwned.reset();
    delete m_pWidget.data();
    return FALSE;
  }
  // The timer is a child of the window and goes with it. Every 100 ms it refreshes the toolbar
  // buttons, so they follow the command state without being told of changes.
  m_pIdleTimer = new QTimer(window);
  QObject::connect(m_pIdleTimer, &QTimer::timeout, window, [this] { UpdateControlBars(); });
  m_pIdleTimer->start(100);
  return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  auto* context = static_cast<CCreateContext*>(lpCreateStruct->lpCreateParams);
  // A context without a view class is no error: the frame then simply has no view.
  if (context != nullptr && context->m_pNewViewClass) {
    std::unique_ptr<CView> view = context->m_pNewViewClass();
    if (!view || !view->Create(this, AFX_IDW_PANE_FIRST, context)) return -1;
    GetMainWindow()->setCentralWidget(view->GetWidget());
    m_pActiveView = view.get();
    m_pViewOwned = std::move(view);
  }
  return 0;
}

void CFrameWnd::OnClose() {
  // Gone for other programs and for sends at once; the widget goes with this object.
  m_pTopLevel.reset();
  ReleaseHandle();
  // Closing the application's main window ends the event loop; closing another frame does not.
  if (CDocApp* app = AfxGetDocApp(); app != nullptr && app->m_pMainWnd == this)
    QCoreApplication::exit(0);
}

void CFrameWnd::ActivateFrame(int nCmdShow) {
  if (m_pWidget) m_pWidget->setVisible(nCmdShow != SW_HIDE);
}

void CFrameWnd::SetWindowText(const std::string& text) {
  // The title is kept in two places, the widget and the top-level entry, and both have to change
  // together.
  CWnd::SetWindowText(text);
  if (m_pTopLevel) m_pTopLevel->SetTitle(text);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  CDocument* doc = GetActiveDocument();
  // With document title "a.txt" and frame title "Viewer" the caption is "a.txt - Viewer"; an
  // untitled document leaves just "Viewer".
  if (addToTitle && doc != nullptr && !doc->GetTitle().empty())
    SetWindowText(doc->GetTitle() + " - " + m_strTitle);
  else
    SetWindowText(m_strTitle);
}

CDocument* CFrameWnd::GetActiveDocument() const {
  return m_pActiveView ? m_pActiveView->GetDocument() : nullptr;
}

void CFrameWnd::EnableDocking(DWORD dockStyle) {
  m_dwDockStyle = dockStyle;
}

void CFrameWnd::DockControlBar(CToolBar* bar) {
  if (bar == nullptr || bar->GetToolBar() == nullptr) return;
  // A side counts when both the bar and the frame allow it, so EnableDocking has to come before
  // this call. If several sides remain, the first match below wins; if none does, the bar goes to
  // the top.
  const DWORD side = bar->GetBarStyle() & m_dwDockStyle;
  Qt::ToolBarArea area = Qt::TopToolBarArea;
  if (side & CBRS_ALIGN_TOP)
    area = Qt::TopToolBarArea;
  else if (side & CBRS_ALIGN_BOTTOM)
    area = Qt::BottomToolBarArea;
  else if (side & CBRS_ALIGN_LEFT)
    area = Qt::LeftToolBarArea;
  else if (side & CBRS_ALIGN_RIGHT)
    area = Qt::RightToolBarArea;
  GetMainWindow()->addToolBar(area, bar->GetToolBar());
}

void CFrameWnd::SetMessageText(const std::string& text) {
  if (m_pMessageBar != nullptr) m_pMessageBar->SetPaneText(0, text);
}

void CFrameWnd::SetMessageText(UINT id) {
  // The idle message is shown whole; for other strings just the first part is the status text.
  SetMessageText(id == AFX_IDS_IDLEMESSAGE ? afx::LoadString(id) : afx::LoadStringPart(id, 0));
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, CCmdUI* pCmdUI) {
  if (m_pActiveView != nullptr && m_pActiveView->OnCmdMsg(nID, pCmdUI)) return TRUE;
  switch (nID) {
    case ID_NEXT_PANE:
    case ID_PREV_PANE:
      return TRUE;  // a single pane: nothing to move to
    default:
      break;
  }
  if (CWnd::OnCmdMsg(nID, pCmdUI)) return TRUE;
  CDocApp* app = AfxGetDocApp();
  return app != nullptr && app->OnCmdMsg(nID, pCmdUI);
}

// Sends the command with a CCmdUI, which makes it a query. A command that nobody handles, or whose
// query throws a CException, counts as disabled.
BOOL CFrameWnd::IsCommandEnabled(UINT nID) {
  CCmdUI ui(nID);
  try {
    return OnCmdMsg(nID, &ui) && ui.m_bEnabled;
  } catch (const CException&) {
    return FALSE;
  }
}

void CFrameWnd::RunCommand(UINT nID) {
  // Shortcuts arrive here without passing the menu's enabled state, and that state may be old by
  // the time of a click, so it is asked again.
  if (!IsCommandEnabled(nID)) return;
  afx::CallAndReport([&] { OnCmdMsg(nID, nullptr); });
}

void CFrameWnd::UpdateControlBars() {
  for (CToolBar* bar : m_toolBars) bar->UpdateButtons(*this);
}

void CFrameWnd::BuildMenu(UINT nIDResource) {
  const auto* menu = afx::FindMenu(nIDResource);
  if (menu == nullptr) return;
  QMenuBar* bar = GetMainWindow()->menuBar();
  for (const afx::MenuItem& popup : *menu) {
    QMenu* m = bar->addMenu(QString::fromStdString(popup.text));
    for (const afx::MenuItem& item : popup.popup) {
      // No number and no submenu marks a separator.
      if (item.id == 0 && item.popup.empty()) {
        m->addSeparator();
        continue;
      }
      QAction* action = m->addAction(QString::fromStdString(item.text));
      action->setData(item.id);
      action->setObjectName(QString::number(item.id));
      // Copied because the handler runs long after the loop variable is gone.
      const UINT id = item.id;
      QObject::connect(action, &QAction::triggered, m, [this, id] { RunCommand(id); });
    }
    // Enabled states are worked out at the moment the menu opens, so nothing has to update them
    // when the document or view changes.
    QObject::connect(m, &QMenu::aboutToShow, m, [this, m] {
      for (QAction* a : m->actions())
        if (!a->isSeparator()) a->setEnabled(IsCommandEnabled(a->data().toUInt()));
    });
    QObject::connect(m, &QMenu::hovered, m, [this](QAction* a) {
      if (!a->isSeparator()) SetMessageText(afx::LoadStringPart(a->data().toUInt(), 0));
    });
    // Puts back the idle text that the hover handler replaced.
    QObject::connect(m, &QMenu::aboutToHide, m, [this] { SetMessageText(AFX_IDS_IDLEMESSAGE); });
  }
}

void CFrameWnd::BuildAccelerators(UINT nIDResource) {
  const auto* table = afx::FindAccelerators(nIDResource);
  if (table == nullptr) return;
  for (const afx::Accelerator& accel : *table) {
    // Parented to the main window, the shortcuts work while that window is active and are deleted
    // with it.
    auto* shortcut = new QShortcut(
        QKeySequence::fromString(QString::fromStdString(accel.keys), QKeySequence::PortableText),
        GetMainWindow());
    shortcut->setObjectName(QString::fromStdString(accel.keys));
    const UINT id = accel.id;
    QObject::connect(shortcut, &QShortcut::activated, shortcut, [this, id] { RunCommand(id); });
  }
}

LRESULT CFrameWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_COPYDATA) return CWnd::WindowProc(msg, wParam, lParam);
  // Stays FALSE, the answer for "not processed", unless OnCopyData returns a value.
  BOOL result = FALSE;
  afx::CallAndReport([&] {
    result = OnCopyData(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)),
                        reinterpret_cast<COPYDATASTRUCT*>(lParam));
  });
  return result;
}

// ---- CSingleDocTemplate -------------------------------------------------------------------------

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource,
                                       std::function<std::unique_ptr<CDocument>()> document,
                                       std::function<std::unique_ptr<CFrameWnd>()> frame,
                                       std::function<std::unique_ptr<CView>()> view)
    : m_nIDResource(nIDResource),
      m_newDocument(std::move(document)),
      m_newFrame(std::move(frame)),
      m_newView(std::move(view)) {}

CSingleDocTemplate::~CSingleDocTemplate() {
  CloseAllDocuments();
}

void CSingleDocTemplate::CloseAllDocuments() {
  // The application's pointer is cleared before the frame dies so that it never dangles, but left
  // alone when it names another window.
  if (CDocApp* app = AfxGetDocApp();
      app != nullptr && app->m_pMainWnd == m_pFrame.get() && m_pFrame)
    app->m_pMainWnd = nullptr;
  // Frame before document: the frame owns the view, and the view keeps a plain pointer to the
  // document.
  m_pFrame.reset();
  m_pDocument.reset();
}

BOOL CSingleDocTemplate::GetDocString(std::string& text, DocStringIndex index) const {
  text = afx::LoadStringPart(m_nIDResource, index);
  return !text.empty();
}

CDocument* CSingleDocTemplate::OpenDocumentFile(LPCSTR pathName, BOOL makeVisible) {
  // The first call makes document and frame; later calls reuse both and load the new contents into
  // them.
  const bool created = !m_pFrame;
  if (created) {
    m_pDocument = m_newDocument();
    m_pDocument->m_pDocTemplate = this;
    std::unique_ptr<CFrameWnd> frame = m_newFrame();
    CCreateContext context{m_newView, m_pDocument.get()};
    // Set before LoadFrame, so that the document already knows its frame while the view is being
    // created.
    m_pDocument->m_pFrame = frame.get();
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) {
      m_pDocument.reset();
      return nullptr;
    }
    m_pFrame = std::move(frame);
    if (CDocApp* app = AfxGetDocApp(); app != nullptr && app->m_pMainWnd == nullptr)
      app->m_pMainWnd = m_pFrame.get();
  } else if (!m_pDocument->SaveModified()) {
    return nullptr;
  }

  const auto fail = [&]() -> CDocument* {
    // A frame made for this call is removed again on failure; one that was already open stays.
    if (created) CloseAllDocuments();
    return nullptr;
  };
  if (pathName == nullptr) {
    std::string title;
    if (!GetDocString(title, docName)) title = "Untitled";
    m_pDocument->SetTitle(title);
    if (!m_pDocument->OnNewDocument()) return fail();
  } else {
    if (!m_pDocument->OnOpenDocument(pathName)) return fail();
    // Also clears the mark that this document wrote the file, so the first Save after opening asks
    // for a name.
    m_pDocument->SetPathName(pathName);
  }
  if (created) {
    // Runs once the contents are loaded and before the window shows, so the view's first picture
    // is complete. A reused frame does not get this call.
    if (CView* view = m_pFrame->GetActiveView()) view->OnInitialUpdate();
    if (makeVisible) m_pFrame->ActivateFrame();
  }
  m_pFrame->OnUpdateFrameTitle(TRUE);
  return m_pDocument.get();
}
