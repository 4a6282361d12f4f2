#pragma once
// How the conversion job talks to whatever drives it. The paths and the output type come in with
// CConversionJob::OnConversion; what the conversion does goes out as the events below; what it
// asks of the user goes through CConversionQuestions. The main window maps the events onto its
// controls; the command line onto its progress lines; the tests record them.
//
// One conversion, as its events tell it:
//   OutputNamed, Started, then for every pass PassStarted and Progress before each block,
//   PassFinished between the two passes of a two-pass conversion, and Finished.
// A conversion refused before it starts (no input, an input that cannot be decoded) has its
// error report and no event.

#include <cstdint>
#include <string>

#include "converter/control/outputend.h"

// Title of the log viewer's window that receives the error lines of a batch.
inline constexpr const char* kLogViewerTitle = "Jotter";

// What a conversion has done so far.
struct CConversionProgress {
  double percent = 0;         // of the input decoded, 0 to 100
  std::uint32_t totalMs = 0;  // processing time of this pass, the time in Progress left out
  bool firstOfTwoPasses = false;
};

class CConversionHost {
 public:
  virtual ~CConversionHost() = default;

  // The output file is named: the output path, or the input's when it was empty, with the
  // type's extension, and another name when it would replace the input.
  virtual void OutputNamed(const std::string& output) = 0;
  // The conversion is under way until Finished; a settings dialog or the chooser may follow.
  virtual void Started() = 0;
  // A pass begins with nothing of it done: the first, or the second of two.
  virtual void PassStarted() = 0;
  // Before every block of a pass. The host lets its user act from in here (the window dispatches
  // its waiting messages): Stop, a change of the settings and every other command reach the job
  // this way, and the time spent here is not processing time.
  virtual void Progress(const CConversionProgress& progress) = 0;
  // The first of two passes has reached the end of the input.
  virtual void PassFinished() = 0;
  // The conversion is over, its encoder closed and any failure already reported. result: 0, -2
  // (cancelled) or an error number; complete: the last pass ran to the end of the input with no
  // failure and no Stop.
  virtual void Finished(int result, bool complete) = 0;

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
