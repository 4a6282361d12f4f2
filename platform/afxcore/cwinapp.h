#pragma once
// The framework's application object: its name, its profile storage and its start-up and
// shut-down hooks. One application object is current at a time (AfxGetApp).

#include <memory>
#include <string>
#include <vector>

#include "platform/afxcore/afxdefs.h"
#include "platform/afxcore/afxmsg.h"
#include "platform/afxcore/ccmdtarget.h"

class ProfileStore;
class ProfileStoreScope;
class CWnd;

// A command target: the application maps the commands no window handles (About, Help).
class CWinApp : public CCmdTarget {
 public:
  // Without a name the application is named after the program's file, without its extension.
  explicit CWinApp(LPCSTR appName = nullptr);
  ~CWinApp() override;

  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return 0; }
  // Sees every key of every dialog before the dialog does; TRUE when it handled the key.
  virtual BOOL ProcessMessageFilter(int code, LPMSG msg);

  // From now on the profile functions keep their values under
  // HKEY_CURRENT_USER\Software\root\(application name). root is taken as it is, even empty.
  // The store is the program's (ProfileStoreScope) while this application object is current.
  void SetRegistryKey(LPCSTR root);

  // Before SetRegistryKey there is no profile storage: reads give the default, writes fail.
  UINT GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue);
  BOOL WriteProfileInt(LPCSTR section, LPCSTR entry, int value);
  std::string GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue = nullptr);
  BOOL WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value);

  // The window whose end ends the program (a dialog application's main dialog, a frame).
  CWnd* m_pMainWnd = nullptr;
  // Point into texts the application object owns.
  std::vector<std::string> m_arguments;  // the command line without the program

  LPCSTR m_pszAppName = nullptr;
  LPCSTR m_pszRegistryKey = nullptr;

 private:
  std::string m_strAppName;
  std::string m_strRegistryKey;
  std::unique_ptr<ProfileStore> m_pProfile;
  std::unique_ptr<ProfileStoreScope> m_pProfileScope;
  CWinApp* m_pPreviousApp = nullptr;
};

// The current application object, or null.
CWinApp* AfxGetApp();
// The current application's main window, or null.
CWnd* AfxGetMainWnd();
