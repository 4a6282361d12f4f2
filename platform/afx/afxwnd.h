#pragma once
// The framework's windows over Qt Widgets: the window base, the single-document frame with its
// menu, keyboard table and command routing, the document, the view, the single-document template
// and an application class that drives them. Main frames are top-level windows of the window
// directory, so other programs find them by title and send them WM_COPYDATA.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "platform/afx/afxuidefs.h"
#include "platform/afxcore/cfile.h"
#include "platform/afxcore/cwinapp.h"

class QMainWindow;
class QTimer;
class CDocument;
class CView;
class CFrameWnd;
class CStatusBar;
class CToolBar;
class CSingleDocTemplate;
class CDC;  // painting goes through Qt; views get no device context

namespace wavro::win {
class TopLevelWindow;
}

class CWnd {
 public:
  CWnd() = default;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;
  virtual ~CWnd();

  QWidget* GetWidget() const { return m_pWidget; }
  // The handle other programs know the window by; null for child windows.
  virtual HWND GetSafeHwnd() const { return nullptr; }
  virtual void SetWindowText(const std::string& text);
  virtual std::string GetWindowText() const;
  BOOL ShowWindow(int nCmdShow);
  void UpdateWindow();
  CWnd* SetFocus();
  BOOL IsWindowVisible() const;

  // Command routing: TRUE when the target has a handler for nID. With pCmdUI the update handler
  // runs (or the command counts as enabled), without it the command runs.
  virtual BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI);
  // The default answer of WM_COPYDATA.
  virtual BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct);

 protected:
  QPointer<QWidget> m_pWidget;
};

class CArchive {
 public:
  enum Mode { store = 0, load = 1 };
  CArchive(CFile* file, UINT mode) : m_pFile(file), m_nMode(mode) {}
  BOOL IsStoring() const { return (m_nMode & load) == 0; }
  BOOL IsLoading() const { return (m_nMode & load) != 0; }
  CFile* GetFile() const { return m_pFile; }

 private:
  CFile* m_pFile;
  UINT m_nMode;
};

class CDocument {
 public:
  CDocument() = default;
  CDocument(const CDocument&) = delete;
  CDocument& operator=(const CDocument&) = delete;
  virtual ~CDocument() = default;

  virtual BOOL OnNewDocument();
  virtual BOOL OnOpenDocument(LPCSTR pathName);
  virtual BOOL OnSaveDocument(LPCSTR pathName);
  virtual void DeleteContents() {}
  virtual void Serialize(CArchive& ar);
  virtual BOOL SaveModified() { return TRUE; }
  // ID_FILE_SAVE and ID_FILE_SAVE_AS.
  virtual BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI);

  const std::string& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(const std::string& title);
  const std::string& GetPathName() const { return m_strPathName; }
  // Also names the document after the file.
  virtual void SetPathName(LPCSTR pathName, BOOL addToMRU = TRUE);
  BOOL IsModified() const { return m_bModified; }
  void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }
  CSingleDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
  CFrameWnd* GetFrame() const { return m_pFrame; }

  // Save under pathName, or ask for a name when it is null.
  virtual BOOL DoSave(LPCSTR pathName, BOOL replace = TRUE);
  // Under the document's path when this document wrote that file, else through DoSave(nullptr).
  BOOL DoFileSave();

 private:
  friend class CSingleDocTemplate;
  std::string m_strTitle;
  std::string m_strPathName;
  BOOL m_bPathSaved = FALSE;  // the file at m_strPathName was written by this document
  BOOL m_bModified = FALSE;
  CSingleDocTemplate* m_pDocTemplate = nullptr;
  CFrameWnd* m_pFrame = nullptr;
};

struct CCreateContext {
  std::function<std::unique_ptr<CView>()> m_pNewViewClass;
  CDocument* m_pCurrentDoc = nullptr;
};

class CView : public CWnd {
 public:
  CView() = default;
  ~CView() override;

  CDocument* GetDocument() const { return m_pDocument; }
  CFrameWnd* GetParentFrame() const { return m_pFrame; }

  // Makes the view's window inside parent (PreCreateWindow, the control, OnCreate).
  virtual BOOL Create(CFrameWnd* parent, UINT id, CCreateContext* context);
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
  virtual int OnCreate(LPCREATESTRUCT lpCreateStruct);
  virtual void OnInitialUpdate() {}
  virtual void OnDraw(CDC* pDC) = 0;
  BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI) override;

 protected:
  // The widget that is the view's window; a plain widget unless a view class makes a control.
  virtual QWidget* CreateControl(const CREATESTRUCT& cs, QWidget* parent);

  DWORD m_dwDefaultStyle = WS_CHILD | WS_VISIBLE | WS_BORDER;

 private:
  CDocument* m_pDocument = nullptr;
  CFrameWnd* m_pFrame = nullptr;
};

