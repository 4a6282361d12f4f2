#pragma once
// The about box: a borderless elliptic window on the resource library's template 100 with the
// program's icon, its version line, a button that opens the maker's web page and an OK button
// that closes the box with a short jump. It is dragged by its background; Escape does nothing.

#include <string>

#include "converter/settings/cbasecolordialog.h"
#include "converter/settings/ciconbutton.h"
#include "converter/settings/clinkbutton.h"

inline constexpr UINT IDD_ABOUTBOX = 100;
inline constexpr int IDC_ABOUT_LINK = 1018;
inline constexpr int IDC_ABOUT_VERSION = 1032;
inline constexpr int IDC_ABOUT_ICON = 4000;
inline constexpr UINT IDI_ABOUT_OK = 135;

// Where the maker's web page address is kept (the application's profile) and its default.
inline constexpr const char* kAboutSection = "data";
inline constexpr const char* kAboutHomePage = "HomePage";
inline constexpr const char* kDefaultHomePage = "https://wavro.invalid/";

class CMyAboutDlg : public CBaseColorDialog {
 public:
  CMyAboutDlg(COLORREF background, COLORREF text, CWnd* pParent);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  // The jump, then the end of the box with IDOK.
  void OnOK() override;
  void OnPaint();
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnLink();

  CLinkButton m_btnLink;
  CIconButton m_btnOK;
  CPoint m_ptDown;

 protected:
  DECLARE_MESSAGE_MAP()
};

// The address the link button opens: the setting when it is a web address, else ours.
std::string AboutHomePage();

// The about box on white with black text and no parent, from the resource library's template;
// without the library nothing appears. What the About command (57664) runs.
void RunAbout();
