#pragma once
// The framework's document and its archive.

#include <string>

#include "platform/afx/afxuidefs.h"
#include "platform/afxcore/cfile.h"

class CFrameWnd;
class CSingleDocTemplate;

class CArchive {
 public:
  enum Mode { store = 0, load = 1 };
  CArchive(CFile* file, UINT mode) : m_pFile(file), m_nMode(mode) {}
  BOOL IsStoring() const { return (m_nMode & load) == 0; }
  BOOL IsLoading() const { return (m_nMode & load) != 0; }
  CFile* GetFile() const { return m_pFile; }

 private:
  CFile* m_pFile;
  UINT m_nMode;
};

class CDocument : public CCmdTarget {
 public:
  CDocument() = default;
  ~CDocument() override = default;

  virtual BOOL OnNewDocument();
  virtual BOOL OnOpenDocument(LPCSTR pathName);
  virtual BOOL OnSaveDocument(LPCSTR pathName);
  virtual void DeleteContents() {}
  virtual void Serialize(CArchive& ar);
  virtual BOOL SaveModified() { return TRUE; }
  // ID_FILE_SAVE and ID_FILE_SAVE_AS.
  BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI) override;

  const std::string& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(const std::string& title);
  const std::string& GetPathName() const { return m_strPathName; }
  // Also names the document after the file.
  virtual void SetPathName(LPCSTR pathName, BOOL addToMRU = TRUE);
  BOOL IsModified() const { return m_bModified; }
  void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }
  CSingleDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
  CFrameWnd* GetFrame() const { return m_pFrame; }

  // Save under pathName, or ask for a name when it is null.
  virtual BOOL DoSave(LPCSTR pathName, BOOL replace = TRUE);
  // Under the document's path when this document wrote that file, else through DoSave(nullptr).
  BOOL DoFileSave();

 private:
  friend class CSingleDocTemplate;
  std::string m_strTitle;
  std::string m_strPathName;
  BOOL m_bPathSaved = FALSE;  // the file at m_strPathName was written by this document
  BOOL m_bModified = FALSE;
  CSingleDocTemplate* m_pDocTemplate = nullptr;
  CFrameWnd* m_pFrame = nullptr;
};
