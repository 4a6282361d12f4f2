#pragma once
// The folder browser of the batch dialog: opens on a start folder and returns the chosen folder
// without trailing separators, or the start folder unchanged when the user cancels.

#include <string>

#include "platform/afx/afxwnd.h"

inline constexpr const char* kBrowseTitle = "フォルダの選択";

class CBrowse {
 public:
  CBrowse() = default;
  virtual ~CBrowse() = default;

  std::string Browse(const std::string& startFolder, CWnd* owner);
  // Preselects the start folder in the opened browser.
  virtual void OnInitialized(HWND browser);

  std::string m_strStartFolder;
};
