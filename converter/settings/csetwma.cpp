/*
 * Edits the WMA part of a settings record on a copy, which RunWmaSettings stores back only after
 * OK. The version box chooses between a V4 entry, a V7 entry and a PRX file, and EnableControls
 * keeps only the controls of that choice active. The PRX path travels through m_strPrx: UpdateData
 * moves it between the member and the field, while browsing and dropping a file set the member
 * first. The other controls are read directly in OnOK.
 */
#include "converter/settings/csetwma.h"

#include "common/localtext.h"
#include "converter/dialogs/comboitems.h"
#include "converter/dialogs/resdllhandle.h"
#include "converter/encoding/systemprofilecount.h"
#include "converter/settings/settingsruns.h"
#include "platform/afx/afxfiledialog.h"
#include "platform/wmf/wmsdk.h"

namespace {

constexpr int IDC_VERSION = 1035;
constexpr int IDC_WMA4 = 1024;
constexpr int IDC_WMA4_LABEL = 1031;
constexpr int IDC_WMA7 = 1020;
constexpr int IDC_WMA7_LABEL = 1030;
constexpr int IDC_PRX_PATH = 4002;
constexpr int IDC_PRX_LABEL = 1032;
constexpr int IDC_PRX_BROWSE = 1013;
constexpr int IDC_TWO_PASS = 1014;
constexpr int IDC_VERSION_LABEL = 1021;
constexpr int IDC_ENCODE_LABEL = 1022;
constexpr int IDC_RATE_LABEL = 1023;
constexpr int IDC_PRX_NOTE = 1033;
constexpr UINT kTemplate = 6285;
// In the order of the version box's items V4, V7 and PRX, as the image number is the item number.
constexpr UINT kVersionIcons[] = {137, 139, 140};

// data is what the record stores, not the row: "64kbps Stereo" is 9 in the first table and 22 in
// the second.
struct Entry {
  const char* english;
  const char* japanese;
  int data;
};
constexpr Entry kWma4[] = {
    {"  6.5kbps Mono", "  6.5kbps モノラル", 4}, {" 16kbps Mono", " 16kbps モノラル", 5},
    {" 20kbps Mono", " 20kbps モノラル", 6},     {" 20kbps Stereo", " 20kbps ステレオ", 7},
    {" 32kbps Stereo", " 32kbps ステレオ", 8},   {" 64kbps Stereo", " 64kbps ステレオ", 9},
    {" 96kbps Stereo", " 96kbps ステレオ", 10},  {"128kbps Stereo", "128kbps ステレオ", 11}};
constexpr Entry kWma7[] = {
    {"  6.5kbps Mono", "  6.5kbps モノラル", 17}, {" 20kbps Mono", " 20kbps モノラル", 18},
    {" 20kbps Stereo", " 20kbps ステレオ", 19},   {" 32kbps Stereo", " 32kbps ステレオ", 20},
    {" 48kbps Stereo", " 48kbps ステレオ", 21},   {" 64kbps Stereo", " 64kbps ステレオ", 22},
    {" 96kbps Stereo", " 96kbps ステレオ", 23},   {"128kbps Stereo", "128kbps ステレオ", 24}};

template <std::size_t N>
void Fill(CComboBox& box, const Entry (&entries)[N], int value) {
  std::vector<ComboItem> items;
  // LocalText takes the Japanese text first, the reverse of the order in Entry.
  for (const Entry& e : entries) items.push_back({LocalText(e.japanese, e.english), e.data});
  FillComboBox(box, items, value);
}

}  // namespace

// clang-format off
BEGIN_MESSAGE_MAP(CSetWMA, CBaseDialog)
  ON_BN_CLICKED(IDC_PRX_BROWSE, &CSetWMA::OnBrowse)
  ON_CBN_SELCHANGE(IDC_VERSION, &CSetWMA::OnVersionChange)
END_MESSAGE_MAP()
// clang-format on

CSetWMA::CSetWMA(CWnd* parent) : CBaseDialog(0, parent, FALSE) {}

CSetWMA::~CSetWMA() = default;

void CSetWMA::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_VERSION, m_Version);
  DDX_Control(pDX, IDC_WMA4, m_Wma4);
  DDX_Control(pDX, IDC_WMA7, m_Wma7);
  DDX_Text(pDX, IDC_PRX_PATH, m_strPrx);
}

