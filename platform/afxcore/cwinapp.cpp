/*
 * Keeps the application objects in a chain whose newest member is current, and passes profile
 * reads and writes to the store of the object they are called on. Construction puts the object at
 * the head of the chain and opens a profile scope without a store; SetRegistryKey gives that scope
 * a store; destruction closes the scope and unlinks the object.
 */
#include "platform/afxcore/cwinapp.h"

#include <filesystem>

#include "platform/win/registry.h"
#include "platform/win/winbase.h"

namespace {

CWinApp* g_pCurrentApp = nullptr;

std::string ProgramTitle() {
  char path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (n == 0) return {};
  return std::filesystem::path(std::string(path, n)).stem().string();
}

}  // namespace

CWinApp* AfxGetApp() {
  return g_pCurrentApp;
}

CWnd* AfxGetMainWnd() {
  return g_pCurrentApp != nullptr ? g_pCurrentApp->m_pMainWnd : nullptr;
}

BOOL CWinApp::ProcessMessageFilter(int /*code*/, LPMSG /*msg*/) {
  return FALSE;
}

CWinApp::CWinApp(LPCSTR appName) : m_strAppName(appName ? appName : ProgramTitle()) {
  m_pszAppName = m_strAppName.c_str();
  m_pPreviousApp = g_pCurrentApp;
  g_pCurrentApp = this;
  // Until SetRegistryKey the program has no profile storage, whatever an earlier application had.
  m_pProfileScope = std::make_unique<ProfileStoreScope>(nullptr);
}

CWinApp::~CWinApp() {
  m_pProfileScope.reset();
  if (g_pCurrentApp == this) {
    g_pCurrentApp = m_pPreviousApp;
    return;
  }
  // Destroyed out of order: the object made after this one must not go back to it later.
  for (CWinApp* app = g_pCurrentApp; app != nullptr; app = app->m_pPreviousApp) {
    // With A, B and C made in that order and B destroyed first, C's previous object becomes A, so
    // destroying C later makes A current.
    if (app->m_pPreviousApp == this) {
      app->m_pPreviousApp = m_pPreviousApp;
      break;
    }
  }
}

void CWinApp::SetRegistryKey(LPCSTR root) {
  m_strRegistryKey = root ? root : "";
  m_pszRegistryKey = m_strRegistryKey.c_str();
  auto store = std::make_unique<ProfileStore>(m_strRegistryKey, m_strAppName);
  // The scope gets the new store before the next line destroys the old one, so a second call does
  // not leave it pointing at a freed store.
  m_pProfileScope->Reset(store.get());
  m_pProfile = std::move(store);
}

UINT CWinApp::GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue) {
  if (!m_pProfile || !section || !entry) return static_cast<UINT>(defaultValue);
  return m_pProfile->GetInt(section, entry, defaultValue);
}

BOOL CWinApp::WriteProfileInt(LPCSTR section, LPCSTR entry, int value) {
  if (!m_pProfile || !section || !entry) return FALSE;
  return m_pProfile->WriteInt(section, entry, value);
}

std::string CWinApp::GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue) {
  const std::string fallback = defaultValue ? defaultValue : "";
  if (!m_pProfile || !section || !entry) return fallback;
  return m_pProfile->GetString(section, entry, fallback);
}

BOOL CWinApp::WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value) {
  if (!m_pProfile || !section) return FALSE;
  // Tested before the value: a null entry removes the whole section even when a value is given.
  if (!entry) return m_pProfile->DeleteSection(section);
  if (!value) return m_pProfile->DeleteEntry(section, entry);
  return m_pProfile->WriteString(section, entry, value);
}
