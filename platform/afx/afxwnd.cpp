#include "platform/afx/afxwnd.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QShortcut>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/afx/afxbars.h"
#include "platform/afx/afxfiledialog.h"
#include "platform/afx/afxmsgbox.h"
#include "platform/afx/afxresource.h"
#include "platform/afx/afxshownprobe.h"
#include "platform/win/windowdirectory.h"

namespace {

constexpr const char* kAllFilesFilter = "All Files (*.*)|*.*||";

class FrameWindow : public QMainWindow {
 public:
  explicit FrameWindow(CFrameWnd* frame) : frame_(frame) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    frame_->OnClose();
    event->accept();
  }

 private:
  CFrameWnd* frame_;
};

int g_termPipe[2] = {-1, -1};

void OnTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_termPipe[1], &byte, 1);
}

// A request to end the program (log-off, kill) leaves the message loop as Exit does, so the
// program shuts down in order.
void QuitOnTermination() {
  if (g_termPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_termPipe) != 0)
    return;
  auto* notifier = new QSocketNotifier(g_termPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
    char byte;
    [[maybe_unused]] const ssize_t n = ::read(g_termPipe[0], &byte, 1);
    QCoreApplication::exit(0);
  });
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// ---- CWnd ---------------------------------------------------------------------------------------

CWnd::~CWnd() {
  delete m_pWidget.data();
}

void CWnd::SetWindowText(const std::string& text) {
  if (m_pWidget) m_pWidget->setWindowTitle(QString::fromStdString(text));
}

std::string CWnd::GetWindowText() const {
  return m_pWidget ? m_pWidget->windowTitle().toStdString() : std::string();
}

BOOL CWnd::ShowWindow(int nCmdShow) {
  if (!m_pWidget) return FALSE;
  const BOOL wasVisible = m_pWidget->isVisible();
  m_pWidget->setVisible(nCmdShow != SW_HIDE);
  return wasVisible;
}

void CWnd::UpdateWindow() {
  if (m_pWidget && m_pWidget->isVisible()) m_pWidget->repaint();
}

CWnd* CWnd::SetFocus() {
  if (m_pWidget) m_pWidget->setFocus(Qt::OtherFocusReason);
  return nullptr;
}

BOOL CWnd::IsWindowVisible() const {
  return m_pWidget && m_pWidget->isVisible();
}

BOOL CWnd::OnCmdMsg(UINT, CCmdUI*) {
  return FALSE;
}

BOOL CWnd::OnCopyData(CWnd*, COPYDATASTRUCT*) {
  return FALSE;
}

