/*
 * Asks for a volume number: RunVolume presets m_nVolume, and the data exchange moves it to the
 * field and back.
 */
#include "converter/settings/cvolume.h"

#include "common/localtext.h"
#include "converter/dialogs/resdllhandle.h"
#include "converter/settings/settingsruns.h"

namespace {

constexpr int IDC_VOLUME = 4004;
constexpr int IDC_VOLUME_LABEL = 4005;
constexpr UINT kTemplate = 4004;

}  // namespace

CVolume::CVolume(CWnd* parent) : CBaseDialog(0, parent, FALSE) {}

CVolume::~CVolume() = default;

void CVolume::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_VOLUME, m_nVolume);
}

BOOL CVolume::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  if (IsJapanese()) {
    SetItemText(IDC_VOLUME_LABEL, "ボリューム");
    SetWindowText("音声ボリューム");
  }
  return TRUE;
}

int RunVolume(int volume, CWnd* parent) {
  CVolume dialog(parent);
  dialog.m_nVolume = volume;
  // The result is not needed: m_nVolume still holds the preset unless the field was read into it.
  TheResDll().RunDialog(&dialog, kTemplate);
  return dialog.m_nVolume;
}
