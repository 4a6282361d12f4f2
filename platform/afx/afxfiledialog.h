#pragma once
// The platform's standard open and save dialogs.

#include <functional>
#include <optional>
#include <string>

#include "platform/afx/afxuidefs.h"

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

class CWnd;

class CFileDialog {
 public:
  // filter: pairs of "description|pattern|", ending in "||", as on the platform.
  explicit CFileDialog(BOOL openFileDialog, LPCSTR defExt = nullptr, LPCSTR fileName = nullptr,
                       DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       LPCSTR filter = nullptr, CWnd* parentWnd = nullptr);
  virtual ~CFileDialog() = default;

  // IDOK with a chosen name, IDCANCEL when the user cancelled.
  virtual INT_PTR DoModal();
  std::string GetPathName() const { return m_strPathName; }

  BOOL m_bOpenFileDialog;
  std::string m_strDefExt;
  std::string m_strFileName;
  DWORD m_dwFlags;
  std::string m_strFilter;
  std::string m_strTitle;  // empty: the platform's "Open" or "Save As"

 private:
  CWnd* m_pParentWnd;
  std::string m_strPathName;
};

namespace afx {

// Tests answer file dialogs: the handler sees the dialog and returns the chosen path, or
// nothing for a cancel. An empty handler restores the real dialogs.
using FileDialogHandler = std::function<std::optional<std::string>(const CFileDialog& dialog)>;
void SetFileDialogHandlerForTesting(FileDialogHandler handler);

}  // namespace afx
