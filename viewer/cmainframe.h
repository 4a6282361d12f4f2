#pragma once
// The viewer's main window: toolbar, status bar, and the reception of log lines.

#include "platform/afx/afxbars.h"
#include "platform/afx/afxframe.h"

class CMainFrame : public CFrameWnd {
 public:
  CMainFrame() = default;
  ~CMainFrame() override = default;

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
  BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct) override;

  CStatusBar m_wndStatusBar;
  CToolBar m_wndToolBar;
};
