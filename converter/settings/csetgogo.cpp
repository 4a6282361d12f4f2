/*
 * Lets the user edit the MP3 fields of a settings record and returns them only after OK.
 * RunMp3Settings puts a copy of the record into the dialog; OnInitDialog fills the lists and
 * selects from it, EnableControls follows the VBR box, and OnOK writes the controls back to the
 * copy. Mode and quality are stored as list positions, the two bit rates as item data, so the
 * first two lists depend on their order.
 */
#include "converter/settings/csetgogo.h"

#include <string>
#include <vector>

#include "common/localtext.h"
#include "converter/dialogs/comboitems.h"
#include "converter/dialogs/resdllhandle.h"
#include "converter/settings/settingsruns.h"

namespace {

constexpr int IDC_CBR_RATE = 1021;
constexpr int IDC_MODE = 1022;
constexpr int IDC_VBR = 1005;
constexpr int IDC_QUALITY = 1006;
constexpr int IDC_VBR_RATE = 1023;
constexpr int IDC_MODE_LABEL = 1029;
constexpr int IDC_CBR_LABEL = 1011;
constexpr int IDC_VBR_SETTINGS_LABEL = 1007;
constexpr int IDC_QUALITY_LABEL = 1008;
constexpr int IDC_VBR_RATE_LABEL = 1009;
constexpr UINT kTemplate = 107;

struct Rate {
  const char* text;
  int kbps;
};
// The texts are padded to one width, so that even sorting by text keeps the numeric order: "
// 96kbps" comes before "112kbps" because a space sorts before a digit.
constexpr Rate kCbrRates[] = {
    {" 32kbps", 32},  {" 40kbps", 40},  {" 48kbps", 48},  {" 56kbps", 56},  {" 64kbps", 64},
    {" 80kbps", 80},  {" 96kbps", 96},  {"112kbps", 112}, {"128kbps", 128}, {"160kbps", 160},
    {"192kbps", 192}, {"224kbps", 224}, {"256kbps", 256}, {"320kbps", 320}};
constexpr Rate kVbrRates[] = {{"  8kbps", 8},   {" 16kbps", 16}, {" 24kbps", 24},  {" 32kbps", 32},
                              {" 40kbps", 40},  {" 48kbps", 48}, {" 56kbps", 56},  {" 64kbps", 64},
                              {" 80kbps", 80},  {" 96kbps", 96}, {"112kbps", 112}, {"128kbps", 128},
                              {"144kbps", 144}, {"160kbps", 160}};

template <std::size_t N>
void FillRates(CComboBox& box, const Rate (&rates)[N], int value) {
  std::vector<ComboItem> items;
  for (const Rate& r : rates) items.push_back({r.text, r.kbps});
  FillComboBox(box, items, value);
}

}  // namespace

// clang-format off
BEGIN_MESSAGE_MAP(CSetGOGO, CBaseDialog)
  ON_BN_CLICKED(IDC_VBR, &CSetGOGO::OnVbrClicked)
END_MESSAGE_MAP()
// clang-format on

CSetGOGO::CSetGOGO(CWnd* parent) : CBaseDialog(0, parent, FALSE) {}

CSetGOGO::~CSetGOGO() = default;

// Binds the list members to their controls; this must have happened before OnInitDialog adds items
// to them.
void CSetGOGO::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_MODE, m_Mode);
  DDX_Control(pDX, IDC_CBR_RATE, m_CbrRate);
  DDX_Control(pDX, IDC_QUALITY, m_Quality);
  DDX_Control(pDX, IDC_VBR_RATE, m_VbrRate);
}

BOOL CSetGOGO::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  const bool japanese = IsJapanese();
  if (japanese) {
    SetItemText(IDC_MODE_LABEL, "エンコタイプ");
    SetItemText(IDC_CBR_LABEL, "MPEG1 Layer3(CBR)　ビットレート");
    SetItemText(IDC_VBR, "VBRでエンコする");
    SetItemText(IDC_VBR_SETTINGS_LABEL, "VBRエンコ設定:");
    SetItemText(IDC_QUALITY_LABEL, "クオリティ(高音質0～9高圧縮)");
    SetItemText(IDC_VBR_RATE_LABEL, "MPEG2 Layer3(VBR)　ビットレート");
    SetWindowText("午後のこ～だ設定(MP3/Layer-3 WAV)");
  }
  const char* modes[][2] = {{"強制モノラル", "Compelling Mono"},
                            {"ステレオ", "Stereo"},
                            {"ジョイントステレオ", "Joint Stereo"},
                            {"ミッドサイドステレオ", "MidSide Stereo"},
                            {"デュアルチャネル", "Dual channel"}};
  // The position in this list is the stored EncType: 2 selects Joint Stereo. Reordering the rows
  // would change the meaning of saved settings.
  for (const auto& mode : modes) m_Mode.AddString(LocalText(mode[0], mode[1]));
  FillRates(m_CbrRate, kCbrRates, m_info.cbr_bps);
  FillRates(m_VbrRate, kVbrRates, m_info.vbr_bps);
  // Added from 0 upwards, so that the position equals the quality number and Qual can be used
  // directly as the selection.
  for (int q = 0; q <= 9; ++q) m_Quality.AddString(std::to_string(q));
  m_Mode.SetCurSel(m_info.EncType);
  m_Quality.SetCurSel(m_info.Qual);
  CheckDlgButton(IDC_VBR, m_info.vbr != 0 ? BST_CHECKED : BST_UNCHECKED);
  EnableControls();
  return TRUE;
}

void CSetGOGO::OnVbrClicked() {
  EnableControls();
}

// Enables either the VBR controls or the constant-rate ones, never both. It reads the check box
// itself, so OnInitDialog must set the box before calling it.
void CSetGOGO::EnableControls() {
  const BOOL vbr = IsDlgButtonChecked(IDC_VBR) == BST_CHECKED ? TRUE : FALSE;
  for (int id :
       {IDC_QUALITY, IDC_QUALITY_LABEL, IDC_VBR_SETTINGS_LABEL, IDC_VBR_RATE_LABEL, IDC_VBR_RATE})
    if (CWnd* item = GetDlgItem(id)) item->EnableWindow(vbr);
  for (int id : {IDC_CBR_RATE, IDC_CBR_LABEL})
    if (CWnd* item = GetDlgItem(id)) item->EnableWindow(!vbr);
}

// Both bit rates are stored whichever mode is on, so the setting of the disabled group survives
// switching VBR off and on again.
void CSetGOGO::OnOK() {
  m_info.vbr = IsDlgButtonChecked(IDC_VBR) == BST_CHECKED ? 1 : 0;
  m_info.EncType = m_Mode.GetCurSel();
  m_info.Qual = m_Quality.GetCurSel();
  m_info.cbr_bps = SelectedComboValue(m_CbrRate);
  m_info.vbr_bps = SelectedComboValue(m_VbrRate);
  EndDialog(IDOK);
}

int RunMp3Settings(CAudioInfo& settings, CWnd* parent) {
  CSetGOGO dialog(parent);
  dialog.m_info = settings;
  // On any result but IDOK the edited copy is dropped and the caller's record stays untouched.
  if (TheResDll().RunDialog(&dialog, kTemplate) != IDOK) return -2;
  settings = dialog.m_info;
  return 0;
}
