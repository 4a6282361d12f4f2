#pragma once
// The dialog controls as framework window objects. A dialog makes one for each control of its
// template; a member bound with DDX_Control (or SubclassDlgItem) takes the control over, and
// GetDlgItem then returns that member.

#include <string>
#include <vector>

#include "platform/afx/afxdc.h"
#include "platform/afx/afxwnd.h"

inline constexpr int CB_ERR = -1;
inline constexpr UINT BST_UNCHECKED = 0;
inline constexpr UINT BST_CHECKED = 1;

class CButton : public CWnd {
 public:
  // BST_CHECKED or BST_UNCHECKED.
  void SetCheck(int check);
  int GetCheck() const;
  HICON SetIcon(HICON icon);
  // Paints a button with BS_OWNERDRAW; the base paints nothing.
  virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
  // WM_DRAWITEM, passed back by the parent: DrawItem.
  BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CStatic : public CWnd {
 public:
  HICON SetIcon(HICON icon);
};

class CEdit : public CWnd {
 public:
  void SetReadOnly(BOOL readOnly = TRUE);
  void SetSel(int start, int end);
};

// Items keep their order of insertion unless the control is sorted (CBS_SORT).
class CComboBox : public CWnd {
 public:
  int AddString(const std::string& text);
  int InsertString(int index, const std::string& text);
  int DeleteString(int index);
  void ResetContent();
  int GetCount() const;
  // CB_ERR without a selection.
  int GetCurSel() const;
  // CB_ERR (and no selection) for an index out of range, -1 included.
  int SetCurSel(int index);
  // CB_ERR for an index out of range.
  DWORD_PTR GetItemData(int index) const;
  int SetItemData(int index, DWORD_PTR data);
  std::string GetLBText(int index) const;
  void GetLBText(int index, std::string& text) const { text = GetLBText(index); }
};

// An image list of equal-sized pictures (icons added in order).
class CImageList {
 public:
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  int Add(HICON icon);
  int GetImageCount() const { return static_cast<int>(m_images.size()); }
  HICON GetIcon(int index) const;
  int Width() const { return m_cx; }
  int Height() const { return m_cy; }

 private:
  int m_cx = 16;
  int m_cy = 16;
  std::vector<HICON> m_images;
};

inline constexpr UINT ILC_COLOR = 0x0000;
inline constexpr UINT ILC_MASK = 0x0001;
inline constexpr UINT CBEIF_TEXT = 0x01;
inline constexpr UINT CBEIF_IMAGE = 0x02;
inline constexpr UINT CBEIF_SELECTEDIMAGE = 0x04;
inline constexpr UINT CBEIF_OVERLAY = 0x08;
inline constexpr UINT CBEIF_INDENT = 0x10;
inline constexpr UINT CBEIF_LPARAM = 0x20;
inline constexpr UINT CBEM_SETIMAGELIST = 0x0402;  // WM_USER + 2; lParam: the image list

struct COMBOBOXEXITEMA {
  UINT mask = 0;
  INT_PTR iItem = 0;
  LPSTR pszText = nullptr;
  int cchTextMax = 0;
  int iImage = 0;
  int iSelectedImage = 0;
  int iOverlay = 0;
  int iIndent = 0;
  LPARAM lParam = 0;
};

// A combo box whose items show a picture from its image list.
class CComboBoxEx : public CComboBox {
 public:
  CImageList* SetImageList(CImageList* list);
  CImageList* GetImageList() const { return m_pImageList; }
  // Inserts at item->iItem (-1: at the end); the index, or CB_ERR.
  int InsertItem(const COMBOBOXEXITEMA* item);
  // The image index of an item, -1 without one.
  int GetItemImage(int index) const;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  CImageList* m_pImageList = nullptr;
};

class CProgressCtrl : public CWnd {
 public:
  void SetRange(short lower, short upper);
  void SetRange32(int lower, int upper);
  void GetRange(int& lower, int& upper) const;
  // The previous position.
  int SetPos(int pos);
  int GetPos() const;
};
