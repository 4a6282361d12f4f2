/*
 * Keeps in memory what the conversion job reads from and writes to its host. Both path setters
 * fill the same two strings, so a driver sees the paths the job wrote back. Steps that would need
 * a user call a handler when one is set. Otherwise the settings steps answer 0, the chooser
 * MMSYSERR_NOERROR and the log false.
 */
#include "converter/control/cheadlesshost.h"

void CHeadlessHost::SetPaths(const std::string& input, const std::string& output) {
  m_strInput = input;
  m_strOutput = output;
}

bool CHeadlessHost::IsEnabled(int id) const {
  const auto it = m_enabled.find(id);
  // An id without an entry counts as enabled, so the map needs entries just for controls that were
  // switched.
  return it == m_enabled.end() || it->second;
}

bool CHeadlessHost::IsTimerRunning(UINT id) const {
  return m_timers.count(id) != 0;
}

void CHeadlessHost::ReadPaths(std::string& input, std::string& output) {
  input = m_strInput;
  output = m_strOutput;
}

void CHeadlessHost::WritePaths(const std::string& input, const std::string& output) {
  m_strInput = input;
  m_strOutput = output;
}

void CHeadlessHost::PumpMessages() {
  if (m_onPump) m_onPump();
}

int CHeadlessHost::RunMp3Settings(CAudioInfo& settings) {
  return m_mp3Dialog ? m_mp3Dialog(settings) : 0;
}

int CHeadlessHost::RunWmaSettings(CAudioInfo& settings) {
  return m_wmaDialog ? m_wmaDialog(settings) : 0;
}

void CHeadlessHost::ShowWarning(const std::string& text, const std::string& caption) {
  m_warnings.push_back({caption, text});
  // Stored first, so the handler already finds this warning in Warnings().
  if (m_onWarning) m_onWarning(m_warnings.back());
}

bool CHeadlessHost::SendLogLine(const std::string& text, const std::string& windowTitle) {
  return m_logSink ? m_logSink(text, windowTitle) : false;
}

MMRESULT CHeadlessHost::ChooseWavFormat(ACMFORMATCHOOSEA& afc) {
  return m_chooser ? m_chooser(afc) : MMSYSERR_NOERROR;
}

void CHeadlessHost::ShowMessage(const std::string& text) {
  m_messages.push_back(text);
  if (m_onMessage) m_onMessage(text);
}
