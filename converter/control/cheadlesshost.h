#pragma once
// A host without a window, for the command line and the tests: it keeps what the events told
// (the output's name, whether a conversion runs, its passes and its end); the settings dialogs
// and the format chooser accept the record as it is unless told otherwise; warnings and message
// boxes are kept in lists (and handed to a handler when one is set); log lines go to a sink when
// one is set.

#include <functional>
#include <string>
#include <vector>

#include "converter/control/cconversionhost.h"
#include "converter/control/cconversionquestions.h"
#include "platform/acm/acmchoose.h"

class CHeadlessHost : public CConversionHost, public CConversionQuestions {
 public:
  struct Warning {
    std::string caption;
    std::string text;
  };

  CHeadlessHost() = default;
  ~CHeadlessHost() override = default;

  // ---- set up -----------------------------------------------------------------------------------
  // Runs in every Progress: where a driver presses Stop or changes settings mid-run.
  void SetProgressHandler(std::function<void()> handler) { m_onProgress = std::move(handler); }
  void SetMp3Settings(std::function<int(CAudioInfo&)> dialog) { m_mp3Dialog = std::move(dialog); }
  void SetWmaSettings(std::function<int(CAudioInfo&)> dialog) { m_wmaDialog = std::move(dialog); }
  void SetFormatSettings(std::function<int(OutputType, CFormatSettings&)> dialog) {
    m_formatDialog = std::move(dialog);
  }
  void SetWarningHandler(std::function<void(const Warning&)> handler) {
    m_onWarning = std::move(handler);
  }
  // Answers the codec manager's format chooser; without one OK keeps the offered format.
  void SetWavFormatChooser(wavro::acm::FormatChooser chooser) { m_chooser = std::move(chooser); }
  void SetMessageHandler(std::function<void(const std::string&)> handler) {
    m_onMessage = std::move(handler);
  }
  // Receives (text, window title); its result tells whether a viewer took the line.
  void SetLogSink(std::function<bool(const std::string&, const std::string&)> sink) {
    m_logSink = std::move(sink);
  }

  // ---- state ------------------------------------------------------------------------------------
  // The output the last conversion named.
  const std::string& OutputPath() const { return m_strOutput; }
  // Between Started and Finished.
  bool IsRunning() const { return m_bRunning; }
  // Passes begun by the last conversion.
  int Passes() const { return m_nPasses; }
  // Whether the last conversion ran to the end of its input (Finished's complete).
  bool Complete() const { return m_bComplete; }
  const CConversionProgress& LastProgress() const { return m_progress; }
  const std::vector<Warning>& Warnings() const { return m_warnings; }
  const std::vector<std::string>& Messages() const { return m_messages; }

  // ---- CConversionHost --------------------------------------------------------------------------
  void OutputNamed(const std::string& output) override { m_strOutput = output; }
  void Started() override;
  void PassStarted() override;
  void Progress(const CConversionProgress& progress) override;
  void PassFinished() override {}
  void Finished(int result, bool complete) override;

  // ---- CConversionQuestions ---------------------------------------------------------------------
  int RunMp3Settings(CAudioInfo& settings) override;
  int RunWmaSettings(CAudioInfo& settings) override;
  int RunFormatSettings(OutputType type, CFormatSettings& settings) override;
  HWND GetOwnerWindow() override { return nullptr; }
  void ShowWarning(const std::string& text, const std::string& caption) override;
  MMRESULT ChooseWavFormat(ACMFORMATCHOOSEA& afc) override;
  void ShowMessage(const std::string& text) override;
  bool SendLogLine(const std::string& text, const std::string& windowTitle) override;

 private:
  std::string m_strOutput;
  bool m_bRunning = false;
  int m_nPasses = 0;
  bool m_bComplete = false;
  CConversionProgress m_progress;
  std::vector<Warning> m_warnings;
  std::vector<std::string> m_messages;
  std::function<void()> m_onProgress;
  std::function<int(CAudioInfo&)> m_mp3Dialog;
  std::function<int(CAudioInfo&)> m_wmaDialog;
  std::function<int(OutputType, CFormatSettings&)> m_formatDialog;
  std::function<void(const Warning&)> m_onWarning;
  wavro::acm::FormatChooser m_chooser;
  std::function<void(const std::string&)> m_onMessage;
  std::function<bool(const std::string&, const std::string&)> m_logSink;
};
