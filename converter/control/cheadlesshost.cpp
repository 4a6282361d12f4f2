/*
 * Records the events of a conversion and answers its questions through optional handlers. Started
 * resets the run's state, PassStarted counts a pass and clears the progress, and Finished keeps
 * how the run ended. Warnings and messages are not cleared between runs, so their lists keep
 * growing.
 */
#include "converter/control/cheadlesshost.h"

void CHeadlessHost::Started() {
  m_bRunning = true;
  m_nPasses = 0;
  m_bComplete = false;
  m_progress = {};
}

void CHeadlessHost::PassStarted() {
  ++m_nPasses;
  m_progress = {};
}

void CHeadlessHost::Progress(const CConversionProgress& progress) {
  // Stored before the handler runs, so LastProgress already gives this block's values there.
  m_progress = progress;
  if (m_onProgress) m_onProgress();
}

void CHeadlessHost::Finished(int /*result*/, bool complete) {
  m_bRunning = false;
  m_bComplete = complete;
}

int CHeadlessHost::RunMp3Settings(CAudioInfo& settings) {
  // Without a handler, 0 counts as OK and the settings stay unchanged.
  return m_mp3Dialog ? m_mp3Dialog(settings) : 0;
}

int CHeadlessHost::RunWmaSettings(CAudioInfo& settings) {
  return m_wmaDialog ? m_wmaDialog(settings) : 0;
}

int CHeadlessHost::RunFormatSettings(OutputType type, CFormatSettings& settings) {
  return m_formatDialog ? m_formatDialog(type, settings) : 0;
}

void CHeadlessHost::ShowWarning(const std::string& text, const std::string& caption) {
  m_warnings.push_back({caption, text});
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
