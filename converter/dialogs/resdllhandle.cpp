/*
 * Holds at most one library: Load lets go of the old one first, so after a failed Load there is
 * none, and RunDialog and LoadLibraryIcon answer -1 and null. Templates and icons are looked up
 * afresh in each call.
 */
#include "converter/dialogs/resdllhandle.h"

#include "platform/afx/afxresource.h"

ResDllHandle::ResDllHandle(LPCSTR name) {
  if (name != nullptr) Load(name);
}

ResDllHandle::~ResDllHandle() {
  Free();
}

bool ResDllHandle::Load(LPCSTR name) {
  Free();
  m_hModule = LoadLibraryA(name);
  m_strLoadError = m_hModule != nullptr ? std::string() : LastLoadLibraryError();
  return m_hModule != nullptr;
}

void ResDllHandle::Free() {
  if (m_hModule != nullptr) FreeLibrary(m_hModule);
  // Cleared, so that the destructor after Free does not release the library twice.
  m_hModule = nullptr;
}

INT_PTR ResDllHandle::RunDialog(CDialog* dialog, UINT templateNumber) {
  if (m_hModule == nullptr || dialog == nullptr) return -1;
  HRSRC resource = FindResourceA(m_hModule, MAKEINTRESOURCE(templateNumber), RT_DIALOG);
  if (resource == nullptr) return -1;
  HGLOBAL data = LoadResource(m_hModule, resource);
  if (data == nullptr) return -1;
  if (!dialog->InitModalIndirect(static_cast<LPCDLGTEMPLATE>(LockResource(data)), nullptr))
    return -1;
  return dialog->DoModal();
}

HICON ResDllHandle::LoadLibraryIcon(UINT iconNumber) {
  if (m_hModule == nullptr) return nullptr;
  return LoadIconA(m_hModule, MAKEINTRESOURCE(iconNumber));
}

ResDllHandle& TheResDll() {
  // Built in the first call, once even when several threads meet here, and freed at program exit.
  static ResDllHandle library(kResourceLibraryName);
  return library;
}
