#pragma once
// Everything the conversion job needs of the window that drives it, and the only way the engine
// reaches a front end. The main dialog implements it with its controls; the command-line program
// and the tests implement it without a window.

#include <string>

#include "converter/control/cconversionquestions.h"
#include "converter/control/outputend.h"
#include "platform/win/wintypes.h"

// Controls of the main dialog that the job writes to.
inline constexpr int IDC_STATUS_TEXT = 1207;
inline constexpr int IDC_PROGRESS = 1208;
inline constexpr int IDC_STOP = 1206;
inline constexpr int IDC_CONVERSION = 1209;
// The progress timer and its period.
inline constexpr UINT kProgressTimer = 1;
inline constexpr UINT kProgressTimerMs = 500;
// Title of the log viewer's window that receives the error lines of a batch.
inline constexpr const char* kLogViewerTitle = "Jotter";

class CConversionHost : public CConversionQuestions {
 public:
  ~CConversionHost() override = default;

  // The texts of the input path field (1200) and the output path field (1204) into the two
  // strings (the framework's UpdateData(TRUE)).
  virtual void ReadPaths(std::string& input, std::string& output) = 0;
  // The two strings into the fields (UpdateData(FALSE)).
  virtual void WritePaths(const std::string& input, const std::string& output) = 0;
  // Item data of the selected entry of the output type list (1203); -1 without a selection.
  virtual int GetSelectedOutputType() = 0;

  virtual void SetProgressPos(int pos) = 0;                 // progress bar 1208
  virtual void SetStatusText(const std::string& text) = 0;  // status text 1207
  virtual void EnableDlgItem(int id, bool enable) = 0;      // buttons 1206 and 1209
  virtual void SetTimer(UINT id, UINT elapseMs) = 0;
  virtual void KillTimer(UINT id) = 0;

  // Dispatches every waiting message (reposting a quit message and stopping at it), then runs the
  // framework's idle processing when no quit was seen. Stop, the progress timer and every other
  // user action reach the job from in here.
  virtual void PumpMessages() = 0;

  // The output-path step. By default the encoder writes the output itself. A host may hand out
  // a temporary file here and put it in place (or remove it) in OutputClosed.
  virtual std::string OutputFileFor(const std::string& outputPath) { return outputPath; }
  // After the encoder has closed `written`, told how the conversion ended. 0, or the error
  // number the conversion ends with.
  virtual int OutputClosed(const std::string& outputPath, const std::string& written,
                           OutputEnd end) {
    (void)outputPath;
    (void)written;
    (void)end;
    return 0;
  }
  // What the tag step has to say of the output (a value cut to fit, a cover left out, tags that
  // could not be written): a line of the diagnostic log unless the host shows it otherwise.
  virtual void OutputNote(const std::string& text);
};
