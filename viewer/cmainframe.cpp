/*
 * Builds the main window with a docked toolbar and a status bar, and turns a WM_COPYDATA message
 * into a row of time received and text at the top of the active list view.
 */
#include "viewer/cmainframe.h"

#include <cstring>
#include <ctime>
#include <string>

#include "viewer/clistviewex.h"
#include "viewer/resource.h"

namespace {
const UINT kIndicators[] = {ID_SEPARATOR};
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
  if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
  cs.cx = 600;
  cs.cy = 400;
  return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CFrameWnd::OnCreate(lpCreateStruct) == -1) return -1;
  if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT,
                             WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS |
                                 CBRS_FLYBY | CBRS_SIZE_DYNAMIC) ||
      !m_wndToolBar.LoadToolBar(IDR_MAINFRAME))
    return -1;
  if (!m_wndStatusBar.Create(this) ||
      !m_wndStatusBar.SetIndicators(kIndicators, sizeof kIndicators / sizeof(UINT)))
    return -1;
  m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
  // The frame has to allow docking too before the bar can be docked to it.
  EnableDocking(CBRS_ALIGN_ANY);
  DockControlBar(&m_wndToolBar);
  return 0;
}

BOOL CMainFrame::OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct) {
  auto* view = dynamic_cast<CListViewEx*>(GetActiveView());
  std::string text;
  if (pCopyDataStruct != nullptr && pCopyDataStruct->lpData != nullptr) {
    // Up to the first NUL, never past cbData.
    const auto* bytes = static_cast<const char*>(pCopyDataStruct->lpData);
    // With cbData 5 and the bytes "ab\0cd" the text is "ab"; a sender need not include a NUL.
    text.assign(bytes, ::strnlen(bytes, pCopyDataStruct->cbData));
  }
  char stamp[16] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // If the conversion fails, stamp stays empty and the row is still added.
  if (::localtime_r(&now, &local) != nullptr)
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
  CStringArrayData row;
  row.Add(stamp);
  row.Add(text);
  // Without a CListViewEx as the active view the line is dropped.
  if (view != nullptr) view->AddRow(row, 0);
  return CFrameWnd::OnCopyData(pWnd, pCopyDataStruct);
}
