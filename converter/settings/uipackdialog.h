#pragma once
// The resource library "Uipack.dll" that holds the templates of the MP3, WMA and volume dialogs:
// one object loads it for the program's whole run, and dialogs run from its templates.

#include "platform/afx/afxdialog.h"
#include "platform/win/winbase.h"

class CUipackLibrary {
 public:
  // Loads the library (beside the program first); a missing library is no error.
  explicit CUipackLibrary(LPCSTR name = "Uipack.dll");
  CUipackLibrary(const CUipackLibrary&) = delete;
  CUipackLibrary& operator=(const CUipackLibrary&) = delete;
  virtual ~CUipackLibrary();

  HMODULE Module() const { return m_hModule; }

 private:
  HMODULE m_hModule = nullptr;
};

// The dialog's modal result from the loaded library's template, or -1 when no library is loaded
// or it lacks the template.
INT_PTR RunUipackDialog(CDialog& dialog, UINT templateNumber);
// An icon of the loaded library, or null.
HICON LoadUipackIcon(UINT iconNumber);
