#pragma once
// The frame's control bars: a toolbar of command buttons and a status bar with the message pane.

#include <string>
#include <vector>

#include "platform/afx/afxframe.h"

class QToolBar;
class QStatusBar;
class QLabel;

class CToolBar : public CWnd {
 public:
  CToolBar() = default;
  ~CToolBar() override;

  // The toolbar of parent, a frame; ctrlStyle TBSTYLE_FLAT, style the CBRS_ bits.
  BOOL CreateEx(CFrameWnd* parent, DWORD ctrlStyle = TBSTYLE_FLAT,
                DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, UINT id = AFX_IDW_TOOLBAR);
  // Buttons, images, tooltips and fly-by texts from toolbar resource id and the string table.
  BOOL LoadToolBar(UINT id);
  void EnableDocking(DWORD dockStyle);
  DWORD GetBarStyle() const { return m_dwStyle; }
  int GetCount() const { return static_cast<int>(m_buttons.size()); }
  UINT GetItemID(int index) const;
  QToolBar* GetToolBar() const;
  void UpdateButtons(CFrameWnd& frame);

 private:
  CFrameWnd* m_pFrame = nullptr;
  DWORD m_dwStyle = 0;
  DWORD m_dwCtrlStyle = 0;
  std::vector<UINT> m_buttons;
};

class CStatusBar : public CWnd {
 public:
  CStatusBar() = default;
  ~CStatusBar() override;

  BOOL Create(CFrameWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
              UINT id = AFX_IDW_STATUS_BAR);
  // One pane per number; ID_SEPARATOR is the message pane, which starts with the idle text.
  BOOL SetIndicators(const UINT* ids, int count);
  int GetCount() const { return static_cast<int>(m_panes.size()); }
  BOOL SetPaneText(int index, const std::string& text);
  std::string GetPaneText(int index) const;

 private:
  CFrameWnd* m_pFrame = nullptr;
  std::vector<QLabel*> m_panes;
};
