#pragma once
// The framework's application with document templates, a main window and a message loop, and the
// program's main.

#include <memory>
#include <string>
#include <vector>

#include "platform/afx/afxframe.h"
#include "platform/afxcore/cwinapp.h"

class CCommandLineInfo {
 public:
  enum { FileNew, FileOpen, FileNothing };
  virtual ~CCommandLineInfo() = default;
  int m_nShellCommand = FileNew;
  std::string m_strFileName;
};

// An application with document templates, a main window and a message loop.
class CDocApp : public CWinApp {
 public:
  explicit CDocApp(LPCSTR appName = nullptr) : CWinApp(appName) {}
  ~CDocApp() override;

  void AddDocTemplate(std::unique_ptr<CSingleDocTemplate> docTemplate);
  CSingleDocTemplate* GetDocTemplate() const { return m_pDocTemplate.get(); }
  // No recent-file list is kept here; the call stands for the framework's loading.
  void LoadStdProfileSettings(UINT maxMRU = 4);
  void ParseCommandLine(CCommandLineInfo& info);
  BOOL ProcessShellCommand(CCommandLineInfo& info);
  virtual CDocument* OpenDocumentFile(LPCSTR pathName);
  virtual void OnFileNew();
  virtual void OnFileOpen();
  // ID_FILE_NEW, ID_FILE_OPEN and ID_APP_EXIT.
  BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI) override;
  // Runs the message loop until the main window closes; the program is ready for input then.
  virtual int Run();

 private:
  std::unique_ptr<CSingleDocTemplate> m_pDocTemplate;
};

// The current application when it is a CDocApp, else null.
CDocApp* AfxGetDocApp();

struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};
inline constexpr DWORD ICC_WIN95_CLASSES = 0x000000FF;
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);
BOOL AfxOleInit();
void AfxEnableControlContainer();

// The program's main: a Qt application, InitInstance, the message loop, ExitInstance.
namespace afx {
// The program's arguments as the application sees them: everything after the program's name,
// without the first "--", which ends the options.
std::vector<std::string> ProgramArguments(int argc, char** argv);
// Qt's own texts (its file and folder dialogs, message-box buttons) in the language the programs
// speak: Japanese on a Japanese system, Qt's English elsewhere. Each call replaces what an earlier
// one installed.
void InstallQtTranslations();
}  // namespace afx

int AfxWinMain(CDocApp& app, int argc, char** argv);
// The main of a dialog-based program: a Qt application, the keyboard filter (see afxkeyboard.h),
// InitInstance (which runs the main dialog and answers FALSE, so no loop follows), ExitInstance.
int AfxWinMain(CWinApp& app, int argc, char** argv);