// ---- CDocument ----------------------------------------------------------------------------------

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.clear();
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCSTR pathName) {
  CFile file;
  CFileException error;
  if (pathName == nullptr ||
      !file.Open(pathName, CFile::modeRead | CFile::shareDenyWrite, &error)) {
    AfxMessageBox("Failed to open document.", MB_ICONEXCLAMATION);
    return FALSE;
  }
  DeleteContents();
  try {
    CArchive ar(&file, CArchive::load);
    Serialize(ar);
    file.Close();
  } catch (const CException&) {
    AfxMessageBox("Failed to open document.", MB_ICONEXCLAMATION);
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCSTR pathName) {
  CFile file;
  CFileException error;
  if (pathName == nullptr ||
      !file.Open(pathName, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive,
                 &error)) {
    AfxMessageBox("Failed to save document.", MB_ICONEXCLAMATION);
    return FALSE;
  }
  try {
    CArchive ar(&file, CArchive::store);
    Serialize(ar);
    file.Close();
  } catch (const CException&) {
    AfxMessageBox("Failed to save document.", MB_ICONEXCLAMATION);
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CDocument::Serialize(CArchive&) {}

BOOL CDocument::OnCmdMsg(UINT nID, CCmdUI* pCmdUI) {
  switch (nID) {
    case ID_FILE_SAVE:
      if (pCmdUI == nullptr) DoFileSave();
      return TRUE;
    case ID_FILE_SAVE_AS:
      if (pCmdUI == nullptr) DoSave(nullptr);
      return TRUE;
    default:
      return FALSE;
  }
}

void CDocument::SetTitle(const std::string& title) {
  m_strTitle = title;
  if (m_pFrame != nullptr) m_pFrame->OnUpdateFrameTitle(TRUE);
}

void CDocument::SetPathName(LPCSTR pathName, BOOL) {
  m_strPathName = pathName ? pathName : "";
  m_bPathSaved = FALSE;
  SetTitle(FileNameOf(m_strPathName));
}

BOOL CDocument::DoSave(LPCSTR pathName, BOOL replace) {
  std::string name = pathName ? pathName : "";
  if (name.empty()) {
    CFileDialog dialog(FALSE, nullptr, m_strTitle.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       kAllFilesFilter, m_pFrame);
    dialog.m_strTitle = "Save As";
    if (dialog.DoModal() != IDOK) return FALSE;
    name = dialog.GetPathName();
  }
  if (!OnSaveDocument(name.c_str())) return FALSE;
  if (replace) {
    SetPathName(name.c_str());
    m_bPathSaved = TRUE;
  }
  return TRUE;
}

BOOL CDocument::DoFileSave() {
  // A file that was only opened is never replaced without the Save As dialog's question: a
  // document that stores nothing would leave it empty.
  return DoSave(m_strPathName.empty() || !m_bPathSaved ? nullptr : m_strPathName.c_str());
}

// ---- CView --------------------------------------------------------------------------------------

CView::~CView() = default;

BOOL CView::Create(CFrameWnd* parent, UINT id, CCreateContext* context) {
  m_pFrame = parent;
  m_pDocument = context ? context->m_pCurrentDoc : nullptr;
  CREATESTRUCT cs;
  cs.style = static_cast<LONG>(m_dwDefaultStyle);
  cs.lpCreateParams = context;
  if (!PreCreateWindow(cs)) return FALSE;
  m_pWidget = CreateControl(cs, parent ? parent->GetMainWindow() : nullptr);
  if (!m_pWidget) return FALSE;
  m_pWidget->setObjectName(QString::number(id));
  if (OnCreate(&cs) == -1) {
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

BOOL CView::OnCmdMsg(UINT nID, CCmdUI* pCmdUI) {
  if (CWnd::OnCmdMsg(nID, pCmdUI)) return TRUE;
  return m_pDocument != nullptr && m_pDocument->OnCmdMsg(nID, pCmdUI);
}

// ---- CFrameWnd ----------------------------------------------------------------------------------

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() {
  m_pTopLevel.reset();
  m_pViewOwned.reset();
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT&) {
  return TRUE;
}

QMainWindow* CFrameWnd::GetMainWindow() const {
  return static_cast<QMainWindow*>(m_pWidget.data());
}

HWND CFrameWnd::GetSafeHwnd() const {
  return m_pTopLevel ? m_pTopLevel->Handle() : nullptr;
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD style, CWnd*, CCreateContext* context) {
  m_strTitle = afx::LoadStringPart(nIDResource, 0);
  CREATESTRUCT cs;
  cs.style = static_cast<LONG>(style);
  cs.lpCreateParams = context;
  if (!PreCreateWindow(cs)) return FALSE;

  auto* window = new FrameWindow(this);
  m_pWidget = window;
  if (cs.cx > 0 && cs.cy > 0) window->resize(cs.cx, cs.cy);
  if (const QImage* icon = afx::FindIcon(nIDResource))
    window->setWindowIcon(QIcon(QPixmap::fromImage(*icon)));
  window->setWindowTitle(QString::fromStdString(m_strTitle));
  BuildMenu(nIDResource);
  BuildAccelerators(nIDResource);
  m_pTopLevel = std::make_unique<wavro::win::TopLevelWindow>(
      m_strTitle,
      [this](UINT msg, WPARAM wParam, LPARAM lParam) { return WindowProc(msg, wParam, lParam); });

  if (OnCreate(&cs) == -1) {
    m_pTopLevel.reset();
    m_pViewOwned.reset();
    delete m_pWidget.data();
    return FALSE;
  }
  m_pIdleTimer = new QTimer(window);
  QObject::connect(m_pIdleTimer, &QTimer::timeout, window, [this] { UpdateControlBars(); });
  m_pIdleTimer->start(100);
  return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  auto* context = static_cast<CCreateContext*>(lpCreateStruct->lpCreateParams);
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
  m_pTopLevel.reset();  // gone for other programs at once
  if (CDocApp* app = AfxGetDocApp(); app != nullptr && app->m_pMainWnd == this)
    QCoreApplication::exit(0);
}

void CFrameWnd::ActivateFrame(int nCmdShow) {
  if (m_pWidget) m_pWidget->setVisible(nCmdShow != SW_HIDE);
}

void CFrameWnd::SetWindowText(const std::string& text) {
  CWnd::SetWindowText(text);
  if (m_pTopLevel) m_pTopLevel->SetTitle(text);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  CDocument* doc = GetActiveDocument();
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

BOOL CFrameWnd::IsCommandEnabled(UINT nID) {
  CCmdUI ui(nID);
  try {
    return OnCmdMsg(nID, &ui) && ui.m_bEnabled;
  } catch (const CException&) {
    return FALSE;
  }
}

void CFrameWnd::RunCommand(UINT nID) {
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
      if (item.id == 0 && item.popup.empty()) {
        m->addSeparator();
        continue;
      }
      QAction* action = m->addAction(QString::fromStdString(item.text));
      action->setData(item.id);
      action->setObjectName(QString::number(item.id));
      const UINT id = item.id;
      QObject::connect(action, &QAction::triggered, m, [this, id] { RunCommand(id); });
    }
    QObject::connect(m, &QMenu::aboutToShow, m, [this, m] {
      for (QAction* a : m->actions())
        if (!a->isSeparator()) a->setEnabled(IsCommandEnabled(a->data().toUInt()));
    });
    QObject::connect(m, &QMenu::hovered, m, [this](QAction* a) {
      if (!a->isSeparator()) SetMessageText(afx::LoadStringPart(a->data().toUInt(), 0));
    });
    QObject::connect(m, &QMenu::aboutToHide, m, [this] { SetMessageText(AFX_IDS_IDLEMESSAGE); });
  }
}

void CFrameWnd::BuildAccelerators(UINT nIDResource) {
  const auto* table = afx::FindAccelerators(nIDResource);
  if (table == nullptr) return;
  for (const afx::Accelerator& accel : *table) {
    auto* shortcut = new QShortcut(
        QKeySequence::fromString(QString::fromStdString(accel.keys), QKeySequence::PortableText),
        GetMainWindow());
    shortcut->setObjectName(QString::fromStdString(accel.keys));
    const UINT id = accel.id;
    QObject::connect(shortcut, &QShortcut::activated, shortcut, [this, id] { RunCommand(id); });
  }
}

LRESULT CFrameWnd::WindowProc(UINT msg, WPARAM, LPARAM lParam) {
  if (msg != WM_COPYDATA) return 0;
  BOOL result = FALSE;
  afx::CallAndReport(
      [&] { result = OnCopyData(nullptr, reinterpret_cast<COPYDATASTRUCT*>(lParam)); });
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
  if (CDocApp* app = AfxGetDocApp();
      app != nullptr && app->m_pMainWnd == m_pFrame.get() && m_pFrame)
    app->m_pMainWnd = nullptr;
  m_pFrame.reset();
  m_pDocument.reset();
}

BOOL CSingleDocTemplate::GetDocString(std::string& text, DocStringIndex index) const {
  text = afx::LoadStringPart(m_nIDResource, index);
  return !text.empty();
}

CDocument* CSingleDocTemplate::OpenDocumentFile(LPCSTR pathName, BOOL makeVisible) {
  const bool created = !m_pFrame;
  if (created) {
    m_pDocument = m_newDocument();
    m_pDocument->m_pDocTemplate = this;
    std::unique_ptr<CFrameWnd> frame = m_newFrame();
    CCreateContext context{m_newView, m_pDocument.get()};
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
    m_pDocument->SetPathName(pathName);
  }
  if (created) {
    if (CView* view = m_pFrame->GetActiveView()) view->OnInitialUpdate();
    if (makeVisible) m_pFrame->ActivateFrame();
  }
  m_pFrame->OnUpdateFrameTitle(TRUE);
  return m_pDocument.get();
}

// ---- CDocApp ------------------------------------------------------------------------------------

CDocApp::~CDocApp() {
  if (m_pDocTemplate) m_pDocTemplate->CloseAllDocuments();
}

CDocApp* AfxGetDocApp() {
  return dynamic_cast<CDocApp*>(AfxGetApp());
}

void CDocApp::AddDocTemplate(std::unique_ptr<CSingleDocTemplate> docTemplate) {
  m_pDocTemplate = std::move(docTemplate);
}

void CDocApp::LoadStdProfileSettings(UINT) {}

void CDocApp::ParseCommandLine(CCommandLineInfo& info) {
  for (const std::string& arg : m_arguments) {
    if (arg.empty() || arg[0] == '-') continue;  // switches are not used here
    info.m_nShellCommand = CCommandLineInfo::FileOpen;
    info.m_strFileName = arg;
    return;
  }
}

BOOL CDocApp::ProcessShellCommand(CCommandLineInfo& info) {
  switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
      OnFileNew();
      return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
      return OpenDocumentFile(info.m_strFileName.c_str()) != nullptr;
    default:
      return TRUE;
  }
}

CDocument* CDocApp::OpenDocumentFile(LPCSTR pathName) {
  return m_pDocTemplate ? m_pDocTemplate->OpenDocumentFile(pathName) : nullptr;
}

void CDocApp::OnFileNew() {
  if (m_pDocTemplate) m_pDocTemplate->OpenDocumentFile(nullptr);
}

void CDocApp::OnFileOpen() {
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kAllFilesFilter,
                     m_pMainWnd);
  dialog.m_strTitle = "Open";
  if (dialog.DoModal() == IDOK) OpenDocumentFile(dialog.GetPathName().c_str());
}

BOOL CDocApp::OnCmdMsg(UINT nID, CCmdUI* pCmdUI) {
  switch (nID) {
    case ID_FILE_NEW:
      if (pCmdUI == nullptr) OnFileNew();
      return TRUE;
    case ID_FILE_OPEN:
      if (pCmdUI == nullptr) OnFileOpen();
      return TRUE;
    case ID_APP_EXIT:
      if (pCmdUI == nullptr && m_pMainWnd != nullptr && m_pMainWnd->GetWidget())
        m_pMainWnd->GetWidget()->close();
      return TRUE;
    default:
      return FALSE;
  }
}

int CDocApp::Run() {
  QTimer::singleShot(0, [] { wavro::win::SignalInputIdle(); });
  return QApplication::exec();
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  return init != nullptr && init->dwSize == sizeof(INITCOMMONCONTROLSEX);
}

// Nothing to initialise here: no component of the programs needs OLE.
BOOL AfxOleInit() {
  return TRUE;
}

void AfxEnableControlContainer() {}

int AfxWinMain(CDocApp& app, int argc, char** argv) {
  QApplication qtApp(argc, argv);
  QuitOnTermination();
  afx::InstallShownProbe();
  for (int i = 1; i < argc; ++i) app.m_arguments.emplace_back(argv[i]);
  const int result = app.InitInstance() ? app.Run() : 0;
  const int exitCode = app.ExitInstance();
  // The windows go while the Qt application still exists.
  if (app.GetDocTemplate() != nullptr) app.GetDocTemplate()->CloseAllDocuments();
  return exitCode != 0 ? exitCode : result;
}
