/*
 * Overrides startup, shutdown and command routing, and adds the handler that opens the about box.
 */
#pragma once
// The viewer's application object.

#include "platform/afx/afxapp.h"

class CJotterApp : public CDocApp {
 public:
  CJotterApp();
  BOOL InitInstance() override;
  int ExitInstance() override;
  BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI) override;
  void OnAppAbout();
};
