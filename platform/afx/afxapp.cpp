#include "platform/afx/afxapp.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include "platform/afx/afxfiledialog.h"
#include "platform/afx/afxkeyboard.h"
#include "platform/afx/afxshownprobe.h"
#include "platform/win/diaglog.h"
#include "platform/win/winbase.h"
#include "platform/win/windowdirectory.h"

namespace {

// Pairs of label and pattern separated by '|', with "||" ending the list.
constexpr const char* kAllFilesFilter = "All Files (*.*)|*.*||";

// End 1 is written by the signal handler and end 0 is read in the Qt loop; -1 means not created
// yet.
int g_termPipe[2] = {-1, -1};
// A signal handler may call very few functions; write() is one of them, Qt's are not. Hence the
// single byte that wakes the notifier.
void OnTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_termPipe[1], &byte, 1);
}

// A request to end the program (log-off, kill) leaves the message loop as Exit does, so the
// program shuts down in order.
void QuitOnTermination() {
  // A second call does nothing. If the pair cannot be made, the signals keep the action they had.
  if (g_termPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_termPipe) != 0)
    return;
  auto* notifier = new QSocketNotifier(g_termPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
    char byte;
    [[maybe_unused]] const ssize_t n = ::read(g_termPipe[0], &byte, 1);
    QCoreApplication::exit(0);
  });
  // The handlers come last, when pipe and notifier exist. A signal that arrives before an event
  // loop runs leaves its byte waiting in the socket.
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace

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
  // The first argument that is not a switch wins: {"-x", "a.wav", "b.wav"} opens a.wav. With none,
  // info keeps its command, FileNew by default.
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
      // OnFileNew has no result, so a main window is taken as the sign of success.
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
  // A null path asks the template for a new, empty document.
  if (m_pDocTemplate) m_pDocTemplate->OpenDocumentFile(nullptr);
}

void CDocApp::OnFileOpen() {
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kAllFilesFilter,
                     m_pMainWnd);
  dialog.m_strTitle = "Open";
  if (dialog.DoModal() == IDOK) OpenDocumentFile(dialog.GetPathName().c_str());
}

// With a pCmdUI the caller just asks about the command: TRUE says it is handled here, and nothing
// is run.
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
  // The zero timer fires once the loop is turning, so input idle is not signalled too early.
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

namespace afx {

void InstallQtTranslations() {
  static QPointer<QTranslator> installed;
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
  }
  constexpr WORD kPrimaryMask = 0x3FF;
  if ((GetSystemDefaultLangID() & kPrimaryMask) != (LANG_ID_JAPANESE & kPrimaryMask)) return;
  auto* translator = new QTranslator(QCoreApplication::instance());
  // Debian's Qt translations; without them Qt's texts stay English.
  if (!translator->load(QStringLiteral("qt_ja"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return;
  }
  QCoreApplication::installTranslator(translator);
  installed = translator;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // Qt is given the program's name alone (its platform and style come from the environment):
  // a file named like one of its switches (-stylesheet=x.qss, -platform, -reverse) is a file.
  // The first "--" only ends the options, of which the programs have none.
  std::vector<std::string> arguments;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    if (!optionsEnded && std::string_view(argv[i]) == "--") {
      optionsEnded = true;
      continue;
    }
    arguments.emplace_back(argv[i]);
  }
  return arguments;
}

}  // namespace afx

int AfxWinMain(CDocApp& app, int argc, char** argv) {
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication qtApp(qtArgc, qtArgv);
  QuitOnTermination();
  afx::InstallShownProbe();
  afx::InstallQtTranslations();
  // A window has no standard error the user sees; the diagnostic log goes where WAVRO_LOG says.
  wavro::diag::LogToEnvironment("WAVRO_LOG");
  app.m_arguments = afx::ProgramArguments(argc, argv);
  const int result = app.InitInstance() ? app.Run() : 0;
  const int exitCode = app.ExitInstance();
  // The windows go while the Qt application still exists.
  if (app.GetDocTemplate() != nullptr) app.GetDocTemplate()->CloseAllDocuments();
  return exitCode != 0 ? exitCode : result;
}

int AfxWinMain(CWinApp& app, int argc, char** argv) {
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication qtApp(qtArgc, qtArgv);
  QuitOnTermination();
  afx::InstallShownProbe();
  afx::InstallQtTranslations();
  afx::InstallKeyboardFilter();
  wavro::diag::LogToEnvironment("WAVRO_LOG");
  app.m_arguments = afx::ProgramArguments(argc, argv);
  const int result = app.InitInstance() ? QApplication::exec() : 0;
  const int exitCode = app.ExitInstance();
  return exitCode != 0 ? exitCode : result;
}