class CFrameWnd : public CWnd {
 public:
  CFrameWnd();
  ~CFrameWnd() override;

  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
  // Creates the window from resource nIDResource (menu, keyboard table, icon, title string).
  virtual BOOL LoadFrame(UINT nIDResource, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd* parent = nullptr, CCreateContext* context = nullptr);
  // The framework's creation step: makes the view named by the creation context.
  virtual int OnCreate(LPCREATESTRUCT lpCreateStruct);
  virtual void OnClose();
  virtual void OnUpdateFrameTitle(BOOL addToTitle);
  virtual void ActivateFrame(int nCmdShow = -1);

  HWND GetSafeHwnd() const override;
  void SetWindowText(const std::string& text) override;
  QMainWindow* GetMainWindow() const;
  CView* GetActiveView() const { return m_pActiveView; }
  void SetActiveView(CView* view) { m_pActiveView = view; }
  CDocument* GetActiveDocument() const;

  void EnableDocking(DWORD dockStyle);
  void DockControlBar(CToolBar* bar);
  // The status bar's message pane; the idle text when id is AFX_IDS_IDLEMESSAGE.
  void SetMessageText(const std::string& text);
  void SetMessageText(UINT id);
  CStatusBar* GetMessageBar() const { return m_pMessageBar; }

  // View, document, the frame itself, then the application.
  BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI) override;
  // What a menu, a key or a toolbar button does: nothing when the command has no handler or is
  // disabled; a framework exception ends it with the framework's error box.
  void RunCommand(UINT nID);
  BOOL IsCommandEnabled(UINT nID);
  // Refreshes the enabled state of toolbar buttons (the framework does it when idle).
  void UpdateControlBars();

  std::string m_strTitle;  // the application's part of the title

 private:
  friend class CStatusBar;
  friend class CToolBar;
  void BuildMenu(UINT nIDResource);
  void BuildAccelerators(UINT nIDResource);
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

  std::unique_ptr<wavro::win::TopLevelWindow> m_pTopLevel;
  std::unique_ptr<CView> m_pViewOwned;
  CView* m_pActiveView = nullptr;
  CStatusBar* m_pMessageBar = nullptr;
  std::vector<CToolBar*> m_toolBars;
  QTimer* m_pIdleTimer = nullptr;
  DWORD m_dwDockStyle = 0;
};

class CSingleDocTemplate {
 public:
  enum DocStringIndex {
    windowTitle,
    docName,
    fileNewName,
    filterName,
    filterExt,
    regFileTypeId,
    regFileTypeName
  };

  CSingleDocTemplate(UINT nIDResource, std::function<std::unique_ptr<CDocument>()> document,
                     std::function<std::unique_ptr<CFrameWnd>()> frame,
                     std::function<std::unique_ptr<CView>()> view);
  template <class Doc, class Frame, class View>
  static std::unique_ptr<CSingleDocTemplate> Create(UINT nIDResource) {
    return std::make_unique<CSingleDocTemplate>(
        nIDResource, [] { return std::make_unique<Doc>(); },
        [] { return std::make_unique<Frame>(); }, [] { return std::make_unique<View>(); });
  }
  virtual ~CSingleDocTemplate();

  // Null path: a new document named "Untitled". Creates the document and its frame on first use.
  virtual CDocument* OpenDocumentFile(LPCSTR pathName, BOOL makeVisible = TRUE);
  BOOL GetDocString(std::string& text, DocStringIndex index) const;
  CDocument* GetDocument() const { return m_pDocument.get(); }
  CFrameWnd* GetFrame() const { return m_pFrame.get(); }
  void CloseAllDocuments();

  const UINT m_nIDResource;

 private:
  std::function<std::unique_ptr<CDocument>()> m_newDocument;
  std::function<std::unique_ptr<CFrameWnd>()> m_newFrame;
  std::function<std::unique_ptr<CView>()> m_newView;
  std::unique_ptr<CDocument> m_pDocument;
  std::unique_ptr<CFrameWnd> m_pFrame;
};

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
  virtual BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI);
  // Runs the message loop until the main window closes; the program is ready for input then.
  virtual int Run();

  CWnd* m_pMainWnd = nullptr;
  std::vector<std::string> m_arguments;  // the command line without the program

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
int AfxWinMain(CDocApp& app, int argc, char** argv);
