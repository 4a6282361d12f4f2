/*
 * Lets the user switch loudness normalisation on and set its target, working on a copy of the
 * setting. RunLoudnessSettings fills the copy, runs the dialog on a template from the resource
 * library and copies back only after OK. In between, the check box decides whether the target
 * controls are enabled and whether an unreadable target blocks OK.
 */
#include "converter/settings/cloudnessdlg.h"

#include "common/localtext.h"
#include "converter/dialogs/resdllhandle.h"
#include "converter/settings/settingsruns.h"
#include "platform/afx/afxmsgbox.h"

namespace {

// These must match the control numbers in template 7300 of the resource library.
constexpr int IDC_NORMALIZE = 7301;
constexpr int IDC_TARGET_LABEL = 7302;
constexpr int IDC_TARGET = 7303;
constexpr int IDC_TARGET_UNIT = 7304;
constexpr int IDC_NOTE = 7305;

}  // namespace

// clang-format off
BEGIN_MESSAGE_MAP(CLoudnessDlg, CBaseDialog)
  ON_BN_CLICKED(IDC_NORMALIZE, &CLoudnessDlg::OnNormalizeClicked)
END_MESSAGE_MAP()
// clang-format on

CLoudnessDlg::CLoudnessDlg(CWnd* parent) : CBaseDialog(0, parent, FALSE) {}

CLoudnessDlg::~CLoudnessDlg() = default;

BOOL CLoudnessDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  if (IsJapanese()) {
    SetItemText(IDC_NORMALIZE, "すべての変換でラウドネスを正規化する");
    SetItemText(IDC_TARGET_LABEL, "目標ラウドネス:");
    SetItemText(IDC_TARGET_UNIT, "LUFS (-70～0)");
    SetItemText(IDC_NOTE,
                "ファイルごとに先に測定し、ボリュームの代わりに目標に合わせるゲインを掛けて"
                "変換します。トゥルーピークは -1 dBTP 以下に抑えます。");
    SetWindowText("ラウドネス");
  }
  CheckDlgButton(IDC_NORMALIZE, m_setting.on ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemText(IDC_TARGET, CNormalizeSetting::TargetText(m_setting.target));
  // Comes after CheckDlgButton because it reads the state of the box.
  EnableTarget();
  return TRUE;
}

void CLoudnessDlg::OnNormalizeClicked() {
  EnableTarget();
}

void CLoudnessDlg::EnableTarget() {
  const BOOL on = IsDlgButtonChecked(IDC_NORMALIZE) == BST_CHECKED ? TRUE : FALSE;
  for (int id : {IDC_TARGET_LABEL, IDC_TARGET, IDC_TARGET_UNIT})
    if (CWnd* item = GetDlgItem(id)) item->EnableWindow(on);
}

void CLoudnessDlg::OnOK() {
  const bool on = IsDlgButtonChecked(IDC_NORMALIZE) == BST_CHECKED;
  // Empty when the text is no usable target. With the box cleared, OK then still closes the dialog
  // and the earlier target stays.
  const std::optional<double> target = CNormalizeSetting::ParseTarget(GetDlgItemText(IDC_TARGET));
  // An unused target is not held against the user, but only a valid one is kept.
  if (!target && on) {
    AfxMessageBox(LocalText("目標ラウドネスには -70 から 0 までの数値 (LUFS) を入力してください。",
                            "Enter a target loudness from -70 to 0 (LUFS)."),
                  MB_OK | MB_ICONWARNING);
    if (CWnd* edit = GetDlgItem(IDC_TARGET)) edit->SetFocus();
    return;
  }
  m_setting.on = on;
  if (target) m_setting.target = *target;
  EndDialog(IDOK);
}

int RunLoudnessSettings(CNormalizeSetting& setting, CWnd* parent) {
  CLoudnessDlg dialog(parent);
  dialog.m_setting = setting;
  // Any end other than OK returns -2 and leaves the caller's setting untouched.
  if (TheResDll().RunDialog(&dialog, CLoudnessDlg::kTemplate) != IDOK) return -2;
  setting = dialog.m_setting;
  return 0;
}
