#include "converter/settings/cvolume.h"

#include "converter/control/localtext.h"
#include "converter/settings/settingsruns.h"
#include "converter/settings/uipackdialog.h"

namespace {

constexpr int IDC_VOLUME = 4004;
constexpr int IDC_VOLUME_LABEL = 4005;
constexpr UINT kTemplate = 4004;

}  // namespace

// clang-format off
BEGIN_MESSAGE_MAP(CVolume, CDialog)
  ON_WM_CLOSE()
END_MESSAGE_MAP()
// clang-format on

CVolume::CVolume(CWnd* parent) : CDialog(0, parent) {}

CVolume::~CVolume() = default;

void CVolume::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_VOLUME, m_nVolume);
}

BOOL CVolume::OnInitDialog() {
  CDialog::OnInitDialog();
  if (IsJapanese()) {
    SetDlgItemText(IDC_VOLUME_LABEL, "ボリューム");
    SetWindowText("音声ボリューム");
  }
  return TRUE;
}

void CVolume::OnClose() {
  // The close box keeps what was typed, even when it does not read (then the old value stays).
  UpdateData(TRUE);
  EndDialog(IDCANCEL);
}

int RunVolume(int volume, CWnd* parent) {
  CVolume dialog(parent);
  dialog.m_nVolume = volume;
  RunUipackDialog(dialog, kTemplate);
  return dialog.m_nVolume;
}
