#include "viewer/cjotterview.h"

#include <cstring>
#include <vector>

#include "platform/afx/afxclipboard.h"
#include "platform/afx/afxfiledialog.h"
#include "platform/afxcore/cfile.h"
#include "viewer/ccsvwritehandle.h"
#include "viewer/resource.h"

namespace {
constexpr DWORD kListExStyle = LVS_EX_GRIDLINES | LVS_EX_HEADERDRAGDROP | LVS_EX_FULLROWSELECT |
                               LVS_EX_ONECLICKACTIVATE | LVS_EX_FLATSB | LVS_EX_UNDERLINEHOT;
static_assert(kListExStyle == 0x971);
constexpr INT_PTR kMaxRows = 0x7FFFFFFF;
}  // namespace

int CJotterView::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CListViewEx::OnCreate(lpCreateStruct) == -1) return -1;
  CListCtrl& list = GetListCtrl();
  list.SetExtendedStyle(list.GetExtendedStyle() | kListExStyle);
  list.InsertColumn(0, "時間");
  list.SetColumnWidth(0, 100);
  list.InsertColumn(1, "内容");
  list.SetColumnWidth(1, 400);
  return 0;
}

BOOL CJotterView::OnCmdMsg(UINT nID, CCmdUI* pCmdUI) {
  switch (nID) {
    case ID_EDIT_COPY:
      pCmdUI ? OnUpdateEditCopy(pCmdUI) : OnEditCopy();
      return TRUE;
    case ID_MENU_DELETE:
      pCmdUI ? OnUpdateMenuDelete(pCmdUI) : OnMenuDelete();
      return TRUE;
    case ID_MENU_RESET:
      pCmdUI ? OnUpdateMenuReset(pCmdUI) : OnMenuReset();
      return TRUE;
    case ID_MENU_SAVEAS:
      if (!pCmdUI) OnMenuSaveAs();
      return TRUE;
    case ID_MENU_OPEN:
      if (!pCmdUI) OnMenuOpen();
      return TRUE;
    default:
      return CListViewEx::OnCmdMsg(nID, pCmdUI);
  }
}

void CJotterView::OnEditCopy() {
  const int position = GetNextSelected(-1);
  const auto storeIndex = static_cast<INT_PTR>(GetListCtrl().GetItemData(position));
  const CStringArrayData row = GetRow(storeIndex);
  if (row.GetSize() < 2) AfxThrowInvalidArgException();
  CopyTextToClipboard(row.GetAt(1));
}

void CJotterView::OnUpdateEditCopy(CCmdUI* pCmdUI) {
  pCmdUI->Enable(GetNextSelected(-1) != -1 && CountSelected() == 1);
}

void CJotterView::CopyTextToClipboard(const std::string& text) {
  if (text.empty()) return;
  if (!OpenClipboard(nullptr)) return;
  // The block comes first, so a failed allocation leaves the clipboard as it was.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  if (block != nullptr) {
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    EmptyClipboard();
    if (SetClipboardData(CF_TEXT, block) == nullptr) GlobalFree(block);
  }
  CloseClipboard();
}

void CJotterView::OnMenuDelete() {
  DeleteSelected();
}

void CJotterView::DeleteSelected() {
  CListCtrl& list = GetListCtrl();
  list.SetFocus();
  // One pass: deleting the first selected item again and again walks the list once per item.
  // The last item deleted that way stands where the last selected one stands, less the
  // selected items above it.
  const std::vector<int> selected = list.GetSelectedItems();
  list.DeleteItems(selected);
  int lastDeleted = -1;
  if (!selected.empty()) lastDeleted = selected.back() - static_cast<int>(selected.size() - 1);
  const int count = list.GetItemCount();
  ReSort();
  if (lastDeleted == count) --lastDeleted;  // the deleted block reached the end
  if (lastDeleted >= 0) SelectRow(lastDeleted);
}

void CJotterView::OnUpdateMenuDelete(CCmdUI* pCmdUI) {
  pCmdUI->Enable(GetNextSelected(-1) != -1);
}

void CJotterView::OnMenuReset() {
  GetListCtrl().DeleteAllItems();
}

void CJotterView::OnUpdateMenuReset(CCmdUI* pCmdUI) {
  pCmdUI->Enable(GetListCtrl().GetItemCount() != 0);
}

void CJotterView::OnMenuSaveAs() {
  CFileDialog dialog(FALSE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr,
                     GetParentFrame());
  if (dialog.DoModal() != IDOK) return;
  // A file that could not be written gets the framework's file error box, which names it and
  // the reason; the file that was there stays as it was.
  CFileException error;
  if (!SaveRows(dialog.GetPathName(), &error)) throw error;
}

BOOL CJotterView::SaveRows(const std::string& path, CFileException* error) {
  CListCtrl& list = GetListCtrl();
  CCSVWriteHandle csv;
  for (int i = 0; i < list.GetItemCount(); ++i)
    csv.Add(GetRow(static_cast<INT_PTR>(list.GetItemData(i))));
  const BOOL saved = csv.SaveFile(path);
  if (!saved && error != nullptr) *error = csv.LastError();
  csv.CloseFile();
  return saved;
}

void CJotterView::OnMenuOpen() {
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr,
                     GetParentFrame());
  if (dialog.DoModal() != IDOK) return;
  LoadRows(dialog.GetPathName());
}

void CJotterView::LoadRows(const std::string& path) {
  // Something other than a file (a pipe, a device) gets the framework's file error box.
  CFileStatus status;
  if (CFile::GetStatus(path, status) && !CCSVHandle::IsDiskFile(path))
    AfxThrowFileException(CFileException::accessDenied, -1, path);
  CCSVHandle csv;
  // The list is replaced only by a file that could be read.
  if (!csv.LoadFile(path, kMaxRows)) return;
  GetListCtrl().DeleteAllItems();
  // A line that gives no field (an empty line, a quoted field followed by a stray character)
  // makes no row; the rows around it are read.
  for (INT_PTR i = 0; i < csv.GetSize(); ++i)
    if (csv.GetAt(i).GetSize() > 0) AddRow(csv.GetAt(i), 0);
}
