/*
 * Runs dialogs and loads icons from the resource library of the CUipackLibrary constructed last.
 * Its constructor publishes the object in a file-wide pointer that both free functions read, so
 * they find nothing before it exists or after it is destroyed.
 */
#include "converter/settings/uipackdialog.h"

#include "platform/afx/afxresource.h"

namespace {

CUipackLibrary* g_pLibrary = nullptr;

}  // namespace

CUipackLibrary::CUipackLibrary(LPCSTR name) : m_hModule(LoadLibraryA(name)) {
  g_pLibrary = this;
}

CUipackLibrary::~CUipackLibrary() {
  // Destroying an object that is no longer the published one leaves the newer one in use.
  if (g_pLibrary == this) g_pLibrary = nullptr;
  if (m_hModule != nullptr) FreeLibrary(m_hModule);
}

INT_PTR RunUipackDialog(CDialog& dialog, UINT templateNumber) {
  HMODULE module = g_pLibrary != nullptr ? g_pLibrary->Module() : nullptr;
  if (module == nullptr) return -1;
  HRSRC resource = FindResourceA(module, MAKEINTRESOURCE(templateNumber), RT_DIALOG);
  if (resource == nullptr) return -1;
  HGLOBAL data = LoadResource(module, resource);
  if (data == nullptr) return -1;
  if (!dialog.InitModalIndirect(static_cast<LPCDLGTEMPLATE>(LockResource(data)), nullptr))
    return -1;
  return dialog.DoModal();
}

HICON LoadUipackIcon(UINT iconNumber) {
  HMODULE module = g_pLibrary != nullptr ? g_pLibrary->Module() : nullptr;
  return module != nullptr ? LoadIconA(module, MAKEINTRESOURCE(iconNumber)) : nullptr;
}
