#pragma once
// The shell's folder browser: a modal folder chooser that tells its caller when it is ready
// (BFFM_INITIALIZED), takes a preselected folder (BFFM_SETSELECTION) and returns the chosen
// folder as an item list allocated with CoTaskMemAlloc.

#include <functional>
#include <optional>
#include <string>

#include "platform/afx/afxuidefs.h"

struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_ABSOLUTE = LPITEMIDLIST;
using BFFCALLBACK = int (*)(HWND hwnd, UINT msg, LPARAM lParam, LPARAM data);

inline constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
inline constexpr UINT BIF_EDITBOX = 0x0010;
inline constexpr UINT BIF_NEWDIALOGSTYLE = 0x0040;
inline constexpr UINT BFFM_INITIALIZED = 1;
inline constexpr UINT BFFM_SETSELECTIONA = WM_USER + 102;  // wParam TRUE: lParam is a path text
inline constexpr UINT BFFM_SETSELECTION = BFFM_SETSELECTIONA;

struct BROWSEINFOA {
  HWND hwndOwner = nullptr;
  LPCITEMIDLIST pidlRoot = nullptr;  // null: the whole file system
  LPSTR pszDisplayName = nullptr;    // MAX_PATH bytes: the chosen folder's name
  LPCSTR lpszTitle = nullptr;
  UINT ulFlags = 0;
  BFFCALLBACK lpfn = nullptr;
  LPARAM lParam = 0;
  int iImage = 0;
};
using BROWSEINFO = BROWSEINFOA;

// The chosen folder, null when the user cancelled (or the browser could not open). Free the
// result with CoTaskMemFree.
LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* info);
// The path of an item list into path (MAX_PATH bytes); FALSE for a null list or a longer path.
BOOL SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR path);
// The same with the buffer's size given.
BOOL SHGetPathFromIDListEx(LPCITEMIDLIST pidl, LPSTR path, DWORD size, int options);

namespace afx {
// Tests answer the folder browser: the handler sees the request and the folder preselected
// through BFFM_SETSELECTION and returns the chosen folder, or nothing for Cancel. An empty
// handler restores the real browser.
using FolderBrowserHandler =
    std::function<std::optional<std::string>(const BROWSEINFOA& info, const std::string& selected)>;
void SetFolderBrowserHandlerForTesting(FolderBrowserHandler handler);
}  // namespace afx
