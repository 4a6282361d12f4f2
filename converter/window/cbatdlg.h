#pragma once
// The batch dialog: converts every file directly inside one folder with the main window's output
// type and settings. It converts nothing itself; for each file it sends the main window the
// registered "WM_BATSTART_AUDIO" message and waits until that file is done.

#include <cstdint>
#include <string>
#include <vector>

#include "common/cstringarraydata.h"
#include "common/ctimemmanager.h"
#include "converter/dialogs/cbasedialog.h"
#include "platform/afx/afxctrls.h"

// One entry of a folder listing.
class CFileData {
 public:
  std::string m_strPath;
  std::uint64_t m_nSize = 0;
};

// The files directly inside folder, in the order the system lists them; folders (and what they
// hold) are left out. A folder that cannot be read gives none.
std::vector<CFileData> ListFolderFiles(const std::string& folder);

class CBATDlg : public CBaseDialog {
 public:
  // mainDlg receives one batStartMessage per file and the command stopCommand on Stop.
  CBATDlg(CWnd* mainDlg, UINT batStartMessage, UINT stopCommand);
  // Stores the folder, whether a batch ran or not.
  ~CBATDlg() override;

  void OnDropFile(const std::string& path) override;

  // The state the status text shows, for tests.
  const CStringArrayData& FileList() const { return m_FileList; }
  int CurrentIndex() const { return m_nIndex; }
  const std::string& FolderPath() const { return m_strFolderPath; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  void OnBatchStart();
  void OnFolderBrowse();
  void OnBatchStop();
  void OnBatchTimer(UINT_PTR nIDEvent);

  DECLARE_MESSAGE_MAP()

 private:
  // The list of the folder's files, sorted without case, before anything is converted.
  void BuildFileList();

  CStringArrayData m_FileList;
  CWnd* m_pMainDlg;
  CTimeMmanager m_Time;
  int m_nIndex = 0;
  UINT m_nBatStartMessage;
  UINT m_nStopCommand;
  CProgressCtrl m_Progress;
  std::string m_strFolderPath;
};
