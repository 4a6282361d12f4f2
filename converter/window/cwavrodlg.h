#pragma once
// The converter's main window: input and output paths, the output type, the settings hub, Stop
// and Conversion, and the progress display. It hosts the conversion job: the job reads and writes
// these controls, pumps this window's messages between blocks and asks the settings dialogs and
// the codec manager's chooser through it.

#include <string>

#include "converter/control/cconversionhost.h"
#include "converter/control/cconversionjob.h"
#include "converter/control/ctempoutputfile.h"
#include "converter/dialogs/cbasedialog.h"

// The number of the registered message "WM_BATSTART_AUDIO" (the program's start-up obtains it).
extern const UINT WM_BATSTART_AUDIO;

class CBATDlg;

class CWavroDlg : public CBaseDialog, public CConversionHost {
 public:
  explicit CWavroDlg(CWnd* parent = nullptr);
  ~CWavroDlg() override;

  // The job's state, for the progress display and for tests.
  CConversionJob& Job() { return m_job; }

  // One dropped file (several: once each, in order).
  void OnDropFile(const std::string& path) override;
  // A file the window puts into its input field when it opens, as a drop of that file would
  // (the program's command line: a file opened from the file manager).
  void SetStartFile(const std::string& path) { m_strStartFile = path; }

  // ---- CConversionHost ----
  void ReadPaths(std::string& input, std::string& output) override;
  void WritePaths(const std::string& input, const std::string& output) override;
  int GetSelectedOutputType() override;
  void SetProgressPos(int pos) override;
  void SetStatusText(const std::string& text) override;
  void EnableDlgItem(int id, bool enable) override;
  void SetTimer(UINT id, UINT elapseMs) override;
  void KillTimer(UINT id) override;
  void PumpMessages() override;
  int RunMp3Settings(CAudioInfo& settings) override;
  int RunWmaSettings(CAudioInfo& settings) override;
  HWND GetOwnerWindow() override { return GetSafeHwnd(); }
  MMRESULT ChooseWavFormat(ACMFORMATCHOOSEA& afc) override;
  void ShowMessage(const std::string& text) override;
  void ShowWarning(const std::string& text, const std::string& caption) override;
  bool SendLogLine(const std::string& text, const std::string& windowTitle) override;
  // The output is written through a temporary file beside it, which takes the output's name at
  // the end (after a stop too); a failure leaves the file that was there as it was.
  std::string OutputFileFor(const std::string& outputPath) override;
  int OutputClosed(const std::string& outputPath, const std::string& written,
                   OutputEnd end) override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnInputBrowse();
  void OnOutputBrowse();
  void OnConversion();
  void OnStop();
  void OnSetting();
  void OnOutputTypeChange();
  // The batch dialog on this window's output type and settings; refused while a conversion runs.
  void OnBatch();
  void OnTimer(UINT_PTR nIDEvent);
  LRESULT OnBatStart(WPARAM wParam, LPARAM lParam);
  void OnClose();

  DECLARE_MESSAGE_MAP()

 private:
  CTempOutputFile m_output;  // before the job, which may still hold it when the window goes
  CConversionJob m_job;
  CComboBox m_OutputType;
  CProgressCtrl m_Progress;
  std::string m_strInputPath;
  std::string m_strOutputPath;
  std::string m_strStartFile;
  CBATDlg* m_pBatch = nullptr;  // the batch dialog while it runs
  HICON m_hIcon = nullptr;
};