BOOL CSetWMA::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  if (IsJapanese()) {
    SetItemText(IDC_VERSION_LABEL, "バージョン指定");
    SetItemText(IDC_ENCODE_LABEL, "でエンコする");
    SetItemText(IDC_RATE_LABEL, "ビットレート指定:");
    SetItemText(IDC_WMA7_LABEL, "WMA v7 ビットレート");
    SetItemText(IDC_WMA4_LABEL, "WMA v4 ビットレート");
    SetItemText(IDC_PRX_LABEL, "PRXファイル指定");
    SetItemText(IDC_TWO_PASS, "2パスでエンコする(PRX):");
    SetItemText(IDC_PRX_NOTE,
                "※WMA9以上を作成されたい方は、ウインドウズメディアエンコーダ9付属ソフト"
                "「プロファイルエディタ」でPRXファイルを作成してください。\n"
                "本ソフト添付ソフト「ZidErevoza」でも作成可能です。");
    SetWindowText("WMA(MS-AUDIO)設定");
  }
  Fill(m_Wma4, kWma4, m_info.wma4);
  Fill(m_Wma7, kWma7, m_info.wma7);
  // A version without system profiles on this machine offers no bit rates, so its list is emptied
  // after filling.
  if (ProfileCount(wmf::WMT_VER_7_0) == 0) m_Wma7.ResetContent();
  if (ProfileCount(wmf::WMT_VER_4_0) == 0) {
    m_Wma4.ResetContent();
    // Moves a stored V4 choice to V7 when V4 has no profiles. This has to come before the version
    // box is set from wmaSelect below.
    if (m_info.wmaSelect == 0) m_info.wmaSelect = 1;
  }

  m_Version.m_imageList.Create(16, 16, ILC_COLOR, 0, 1);
  // The control only refers to the image list, which is why the list is a member of the box object
  // and not a local variable.
  m_Version.SendMessage(CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&m_Version.m_imageList));
  for (UINT icon : kVersionIcons) m_Version.m_imageList.Add(TheResDll().LoadLibraryIcon(icon));
  const char* names[] = {"V4", "V7", "PRX"};
  for (int i = 0; i < 3; ++i) {
    COMBOBOXEXITEMA item;
    // The mask names the fields that are filled in below; the control ignores the remaining ones,
    // which are left unset.
    item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_OVERLAY | CBEIF_INDENT;
    item.iItem = i;
    item.pszText = const_cast<LPSTR>(names[i]);
    item.iImage = i;
    item.iSelectedImage = i;
    item.iOverlay = 2;
    item.iIndent = 1;
    m_Version.InsertItem(&item);
  }
  // The position is the stored wmaSelect: 0 for V4, 1 for V7, 2 for PRX. A stored number outside
  // that range falls back to V4.
  if (m_Version.SetCurSel(m_info.wmaSelect) == CB_ERR) m_Version.SetCurSel(0);
  EnableControls();

  m_strPrx = m_info.wmaPRX;
  CheckDlgButton(IDC_TWO_PASS, m_info.wma2Pass != 0 ? BST_CHECKED : BST_UNCHECKED);
  // The path was put into m_strPrx only after the base's initialisation, so it needs this exchange
  // of its own to appear in the field.
  UpdateData(FALSE);
  return TRUE;
}

// Works from the current selection of the version box, so it must run after each change of it.
// With nothing selected all three groups are disabled.
void CSetWMA::EnableControls() {
  const int s = m_Version.GetCurSel();
  const auto enable = [this](std::initializer_list<int> ids, bool on) {
    for (int id : ids)
      if (CWnd* item = GetDlgItem(id)) item->EnableWindow(on ? TRUE : FALSE);
  };
  enable({IDC_WMA4, IDC_WMA4_LABEL}, s == 0);
  enable({IDC_WMA7, IDC_WMA7_LABEL}, s == 1);
  enable({IDC_PRX_LABEL, IDC_PRX_PATH, IDC_PRX_BROWSE, IDC_TWO_PASS}, s == 2);
}

void CSetWMA::OnVersionChange() {
  EnableControls();
}

void CSetWMA::OnBrowse() {
  CFileDialog dialog(TRUE, "prx", m_strPrx.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                     "PRX (*.PRX)|*.PRX|", nullptr);
  // Cancel leaves m_strPrx as it was at the last exchange.
  if (dialog.DoModal() == IDOK) m_strPrx = dialog.GetPathName();
  // Text typed into the field since the last exchange is replaced either way.
  UpdateData(FALSE);
}

// The field must be updated too, since OnOK reads the path back from it. The version box is not
// changed: a file dropped while V4 is selected is stored, but V4 stays the choice.
void CSetWMA::OnDropFile(const std::string& path) {
  m_strPrx = path;
  UpdateData(FALSE);
}

void CSetWMA::OnOK() {
  // Brings a typed path into m_strPrx before it is copied to the record.
  UpdateData(TRUE);
  m_info.wmaSelect = m_Version.GetCurSel();
  // The entries of both versions and the PRX values are stored whichever source is selected.
  m_info.wma7 = SelectedComboValue(m_Wma7);
  m_info.wma4 = SelectedComboValue(m_Wma4);
  m_info.wmaPRX = m_strPrx;
  m_info.wma2Pass = IsDlgButtonChecked(IDC_TWO_PASS) == BST_CHECKED ? 1 : 0;
  EndDialog(IDOK);
}

int RunWmaSettings(CAudioInfo& settings, CWnd* parent) {
  CSetWMA dialog(parent);
  dialog.m_info = settings;
  if (TheResDll().RunDialog(&dialog, kTemplate) != IDOK) return -2;
  settings = dialog.m_info;
  return 0;
}
