#include "converter/settings/caudiodlg.h"

#include "common/localtext.h"
#include "converter/resources/resource.h"
#include "converter/settings/settingsruns.h"

// clang-format off
BEGIN_MESSAGE_MAP(CAudioDlg, CBaseDialog)
  ON_BN_CLICKED(IDC_GOGO_SETTING, &CAudioDlg::OnGogoSetting)
  ON_BN_CLICKED(IDC_WMA_SETTING, &CAudioDlg::OnWmaSetting)
  ON_BN_CLICKED(IDC_VOLUME_SETTING, &CAudioDlg::OnVolumeSetting)
  ON_BN_CLICKED(IDC_LOUDNESS_SETTING, &CAudioDlg::OnLoudnessSetting)
END_MESSAGE_MAP()
// clang-format on

CAudioDlg::CAudioDlg(CWnd* parent) : CBaseDialog(IDD_AUDIO_DIALOG, parent, FALSE) {}

CAudioDlg::~CAudioDlg() = default;

BOOL CAudioDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  if (IsJapanese()) {
    SetItemText(IDC_GOGO_GROUP, "午後のこ～だ設定(MP3/Layer-3 WAV)");
    SetItemText(IDC_WMA_GROUP, "WMA(MS-AUDIO)設定");
    SetItemText(IDC_GOGO_SETTING, "午後設定画面...");
    SetItemText(IDC_WMA_SETTING, "WMA設定画面...");
    SetItemText(IDC_VOLUME_GROUP, "ボリューム設定");
    SetItemText(IDC_VOLUME_SETTING, "ボリューム設定画面...");
    SetItemText(IDC_LOUDNESS_SETTING, "ラウドネス...");
    SetWindowText("設定");
  }
  return TRUE;
}

void CAudioDlg::OnGogoSetting() {
  // OK has updated the copy, Cancel left it as it was.
  RunMp3Settings(m_info, this);
}

void CAudioDlg::OnWmaSetting() {
  RunWmaSettings(m_info, this);
}

void CAudioDlg::OnVolumeSetting() {
  m_info.VOL = RunVolume(m_info.VOL, this);
  // Stored at once; a cancelled hub has its caller write the old values back.
  m_info.Save();
}

void CAudioDlg::OnLoudnessSetting() {
  RunLoudnessSettings(m_normalize, this);
}
