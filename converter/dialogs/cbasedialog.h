#pragma once
// The base of every converter dialog: the customised system menu and its popup, dragging by the
// background, tooltips that repeat each control's text, dropped files one path at a time, a Close
// that the dialog can block, a parent window that hides and shows with it, the application icon
// and the Japanese text of the standard Cancel button. Enter and Escape do nothing here.

#include <memory>
#include <string>

#include "platform/afx/afxdialog.h"
#include "platform/afx/afxmenu.h"

inline constexpr UINT ID_APP_ABOUT_COMMAND = 57664;
inline constexpr UINT ID_HELP_COMMAND = 57670;
inline constexpr UINT IDR_APPICON = 128;

class CBaseDialog : public CDialog {
 public:
  CBaseDialog(UINT nIDTemplate, CWnd* pParent, BOOL bSysMenu);
  ~CBaseDialog() override;

  // Called once per dropped file, in the order the desktop lists them, with its full path.
  virtual void OnDropFile(const std::string& path);
  // Replaces the menu bar by menu nMenu of the program's resources.
  virtual void SetMenuResource(UINT nMenu);
  // Sets the text of control nID when the dialog has it.
  virtual void SetItemText(int nID, const std::string& text);
  // The size step: the parent window hides while this dialog is minimised.
  virtual void OnSizeChanged(UINT nType, int cx, int cy);
  // The themed dialog background where a theme library offers it.
  virtual void ApplyDialogTheme();

  BOOL OnInitDialog() override;
  // Enter, Escape and buttons 1 and 2 without handlers of their own leave the dialog open.
  void OnOK() override;
  void OnCancel() override;

  void OnSysCommand(UINT nID, LPARAM lParam);
  void OnClose();
  void OnSize(UINT nType, int cx, int cy);
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnContextMenu(CWnd* pWnd, CPoint point);
  void OnDropFiles(HDROP hDropInfo);
  BOOL OnToolTipNotify(UINT id, NMHDR* pNMHDR, LRESULT* pResult);

  // While clear, the system's Close command is ignored.
  BOOL m_bCloseAllowed = TRUE;
  // Its visibility follows this dialog's (the size step).
  CWnd* m_pParentWindow;
  // Customise the system menu and show it on a right click.
  BOOL m_bSysMenu;
  UINT m_nTemplateID;
  // The last tooltip text handed out; valid until the next request.
  std::string m_strToolTip;

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  LRESULT Default(UINT msg, WPARAM wParam, LPARAM lParam) {
    return CDialog::DefWindowProc(msg, wParam, lParam);
  }
  std::unique_ptr<CMenu> m_pMenuResource;  // the menu set by SetMenuResource
};
