/*
 * Shows the about box as a captionless ellipse that can be dragged by its surface, with a link to
 * the home page and an OK button that plays an animation before closing. RunAbout builds the
 * dialog with template number 0 and lets the resource library supply the real template. The link's
 * address comes from the application's profile, limited to web addresses, with a built-in default.
 */
#include "converter/settings/cmyaboutdlg.h"

#include "converter/desktop/openinshell.h"
#include "converter/dialogs/resdllhandle.h"
#include "converter/settings/jumpanimation.h"
#include "converter/settings/versionline.h"
#include "platform/afx/afxresource.h"
#include "platform/afxcore/cwinapp.h"

namespace {

// A COLORREF holds blue in its high byte and red in its low one, so 0xFF0000 is blue.
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kGrey = 0x808080;
constexpr COLORREF kMagenta = 0xFF00FF;
constexpr COLORREF kBlack = 0x000000;

bool IsWebAddress(const std::string& text) {
  return text.rfind("https://", 0) == 0 || text.rfind("http://", 0) == 0;
}

}  // namespace

// clang-format off
BEGIN_MESSAGE_MAP(CMyAboutDlg, CBaseColorDialog)
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_BN_CLICKED(IDC_ABOUT_LINK, &CMyAboutDlg::OnLink)
END_MESSAGE_MAP()
// clang-format on

CMyAboutDlg::CMyAboutDlg(COLORREF background, COLORREF text, CWnd* pParent)
    : CBaseColorDialog(0, pParent, background, text),
      m_btnLink(kWhite, kBlue, kGrey, kMagenta),
      m_btnOK(TheResDll().LoadLibraryIcon(IDI_ABOUT_OK), nullptr, kWhite, kBlack, kGrey, kMagenta,
              0) {}

void CMyAboutDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseColorDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_ABOUT_LINK, m_btnLink);
  DDX_Control(pDX, static_cast<int>(IDOK), m_btnOK);
}

BOOL CMyAboutDlg::OnInitDialog() {
  CBaseColorDialog::OnInitDialog();
  if (CWnd* link = GetDlgItem(IDC_ABOUT_LINK)) link->ModifyStyle(0, 0x0100);
  // With the caption gone there is nothing to drag the window by, which is why OnMouseMove moves
  // it.
  ModifyStyle(WS_CAPTION | WS_THICKFRAME, 0);

  RECT client;
  GetClientRect(&client);
  CRgn region;
  region.CreateEllipticRgn(2, 0, client.right, client.bottom);
  SetWindowRgn(region.Detach(), TRUE);  // the window owns it now

  SetDlgItemText(IDC_ABOUT_VERSION, ProgramVersionLine());
  return TRUE;
}

void CMyAboutDlg::OnPaint() {
  // Created before the early return because it marks the area as painted; otherwise WM_PAINT would
  // keep coming.
  CPaintDC dc(this);
  CWnd* place = GetDlgItem(IDC_ABOUT_ICON);
  if (place == nullptr) return;
  // The control only marks the icon's place: it is hidden, and its screen position is converted to
  // client coordinates for drawing.
  place->ShowWindow(SW_HIDE);
  RECT r;
  place->GetWindowRect(&r);
  POINT topLeft{r.left, r.top};
  ScreenToClient(&topLeft);
  dc.DrawIcon(topLeft.x, topLeft.y, LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCE(128)));
}

void CMyAboutDlg::OnLButtonDown(UINT, CPoint point) {
  m_ptDown = point;
}

void CMyAboutDlg::OnMouseMove(UINT nFlags, CPoint point) {
  // An exact comparison, so dragging pauses while Shift or Ctrl is held.
  if (nFlags == MK_LBUTTON) {
    // The pointer keeps its place on the box.
    RECT r;
    GetWindowRect(&r);
    // Pressed at (40, 10) and now at (45, 12), the window moves by 5 and 2. The pointer is then at
    // (40, 10) in the client area again, so m_ptDown stays valid.
    MoveWindow(r.left + point.x - m_ptDown.x, r.top + point.y - m_ptDown.y, r.right - r.left,
               r.bottom - r.top);
  }
  CBaseColorDialog::OnMouseMove(nFlags, point);
}

void CMyAboutDlg::OnLink() {
  OpenInShell(AboutHomePage());
}

void CMyAboutDlg::OnOK() {
  // Played before EndDialog, while the dialog it is given is still open.
  PlayJump(*this);
  EndDialog(static_cast<int>(IDOK));
}

std::string AboutHomePage() {
  CWinApp* app = AfxGetApp();
  const std::string stored =
      app != nullptr ? app->GetProfileString(kAboutSection, kAboutHomePage, kDefaultHomePage)
                     : std::string(kDefaultHomePage);
  // Only a web page: the shell would open a file or a program's entry just as readily.
  return IsWebAddress(stored) ? stored : std::string(kDefaultHomePage);
}

void RunAbout() {
  CMyAboutDlg dialog(kWhite, kBlack, nullptr);
  TheResDll().RunDialog(&dialog, IDD_ABOUTBOX);
}
