#pragma once
// The converter's main window: input and output paths, the output type, the settings hub, Stop
// and Conversion, and the progress display. It hosts the conversion job: it hands the job the
// paths and the type when Conversion is pressed, shows the job's events on its controls,
// dispatches its messages while the job yields between blocks, and answers the job's questions
// with the settings dialogs, the codec manager's chooser and message boxes.

#include <string>

#include "converter/control/cconversionhost.h"
#include "converter/control/cconversionjob.h"
#include "converter/control/cconversionquestions.h"
#include "converter/control/ctempoutputfile.h"
#include "converter/dialogs/cbasedialog.h"

// The number of the registered message "WM_BATSTART_AUDIO" (the program's start-up obtains it).
extern const UINT WM_BATSTART_AUDIO;
// The progress display's timer and its period.
inline constexpr UINT kProgressTimer = 1;
inline constexpr UINT kProgressTimerMs = 500;

class CBATDlg;

class CWavroDlg : public CBaseDialog, public CConversionHost, public CConversionQuestions {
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

  // The texts of the input path field (1200) and the output path field (1204) into the two
  // strings (the framework's UpdateData(TRUE)).
  virtual void ReadPaths(std::string& input, std::string& output);
  // Dispatches every waiting message (reposting a quit message and stopping at it), then runs the
  // framework's idle processing when no quit was seen.
  virtual void PumpMessages();
  // Item data of the selected entry of the output type list (1203); -1 without a selection.
  int GetSelectedOutputType();

  // ---- CConversionHost: the job's events on the controls ----
  void OutputNamed(const std::string& output) override;
  void Started() override;
  void PassStarted() override;
  void Progress(const CConversionProgress& progress) override;
  void PassFinished() override;
  void Finished(int result, bool complete) override;

  // ---- CConversionQuestions ----
  int RunMp3Settings(CAudioInfo& settings) override;
  int RunWmaSettings(CAudioInfo& settings) override;
  int RunFormatSettings(OutputType type, CFormatSettings& settings) override;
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
  // With loudness normalisation on: the input measured first, then converted with the gain that
  // meets target in place of the volume; a batch's viewer hears of the loudness and the gain.
  void ConvertNormalized(const std::string& input, const std::string& output, double target);
  // The end of a pass on the progress display and the buttons.
  void ShowRunEnd(bool complete);
  void EnableButton(int id, bool enable);

  CTempOutputFile m_output;  // before the job, which may still hold it when the window goes
  CConversionJob m_job;
  int m_nOutputType = kOutputWav;  // the type list's item data, kept in the profile
  CComboBox m_OutputType;
  CProgressCtrl m_Progress;
  std::string m_strInputPath;
  std::string m_strOutputPath;
  std::string m_strStartFile;
  CBATDlg* m_pBatch = nullptr;  // the batch dialog while it runs
  bool m_bMeasuring = false;    // the loudness of the input is measured before its conversion
  bool m_bRunComplete = false;  // the last conversion ended at the end of its input, without error
  HICON m_hIcon = nullptr;
};
