#include "converter/dialogs/cbrowse.h"

#include <climits>
#include <vector>

#include "platform/afx/afxshell.h"
#include "platform/com/combase.h"

namespace {

int BrowseCallback(HWND hwnd, UINT msg, LPARAM, LPARAM data) {
  if (msg == BFFM_INITIALIZED) reinterpret_cast<CBrowse*>(data)->OnInitialized(hwnd);
  return 0;
}

// Path separators at the end go ('/' here, '\' as on the platform); the root folder stays "/".
// UTF-8 never has these bytes inside a character, so no character is cut.
std::string TrimTrailingSeparators(const std::string& path) {
  const std::size_t last = path.find_last_not_of("/\\");
  if (last == std::string::npos) return path.empty() ? path : std::string("/");
  return path.substr(0, last + 1);
}

}  // namespace

std::string CBrowse::Browse(const std::string& startFolder, CWnd* owner) {
  m_strStartFolder = startFolder;
  char displayName[MAX_PATH] = "";
  BROWSEINFOA info;
  info.hwndOwner = owner != nullptr ? owner->GetSafeHwnd() : nullptr;
  info.pidlRoot = nullptr;
  info.pszDisplayName = displayName;
  info.lpszTitle = kBrowseTitle;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
  info.lpfn = BrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(this);
  LPITEMIDLIST item = SHBrowseForFolderA(&info);
  std::string result = m_strStartFolder;
  if (item != nullptr) {
    // The platform's path limit, not 260 bytes: a deeper folder would come back cut.
    std::vector<char> path(PATH_MAX);
    if (SHGetPathFromIDListEx(item, path.data(), static_cast<DWORD>(path.size()), 0))
      result = TrimTrailingSeparators(path.data());
  }
  CoTaskMemFree(item);
  return result;
}

void CBrowse::OnInitialized(HWND browser) {
  SendMessageA(browser, BFFM_SETSELECTION, TRUE,
               reinterpret_cast<LPARAM>(m_strStartFolder.c_str()));
}
