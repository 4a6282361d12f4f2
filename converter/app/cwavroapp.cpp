/*
 * Runs the program as one modal dialog: InitInstance prepares the framework, blocks in DoModal
 * until the window closes and returns FALSE, while the message map brings Help and About commands
 * here.
 */
#include "converter/app/cwavroapp.h"

#include <filesystem>

#include "converter/resources/resource.h"
#include "converter/settings/cmyaboutdlg.h"
#include "converter/window/cwavrodlg.h"
#include "platform/afx/afxapp.h"

// clang-format off
BEGIN_MESSAGE_MAP(CWavroApp, CBaseApp)
  ON_COMMAND(ID_HELP, &CWavroApp::OnHelp)
  ON_COMMAND(ID_APP_ABOUT, &CWavroApp::OnAbout)
END_MESSAGE_MAP()
// clang-format on

CWavroApp::CWavroApp() : CBaseApp("Wavro") {}

BOOL CWavroApp::InitInstance() {
  RegisterWavroResources();
  AfxEnableControlContainer();
  InitApp(IDR_ACCELERATOR);

  CWavroDlg dialog(nullptr);
  dialog.SetStartFile(StartFile(m_arguments));
  // The dialog lives on this stack frame, so the pointer is cleared again before the object goes.
  m_pMainWnd = &dialog;
  dialog.DoModal();
  m_pMainWnd = nullptr;
  // The dialog has saved its settings on the way out; no message loop follows.
  return FALSE;
}

std::string CWavroApp::StartFile(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument.empty()) continue;
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(argument, ec);
    // Normalising is purely textual, so the file need not exist: "x/../a b.wav" becomes "a b.wav"
    // in the current directory.
    return ec ? argument : full.lexically_normal().string();
  }
  return {};
}

void CWavroApp::OnHelp() {
  OpenHelpFile(kHelpFile);
}

void CWavroApp::OnAbout() {
  RunAbout();
}
