/*
 * Turns window messages into behaviour shared by the dialogs. OnInitDialog sets up what the later
 * handlers rely on: the system menu for OnSysCommand and OnContextMenu, file dropping for
 * OnDropFiles and tooltips for OnToolTipNotify. Close passes from OnSysCommand to OnClose, which
 * runs the size step once more before it ends the dialog. Derived dialogs change single steps
 * through the virtual methods.
 */
#include "converter/dialogs/cbasedialog.h"

#include <vector>

#include "common/localtext.h"
#include "platform/win/winbase.h"

// clang-format off
BEGIN_MESSAGE_MAP(CBaseDialog, CDialog)
  ON_WM_SYSCOMMAND()
  ON_WM_CLOSE()
  ON_WM_SIZE()
  ON_WM_MOUSEMOVE()
  ON_WM_CONTEXTMENU()
  ON_WM_DROPFILES()
  ON_NOTIFY_EX(TTN_NEEDTEXT, 0, &CBaseDialog::OnToolTipNotify)
END_MESSAGE_MAP()
// clang-format on

CBaseDialog::CBaseDialog(UINT nIDTemplate, CWnd* pParent, BOOL bSysMenu)
    : CDialog(nIDTemplate, pParent),
      m_pParentWindow(pParent),
      m_bSysMenu(bSysMenu),
      m_nTemplateID(nIDTemplate) {}

CBaseDialog::~CBaseDialog() = default;

void CBaseDialog::OnDropFile(const std::string&) {}

// CDialog's own version would end the dialog; this one and OnCancel replace it with nothing.
void CBaseDialog::OnOK() {}

void CBaseDialog::OnCancel() {}

BOOL CBaseDialog::OnInitDialog() {
  CDialog::OnInitDialog();

  CMenu* sysMenu = GetSystemMenu(FALSE);
  // Positions shift with each deletion. From Restore, Move, Size, Minimize, Maximize, separator,
  // Close, position 0 takes Restore, 1 takes Size, and 2 twice takes Maximize and then the
  // separator.
  if (m_bSysMenu && sysMenu != nullptr) {
    // On the standard menu this leaves Move, Minimize and Close.
    for (UINT pos : {0u, 1u, 2u, 2u}) sysMenu->DeleteMenu(pos, MF_BYPOSITION);
    // Each entry goes in at position 0 and pushes the others down, so they are added in reverse:
    // the menu then reads Help, About, separator, Move.
    sysMenu->InsertMenu(0, MF_BYPOSITION | MF_SEPARATOR);
    sysMenu->InsertMenu(0, MF_BYPOSITION | MF_STRING, ID_APP_ABOUT_COMMAND,
                        (LocalText("バージョン情報", "About") + "...\tF10").c_str());
    sysMenu->InsertMenu(0, MF_BYPOSITION | MF_STRING, ID_HELP_COMMAND,
                        (LocalText("ﾍﾙﾌﾟ", "Help") + "\tF1").c_str());
  }

  SendMessage(
      WM_SETICON, ICON_BIG,
      reinterpret_cast<LPARAM>(LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_APPICON))));
  SendMessage(
      WM_SETICON, ICON_SMALL,
      reinterpret_cast<LPARAM>(LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_APPICON))));
  DragAcceptFiles(TRUE);
  EnableToolTips(TRUE);
  if (IsJapanese())
    if (CWnd* cancel = GetDlgItem(static_cast<int>(IDCANCEL))) cancel->SetWindowText("キャンセル");
  ApplyDialogTheme();
  return TRUE;
}

void CBaseDialog::OnSysCommand(UINT nID, LPARAM lParam) {
  // All 16 bits are kept here: the mask 0xFFF0 used for SC_CLOSE would turn 57670 into 57664, and
  // Help would open About.
  const UINT command = nID & 0xFFFF;
  if (command == ID_HELP_COMMAND || command == ID_APP_ABOUT_COMMAND) {
    // Posted: the command runs after this handler has returned.
    PostMessage(WM_COMMAND, command, 0);
    return;
  }
  // The system uses the low four bits of its own commands itself, so they are masked off. Close
  // never gets to the default handling, which would close without asking m_bCloseAllowed.
  if ((nID & 0xFFF0) == SC_CLOSE) {
    if (m_bCloseAllowed) SendMessage(WM_CLOSE);
    return;
  }
  Default(WM_SYSCOMMAND, nID, lParam);
}

void CBaseDialog::OnClose() {
  // Brings the controls' contents into the members while the controls still exist. The result is
  // not looked at, so a failed check does not keep the dialog open.
  UpdateData(TRUE);
  // Width and height 1: the size step shows the parent window again.
  SendMessage(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(1, 1));
  EndDialog(static_cast<int>(IDCANCEL));
}

// Goes through the virtual method, so a derived dialog can change the size step without a message
// map entry.
void CBaseDialog::OnSize(UINT nType, int cx, int cy) {
  OnSizeChanged(nType, cx, cy);
}

