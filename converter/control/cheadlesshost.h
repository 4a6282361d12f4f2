#pragma once
// A host without a window: the fields, the progress display and the buttons are plain values;
// settings dialogs and the format chooser accept the record as it is unless told otherwise;
// warnings and message boxes are kept in lists (and handed to a handler when one is set); log
// lines go to a sink when one is set.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "converter/control/cconversionhost.h"
#include "platform/acm/acmchoose.h"

class CHeadlessHost : public CConversionHost {
 public:
  struct Warning {
    std::string caption;
    std::string text;
  };

  CHeadlessHost() = default;
  ~CHeadlessHost() override = default;

  // ---- set up -----------------------------------------------------------------------------------
  void SetPaths(const std::string& input, const std::string& output);
  void SetSelectedOutputType(int type) { m_nSelectedType = type; }
  // Runs inside every PumpMessages: where a driver presses Stop or changes settings mid-run.
  void SetPumpHandler(std::function<void()> handler) { m_onPump = std::move(handler); }
  void SetMp3Settings(std::function<int(CAudioInfo&)> dialog) { m_mp3Dialog = std::move(dialog); }
  void SetWmaSettings(std::function<int(CAudioInfo&)> dialog) { m_wmaDialog = std::move(dialog); }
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
  const std::string& InputPath() const { return m_strInput; }
  const std::string& OutputPath() const { return m_strOutput; }
  int ProgressPos() const { return m_nProgress; }
  const std::string& StatusText() const { return m_strStatus; }
  // Controls start enabled, except Stop (1206).
  bool IsEnabled(int id) const;
  bool IsTimerRunning(UINT id) const;
  const std::vector<Warning>& Warnings() const { return m_warnings; }
  const std::vector<std::string>& Messages() const { return m_messages; }

  // ---- CConversionHost --------------------------------------------------------------------------
  void ReadPaths(std::string& input, std::string& output) override;
  void WritePaths(const std::string& input, const std::string& output) override;
  int GetSelectedOutputType() override { return m_nSelectedType; }
  void SetProgressPos(int pos) override { m_nProgress = pos; }
  void SetStatusText(const std::string& text) override { m_strStatus = text; }
  void EnableDlgItem(int id, bool enable) override { m_enabled[id] = enable; }
  void SetTimer(UINT id, UINT elapseMs) override { m_timers[id] = elapseMs; }
  void KillTimer(UINT id) override { m_timers.erase(id); }
  void PumpMessages() override;
  int RunMp3Settings(CAudioInfo& settings) override;
  int RunWmaSettings(CAudioInfo& settings) override;
  HWND GetOwnerWindow() override { return nullptr; }
  void ShowWarning(const std::string& text, const std::string& caption) override;
  MMRESULT ChooseWavFormat(ACMFORMATCHOOSEA& afc) override;
  void ShowMessage(const std::string& text) override;
  bool SendLogLine(const std::string& text, const std::string& windowTitle) override;

 private:
  std::string m_strInput;
  std::string m_strOutput;
  int m_nSelectedType = 0;
  int m_nProgress = 0;
  std::string m_strStatus;
  std::map<int, bool> m_enabled{{IDC_STOP, false}};
  std::map<UINT, UINT> m_timers;
  std::vector<Warning> m_warnings;
  std::vector<std::string> m_messages;
  std::function<void()> m_onPump;
  std::function<int(CAudioInfo&)> m_mp3Dialog;
  std::function<int(CAudioInfo&)> m_wmaDialog;
  std::function<void(const Warning&)> m_onWarning;
  wavro::acm::FormatChooser m_chooser;
  std::function<void(const std::string&)> m_onMessage;
  std::function<bool(const std::string&, const std::string&)> m_logSink;
};
