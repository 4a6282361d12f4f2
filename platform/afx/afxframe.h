#pragma once
// The single-document frame with its menu, keyboard table and command routing, the view and the
// single-document template. A main frame is a top-level window of the window directory under its
// own handle, so other programs find it by title and send it WM_COPYDATA.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/afx/afxdoc.h"
#include "platform/afx/afxwnd.h"

class QMainWindow;
class QTimer;
class CStatusBar;
class CToolBar;
class CDC;  // painting goes through Qt; views get no device context
class CView;
class CFrameWnd;

namespace wavro::win {
class TopLevelWindow;
}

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

  // WM_COPYDATA from other programs is reported as a command's failure is.
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  std::string m_strTitle;  // the application's part of the title

 private:
  friend class CStatusBar;
  friend class CToolBar;
  void BuildMenu(UINT nIDResource);
  void BuildAccelerators(UINT nIDResource);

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
