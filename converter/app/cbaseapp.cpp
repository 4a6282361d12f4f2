#include "converter/app/cbaseapp.h"

#include "common/cinicreate.h"
#include "common/filefunctions.h"
#include "converter/desktop/openinshell.h"
#include "foundation/pathfunctions.h"
#include "platform/afx/afxapp.h"
#include "platform/afx/afxwnd.h"

// clang-format off
BEGIN_MESSAGE_MAP(CBaseApp, CWinApp)
END_MESSAGE_MAP()
// clang-format on

void CBaseApp::InitApp(UINT acceleratorId) {
  INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&init);
  CWinApp::InitInstance();
  m_hAccel = LoadAccelerators(nullptr, MAKEINTRESOURCE(acceleratorId));
  // Every stored value lives under Software\(root)\(application name) from here on.
  SetRegistryKey(GetRegistryRoot().c_str());
}

void CBaseApp::OpenHelpFile(const std::string& fileName) {
  OpenInShell(GetModuleFolder() + fileName);
}

BOOL CBaseApp::ProcessMessageFilter(int code, LPMSG msg) {
  // The keyboard table meets the keys of every dialog first, for the main window.
  if (m_hAccel != nullptr && m_pMainWnd != nullptr &&
      TranslateAccelerator(m_pMainWnd->GetSafeHwnd(), m_hAccel, msg))
    return TRUE;
  return CWinApp::ProcessMessageFilter(code, msg);
}
