#pragma once
// The application base of the converter: common start-up, the keyboard table that every dialog's
// keys meet first, and opening files of the program's folder with the shell.

#include <string>

#include "platform/afx/afxkeyboard.h"
#include "platform/afxcore/cwinapp.h"

class CBaseApp : public CWinApp {
 public:
  explicit CBaseApp(LPCSTR appName = nullptr) : CWinApp(appName) {}

  // Common controls, the framework's start-up, keyboard table acceleratorId and the registry
  // root from Setting.ini.
  virtual void InitApp(UINT acceleratorId);
  // Opens fileName of the program's folder with the desktop's program for it, without waiting.
  virtual void OpenHelpFile(const std::string& fileName);

  BOOL ProcessMessageFilter(int code, LPMSG msg) override;

  HACCEL m_hAccel = nullptr;

 protected:
  DECLARE_MESSAGE_MAP()
};
