#include "converter/app/cwavroapp.h"

#include <cctype>
#include <filesystem>

#include "common/filefunctions.h"
#include "common/localtext.h"
#include "converter/desktop/openinshell.h"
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

namespace {

// A local path as a file address, the bytes an address cannot hold percent-encoded.
std::string FileAddress(const std::string& path) {
  constexpr const char* kHex = "0123456789ABCDEF";
  std::string address = "file://";
  for (const unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      address += static_cast<char>(c);
    } else {
      address += '%';
      address += kHex[c >> 4];
      address += kHex[c & 0xF];
    }
  }
  return address;
}

}  // namespace

void CWavroApp::OnHelp() {
  // The document holds both languages; a Japanese system opens it at its Japanese part.
  if (IsJapanese()) {
    OpenInShell(FileAddress(GetModuleFolder() + kHelpFile) + "#ja");
    return;
  }
  OpenHelpFile(kHelpFile);
}

void CWavroApp::OnAbout() {
  RunAbout();
}
