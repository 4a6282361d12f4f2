#include "converter/window/cbatdlg.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/localtext.h"
#include "converter/dialogs/cbrowse.h"
#include "converter/resources/resource.h"
#include "platform/afx/afxdialog.h"
#include "platform/afxcore/cwinapp.h"

namespace {

constexpr const char* kProfileSection = "data";
constexpr const char* kProfileFolder = "LASTDIR";
constexpr UINT_PTR kBatchTimer = 1;
constexpr UINT kBatchTimerMs = 1000;

// The folder without its closing separators ('/' here, '\' as typed on the platform); the root
// folder becomes empty, so that the folder, a separator and a name always make a full path.
std::string WithoutTrailingSeparators(const std::string& folder) {
  const std::size_t last = folder.find_last_not_of("/\\");
  return last == std::string::npos ? std::string() : folder.substr(0, last + 1);
}

}  // namespace

std::vector<CFileData> ListFolderFiles(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<CFileData> files;
  std::error_code error;
  fs::directory_iterator it(folder.empty() ? fs::path("/") : fs::path(folder), error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code entryError;
    // A link to a folder is a folder here, as the platform's directory attribute says.
    if (it->is_directory(entryError)) continue;
    CFileData file;
    file.m_strPath = it->path().string();
    const std::uintmax_t size = it->file_size(entryError);
    file.m_nSize = entryError ? 0 : static_cast<std::uint64_t>(size);
    files.push_back(std::move(file));
  }
  return files;
}

// WM_TIMER to OnBatchTimer, the batch dialog's name for the framework's OnTimer.
#define ON_WM_BATCH_TIMER()                                                           \
  ::afx::WindowMessageEntry<ThisClass>(WM_TIMER, [](ThisClass* t, WPARAM w, LPARAM) { \
    t->OnBatchTimer(static_cast<UINT_PTR>(w));                                        \
    return LRESULT{0};                                                                \
  }),

// clang-format off
BEGIN_MESSAGE_MAP(CBATDlg, CBaseDialog)
  ON_BN_CLICKED(IDC_BAT_START, &CBATDlg::OnBatchStart)
  ON_BN_CLICKED(IDC_BAT_BROWSE, &CBATDlg::OnFolderBrowse)
  ON_BN_CLICKED(IDC_STOP_BUTTON, &CBATDlg::OnBatchStop)
  ON_WM_BATCH_TIMER()
END_MESSAGE_MAP()
// clang-format on

CBATDlg::CBATDlg(CWnd* mainDlg, UINT batStartMessage, UINT stopCommand)
    : CBaseDialog(IDD_BAT_DIALOG, nullptr, FALSE),
      m_pMainDlg(mainDlg),
      m_nBatStartMessage(batStartMessage),
      m_nStopCommand(stopCommand) {
  if (CWinApp* app = AfxGetApp())
    m_strFolderPath = app->GetProfileString(kProfileSection, kProfileFolder, "");
}

CBATDlg::~CBATDlg() {
  m_FileList.RemoveAll();
  if (CWinApp* app = AfxGetApp())
    app->WriteProfileString(kProfileSection, kProfileFolder, m_strFolderPath.c_str());
}

void CBATDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_BAT_PROGRESS, m_Progress);
  DDX_Text(pDX, IDC_BAT_FOLDER, m_strFolderPath);
}

BOOL CBATDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  if (IsJapanese()) {
    SetItemText(IDC_BAT_TEXT,
                "ファイル群のあるフォルダパス。このフォルダ内のファイルを全部変換します");
    SetItemText(IDC_PROGRESS_GROUP, "進行状況");
    SetItemText(IDC_STATUS, "バッチ処理開始ボタンを押してください");
    SetItemText(IDC_STOP_BUTTON, "停止");
    SetItemText(IDC_BAT_START, "バッチ処理開始");
    SetWindowText("バッチ処理");
  }
  return TRUE;
}

void CBATDlg::OnFolderBrowse() {
  UpdateData(TRUE);
  CBrowse browse;
  const std::string folder = browse.Browse(m_strFolderPath, this);
  if (!folder.empty()) m_strFolderPath = folder;
  UpdateData(FALSE);
}

void CBATDlg::OnDropFile(const std::string& path) {
  m_strFolderPath = path;
  UpdateData(FALSE);
}

void CBATDlg::BuildFileList() {
  m_FileList.RemoveAll();
  // No folder chosen is no folder: without its name the listing below would be of the root.
  if (m_strFolderPath.empty()) return;
  const std::string folder = WithoutTrailingSeparators(m_strFolderPath);
  for (const CFileData& file : ListFolderFiles(folder))
    m_FileList.Add(folder + "/" + std::filesystem::path(file.m_strPath).filename().string());
  m_FileList.BubbleSortNoCase();
}

void CBATDlg::OnBatchStart() {
  // The close-allowed flag doubles as the stop request: clear while the batch runs.
  m_bCloseAllowed = FALSE;
  if (CWnd* start = GetDlgItem(IDC_BAT_START)) start->EnableWindow(FALSE);
  if (CWnd* stop = GetDlgItem(IDC_STOP_BUTTON)) stop->EnableWindow(TRUE);
  // Complete before the first conversion, so this batch's own outputs are not converted again.
  BuildFileList();
  UpdateData(TRUE);
  m_Time.Mark();
  SetTimer(kBatchTimer, kBatchTimerMs);

  const int count = static_cast<int>(m_FileList.GetSize());
  for (m_nIndex = 0; m_nIndex < count; ++m_nIndex) {
    const std::string path = m_FileList[m_nIndex];
    // Returns when the main window's conversion of this file is over.
    m_pMainDlg->SendMessage(m_nBatStartMessage, reinterpret_cast<WPARAM>(path.c_str()), 0);
    if (m_bCloseAllowed) break;
    m_Progress.SetPos((m_nIndex + 1) * 100 / count);
  }

  m_bCloseAllowed = TRUE;
  if (CWnd* start = GetDlgItem(IDC_BAT_START)) start->EnableWindow(TRUE);
  if (CWnd* stop = GetDlgItem(IDC_STOP_BUTTON)) stop->EnableWindow(FALSE);
  KillTimer(kBatchTimer);
}

void CBATDlg::OnBatchStop() {
  // The loop of OnBatchStart ends after the current file; the main window's Stop ends that file
  // after its current block.
  m_bCloseAllowed = TRUE;
  m_pMainDlg->SendMessage(WM_COMMAND, m_nStopCommand, 0);
}

void CBATDlg::OnBatchTimer(UINT_PTR nIDEvent) {
  // Wall-clock time since Batch Start, the time spent in dialogs included.
  const DWORD seconds = m_Time.GetElapsed() / 1000;
  char text[64];
  std::snprintf(text, sizeof text, "%d/%d  %02u:%02u:%02u", m_nIndex + 1,
                static_cast<int>(m_FileList.GetSize()), seconds / 3600, (seconds % 3600) / 60,
                seconds % 60);
  SetDlgItemText(IDC_STATUS, text);
  CBaseDialog::DefWindowProc(WM_TIMER, nIDEvent, 0);
}
