#pragma once
// The framework's modal dialog, built from a dialog template: of the program's resources by
// number, or given in memory (InitModalIndirect, the form a resource library hands out). Each
// control carries its number as its object name and has a window object (see afxctrls.h).
//
// Messages: a button click is WM_COMMAND (id, BN_CLICKED), a user's selection in a combo box
// WM_COMMAND (id, CBN_SELCHANGE), typing in an edit WM_COMMAND (id, EN_CHANGE); Enter is the
// command of the focused push button, else of the default button, else IDOK; Escape is IDCANCEL;
// the close box is WM_SYSCOMMAND SC_CLOSE, whose default sends WM_CLOSE, whose default is the
// command IDCANCEL. IDOK runs OnOK and IDCANCEL OnCancel unless the map says otherwise; no other
// button ends the dialog.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/afx/afxctrls.h"
#include "platform/afx/afxmenu.h"
#include "platform/afx/afxresource.h"
#include "platform/afx/afxtemplate.h"
#include "platform/afx/afxwnd.h"

class QDialog;
class QEventLoop;
class QWidget;

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT nIDTemplate = 0, CWnd* parent = nullptr);
  ~CDialog() override;

  // The value given to EndDialog (IDOK, IDCANCEL, ...); -1 when the dialog could not be made
  // (no template, or a template that does not read).
  virtual INT_PTR DoModal();
  // The next DoModal runs this template (its text form, as LockResource gives it) instead of
  // the numbered one. FALSE for a null or unreadable template.
  BOOL InitModalIndirect(LPCDLGTEMPLATE dialogTemplate, CWnd* parent = nullptr);
  BOOL InitModalIndirect(const afx::DialogTemplate& dialogTemplate, CWnd* parent = nullptr);
  // The framework's: the members into the controls (UpdateData(FALSE)); TRUE lets it set the
  // focus.
  virtual BOOL OnInitDialog();
  // The framework's: controls into members (staying open when a value does not read), then
  // EndDialog(IDOK).
  virtual void OnOK();
  virtual void OnCancel();
  void EndDialog(int result);
  // The dialog's owner as given, or null.
  CWnd* GetParent() const { return m_pParentWnd; }
  // Dialog units to pixels with this dialog's font (valid while it runs).
  void MapDialogRect(LPRECT rect) const;
  // Replaces the items of the menu bar, which the template gave, by menu nIDMenu of the
  // program's resources. FALSE when the dialog has no menu bar or the menu is missing.
  BOOL ReplaceMenuBar(UINT nIDMenu);

  LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // The menu bar above the client area; null removes it. The menu must outlive its use.
  BOOL SetMenu(CMenu* menu) override;
  // The map, then the application (commands such as Help and About go there).
  BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI) override;

  UINT m_nIDHelp;  // the template number
  CWnd* m_pParentWnd;

 protected:
  // Hooks for dialog classes of the framework (the dialog base of the program's dialogs):
  // called with the window made, before WM_INITDIALOG.
  virtual void OnWindowCreated() {}
  QDialog* GetDialogWidget() const;

  DECLARE_MESSAGE_MAP()

 private:
  friend class DialogWindow;
  bool Build(const afx::DialogTemplate& t);
  void Teardown();
  void ApplyMenuBar();
  int MenuBarHeight() const;

  std::optional<afx::DialogTemplate> m_indirect;
  std::unique_ptr<CMenu> m_pTemplateMenu;
  std::vector<std::unique_ptr<CWnd>> m_controls;
  std::unique_ptr<afx::DialogUnits> m_units;
  QEventLoop* m_pLoop = nullptr;  // the running DoModal's loop
  int m_nModalResult = -1;
  bool m_bEnded = false;
  bool m_bRunning = false;
};

namespace afx {
// Shows a window (restored when it is minimised) that may be one whose dialog runs beneath other
// running dialogs, as the parent of a minimised dialog is: those dialogs stay in front of it, in
// the order they opened, and the topmost keeps the keyboard.
void ShowUnderOpenDialogs(QWidget* window);
}  // namespace afx

// ---- data exchange ------------------------------------------------------------------------------

namespace afx {
// Thrown by CDataExchange::Fail and caught by UpdateData.
struct DataExchangeFailure {};
// A decimal integer as the framework reads "%d": blanks around it allowed, nothing else; none
// for anything else or a value outside int.
std::optional<long long> ParseInteger(const std::string& text);
}  // namespace afx

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate)
      : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  // The control with that number, or null when the template lacks it.
  CWnd* PrepareCtrl(int nIDC);
  CWnd* PrepareEditCtrl(int nIDC) { return PrepareCtrl(nIDC); }
  // Puts the focus on the last prepared control and ends the exchange (UpdateData answers FALSE).
  [[noreturn]] void Fail();

  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  int m_idLastControl = 0;
};

// Text of a control and a string member.
void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value);
// Decimal text and an integer member; a text that is not an integer shows the framework's
// message AFX_IDP_PARSE_INT ("整数を入力してください。") and fails, keeping the member.
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
// Check state (0 or 1) of a check box.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// Selected index of a combo box (-1: none).
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
// Binds a member control object to the control (once; later exchanges do nothing).
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& control);
