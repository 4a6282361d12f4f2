#pragma once
// The viewer's log list: columns time and content, and the Edit and file commands.

#include <string>

#include "platform/afxcore/cexception.h"
#include "viewer/clistviewex.h"

class CJotterView : public CListViewEx {
 public:
  CJotterView() = default;
  ~CJotterView() override = default;

  int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
  BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI) override;

  void OnEditCopy();
  void OnUpdateEditCopy(CCmdUI* pCmdUI);
  void OnMenuDelete();
  void OnUpdateMenuDelete(CCmdUI* pCmdUI);
  void OnMenuReset();
  void OnUpdateMenuReset(CCmdUI* pCmdUI);
  void OnMenuSaveAs();
  void OnMenuOpen();

  // The list's rows in display order to path (what Save As writes); FALSE with the failure in
  // error when they could not be written.
  BOOL SaveRows(const std::string& path, CFileException* error = nullptr);
  // Clears the list and adds the rows of path (what Open reads).
  void LoadRows(const std::string& path);
  void DeleteSelected();
  static void CopyTextToClipboard(const std::string& text);
};
