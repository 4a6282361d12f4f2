/*
 * Starts and ends the viewer. Startup prepares the framework, ties document, frame and view
 * together in one template and lets the command line open the window; the exit step can write the
 * list to a file named by the environment. Commands other than the about box go on to the base
 * class.
 */
#include "viewer/cjotterapp.h"

#include <cstdlib>

#include "common/cinicreate.h"
#include "platform/afx/afxmsgbox.h"
#include "viewer/caboutdlg.h"
#include "viewer/cjotterdoc.h"
#include "viewer/cjotterview.h"
#include "viewer/cmainframe.h"
#include "viewer/jotterresources.h"
#include "viewer/resource.h"

CJotterApp::CJotterApp() : CDocApp("Jotter") {}

BOOL CJotterApp::InitInstance() {
  // Comes first because the message box and the document template below refer to their resources
  // by id.
  RegisterJotterResources();

  INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&init);
  CDocApp::InitInstance();
  if (!AfxOleInit()) {
    AfxMessageBox(IDP_OLE_INIT_FAILED, MB_OK);
    return FALSE;
  }
  AfxEnableControlContainer();
  SetRegistryKey(GetRegistryRoot().c_str());
  LoadStdProfileSettings(0);

  AddDocTemplate(CSingleDocTemplate::Create<CJotterDoc, CMainFrame, CJotterView>(IDR_MAINFRAME));

  CCommandLineInfo cmdInfo;
  ParseCommandLine(cmdInfo);
  if (!ProcessShellCommand(cmdInfo)) return FALSE;

  // Processing the command line creates the frame through the template, so m_pMainWnd can be used
  // only after it succeeded.
  m_pMainWnd->ShowWindow(SW_SHOW);
  m_pMainWnd->SetWindowText("Jotter");
  m_pMainWnd->UpdateWindow();
  return TRUE;
}

int CJotterApp::ExitInstance() {
  // For scripted runs: the list as it stands at the end, in the form Save As writes.
  if (const char* dump = std::getenv("WAVRO_JOTTER_DUMP"); dump != nullptr && dump[0] != '\0')
    if (CSingleDocTemplate* docTemplate = GetDocTemplate(); docTemplate && docTemplate->GetFrame())
      if (auto* view = dynamic_cast<CJotterView*>(docTemplate->GetFrame()->GetActiveView()))
        view->SaveRows(dump);
  return CDocApp::ExitInstance();
}

BOOL CJotterApp::OnCmdMsg(UINT nID, CCmdUI* pCmdUI) {
  if (nID == ID_APP_ABOUT) {
    // With a pCmdUI the call only asks for the item's state, so no dialog may open.
    if (pCmdUI == nullptr) OnAppAbout();
    return TRUE;
  }
  return CDocApp::OnCmdMsg(nID, pCmdUI);
}

void CJotterApp::OnAppAbout() {
  CAboutDlg aboutDlg;
  aboutDlg.DoModal();
}