void CBaseDialog::OnSizeChanged(UINT nType, int cx, int cy) {
  Default(WM_SIZE, nType, MAKELPARAM(static_cast<WORD>(cx), static_cast<WORD>(cy)));
  if (m_pParentWindow == nullptr) return;
  // A minimised window reports 0 by 0. The size decides and not nType, which is why OnClose can
  // send SIZE_MINIMIZED with 1 by 1 and have the parent shown.
  m_pParentWindow->ShowWindow(cx == 0 && cy == 0 ? SW_HIDE : SW_SHOW);
  m_pParentWindow->PostMessage(WM_SIZE, SIZE_RESTORED,
                               MAKELPARAM(static_cast<WORD>(cx), static_cast<WORD>(cy)));
}

void CBaseDialog::OnMouseMove(UINT nFlags, CPoint point) {
  // An exact comparison: with Shift, Ctrl or another button held as well, no drag begins.
  if (nFlags == MK_LBUTTON) {
    // As if the title bar had been grabbed: the platform's move loop.
    ReleaseCapture();
    SendMessage(WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTCAPTION), 0);
  }
  // The casts through short keep negative positions, left of or above the window, in 16 bits: -5
  // becomes 0xFFFB.
  Default(WM_MOUSEMOVE, nFlags,
          MAKELPARAM(static_cast<WORD>(static_cast<short>(point.x)),
                     static_cast<WORD>(static_cast<short>(point.y))));
}

void CBaseDialog::OnContextMenu(CWnd*, CPoint point) {
  CMenu* sysMenu = GetSystemMenu(FALSE);
  if (!m_bSysMenu || sysMenu == nullptr) return;
  sysMenu->TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON, point.x, point.y, this);
}

void CBaseDialog::OnDropFiles(HDROP hDropInfo) {
  SetForegroundWindow();
  // The index 0xFFFFFFFF asks for the number of files instead of a path.
  const UINT count = DragQueryFileA(hDropInfo, 0xFFFFFFFFu, nullptr, 0);
  if (count < 1) {
    Default(WM_DROPFILES, reinterpret_cast<WPARAM>(hDropInfo), 0);
    return;
  }
  for (UINT i = 0; i < count; ++i) {
    // The whole path, however long: a cut path would name another file.
    std::vector<char> path(DragQueryFileA(hDropInfo, i, nullptr, 0) + 1);
    // The length query does not count the NUL, so a path of 10 bytes gets a buffer of 11.
    DragQueryFileA(hDropInfo, i, path.data(), static_cast<UINT>(path.size()));
    OnDropFile(path.data());
  }
  Default(WM_DROPFILES, reinterpret_cast<WPARAM>(hDropInfo), 0);
}

BOOL CBaseDialog::OnToolTipNotify(UINT, NMHDR* pNMHDR, LRESULT*) {
  auto* info = reinterpret_cast<TOOLTIPTEXT*>(pNMHDR);
  // Set to empty first, so that the paths returning FALSE leave a valid pointer and not the text
  // of the previous control.
  m_strToolTip.clear();
  info->lpszText = m_strToolTip.data();
  // Only with this flag is idFrom a window handle; otherwise it is a plain number.
  if ((info->uFlags & TTF_IDISHWND) == 0) return FALSE;
  const int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(pNMHDR->idFrom));
  CWnd* control = id != 0 ? GetDlgItem(id) : nullptr;
  if (control == nullptr) return FALSE;
  m_strToolTip = control->GetWindowText();
  if (m_strToolTip.empty()) return FALSE;
  // Taken anew, since the assignment may have moved the string's buffer.
  info->lpszText = m_strToolTip.data();
  return TRUE;
}

void CBaseDialog::SetItemText(int nID, const std::string& text) {
  if (CWnd* control = GetDlgItem(nID)) control->SetWindowText(text);
}

void CBaseDialog::SetMenuResource(UINT nMenu) {
  auto loaded = std::make_unique<CMenu>();
  // When the menu cannot be loaded, SetMenu gets null and the window ends up without a menu bar.
  if (!loaded->LoadMenu(nMenu)) loaded.reset();
  CMenu* replaced = GetMenu();
  SetMenu(loaded.get());
  // The menu it replaced is destroyed; the new one belongs to the window from now on.
  if (replaced != nullptr) replaced->DestroyMenu();
  // Comes last: replaced may be the object held here, and this assignment deletes it.
  m_pMenuResource = std::move(loaded);
}

void CBaseDialog::ApplyDialogTheme() {
  // No theme library here: the dialog keeps its plain background.
  HMODULE theme = LoadLibraryA("uxtheme.dll");
  if (theme == nullptr) return;
  using EnableThemeDialogTextureProc = HRESULT (*)(HWND, DWORD);
  if (auto proc = reinterpret_cast<EnableThemeDialogTextureProc>(
          GetProcAddress(theme, "EnableThemeDialogTexture")))
    proc(GetSafeHwnd(), 6);  // ETDT_ENABLETAB
  FreeLibrary(theme);
}
