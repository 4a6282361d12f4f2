/*
 * Carries a document between memory and disk and answers the two save commands. Opening and saving
 * both wrap a CFile in a CArchive and hand it to the virtual Serialize, which stores nothing here,
 * so a derived class supplies the format. Save and Save As meet in DoSave, which asks for a name
 * if it has none, writes through OnSaveDocument and then records the path. Changing the title or
 * path also makes the frame, when there is one, refresh its caption.
 */
#include "platform/afx/afxdoc.h"

#include <sys/stat.h>

#include "platform/afx/afxfiledialog.h"
#include "platform/afx/afxframe.h"
#include "platform/afx/afxmsgbox.h"

namespace {

constexpr const char* kAllFilesFilter = "All Files (*.*)|*.*||";

// Both separators count, so "C:\a/b.txt" gives "b.txt"; a path ending in a separator gives an
// empty name.
std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// ---- CDocument ----------------------------------------------------------------------------------

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.clear();
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCSTR pathName) {
  CFile file;
  CFileException error;
  // Only a disk file: opening a pipe or a device would keep the window waiting for data.
  struct stat st {};
  if (pathName == nullptr || (::stat(pathName, &st) == 0 && !S_ISREG(st.st_mode)) ||
      !file.Open(pathName, CFile::modeRead | CFile::shareDenyWrite, &error)) {
    AfxMessageBox("Failed to open document.", MB_ICONEXCLAMATION);
    return FALSE;
  }
  // The old contents go after the file has opened, so a bad path leaves the document as it was.
  DeleteContents();
  try {
    CArchive ar(&file, CArchive::load);
    Serialize(ar);
    file.Close();
  } catch (const CException&) {
    AfxMessageBox("Failed to open document.", MB_ICONEXCLAMATION);
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCSTR pathName) {
  CFile file;
  CFileException error;
  if (pathName == nullptr ||
      !file.Open(pathName, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive,
                 &error)) {
    AfxMessageBox("Failed to save document.", MB_ICONEXCLAMATION);
    return FALSE;
  }
  try {
    CArchive ar(&file, CArchive::store);
    Serialize(ar);
    file.Close();
  } catch (const CException&) {
    AfxMessageBox("Failed to save document.", MB_ICONEXCLAMATION);
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CDocument::Serialize(CArchive&) {}

BOOL CDocument::OnCmdMsg(UINT nID, CCmdUI* pCmdUI) {
  switch (nID) {
    case ID_FILE_SAVE:
      // A non-null pCmdUI is a query whether the command is handled, so nothing is saved then.
      if (pCmdUI == nullptr) DoFileSave();
      return TRUE;
    case ID_FILE_SAVE_AS:
      if (pCmdUI == nullptr) DoSave(nullptr);
      return TRUE;
    default:
      return FALSE;
  }
}

void CDocument::SetTitle(const std::string& title) {
  m_strTitle = title;
  if (m_pFrame != nullptr) m_pFrame->OnUpdateFrameTitle(TRUE);
}

void CDocument::SetPathName(LPCSTR pathName, BOOL) {
  m_strPathName = pathName ? pathName : "";
  m_bPathSaved = FALSE;
  SetTitle(FileNameOf(m_strPathName));
}

BOOL CDocument::DoSave(LPCSTR pathName, BOOL replace) {
  std::string name = pathName ? pathName : "";
  if (name.empty()) {
    CFileDialog dialog(FALSE, nullptr, m_strTitle.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       kAllFilesFilter, m_pFrame);
    dialog.m_strTitle = "Save As";
    if (dialog.DoModal() != IDOK) return FALSE;
    name = dialog.GetPathName();
  }
  if (!OnSaveDocument(name.c_str())) return FALSE;
  if (replace) {
    SetPathName(name.c_str());
    // Must follow SetPathName, which clears this flag; set earlier, it would be lost and the next
    // Save would ask for a name again.
    m_bPathSaved = TRUE;
  }
  return TRUE;
}

BOOL CDocument::DoFileSave() {
  // A file that was only opened is never replaced without the Save As dialog's question: a
  // document that stores nothing would leave it empty.
  return DoSave(m_strPathName.empty() || !m_bPathSaved ? nullptr : m_strPathName.c_str());
}
