#pragma once
// A report-style list view: the sort column and order, sorting through the control with a
// comparison of item data, and the selection helpers.

#include <string>

#include "platform/afx/afxlistctrl.h"

class CListViewBase : public CListView {
 public:
  CListViewBase();
  ~CListViewBase() override = default;

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void OnDraw(CDC* pDC) override;

  // Points text at the cell's stored text, or leaves it as it is; here: nothing to supply.
  virtual void GetCellText(INT_PTR storeIndex, int column, const char*& text);
  virtual void ReSort();
  virtual int GetNextSelected(int after);
  virtual int CompareRows(INT_PTR storeIndex1, INT_PTR storeIndex2) = 0;

  void SelectRow(int position);
  int CountSelected();
  int GetSortColumn() const { return m_nSortColumn; }
  bool IsDescending() const { return m_bDescending; }

 protected:
  BOOL OnChildNotify(NMHDR* notification, LRESULT* result) override;
  void OnColumnClick(NMHDR* notification, LRESULT* result);
  void SortByColumn();

  int m_nSortColumn = -1;
  bool m_bDescending = false;

 private:
  static int CompareCallback(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);
};
