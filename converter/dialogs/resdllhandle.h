#pragma once
// The resource library "Uipack.dll" (libUipack.so beside the program): loaded once at start-up,
// it serves the dialog templates of the MP3, WMA and volume dialogs and of the about box, and
// some icons. Without it those dialogs do not open.

#include <string>

#include "platform/afx/afxdialog.h"
#include "platform/win/winbase.h"

inline constexpr const char* kResourceLibraryName = "Uipack.dll";

class ResDllHandle {
 public:
  explicit ResDllHandle(LPCSTR name = nullptr);
  virtual ~ResDllHandle();
  ResDllHandle(const ResDllHandle&) = delete;
  ResDllHandle& operator=(const ResDllHandle&) = delete;

  // Frees the current library and loads name (the program's folder first); whether one is loaded.
  bool Load(LPCSTR name);
  void Free();
  // Runs dialog modally from the library's template number, with no parent window: its modal
  // result, or -1 when it was not shown (no library, no such template, one that does not read).
  INT_PTR RunDialog(CDialog* dialog, UINT templateNumber);
  // An icon of the library; null without a library or such an icon.
  HICON LoadLibraryIcon(UINT iconNumber);

  // Why the last Load failed, naming the file; empty while a library is loaded.
  const std::string& LoadError() const { return m_strLoadError; }

  HMODULE m_hModule = nullptr;

 private:
  std::string m_strLoadError;
};

// The converter's one resource library, loaded with "Uipack.dll" when first asked for; the
// program asks during its static initialisation.
ResDllHandle& TheResDll();
