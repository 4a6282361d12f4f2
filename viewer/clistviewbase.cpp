/*
 * Turns header clicks into sorting and offers selection helpers to derived lists. A click sets the
 * sort column and direction, then the control calls back into CompareRows, which a derived class
 * supplies, with the item data of two rows.
 */
#include "viewer/clistviewbase.h"

CListViewBase::CListViewBase() {
  m_dwDefaultStyle = WS_CHILD | WS_VISIBLE | WS_BORDER;
}

BOOL CListViewBase::PreCreateWindow(CREATESTRUCT& cs) {
  cs.style |= static_cast<LONG>(LVS_REPORT | LVS_SHAREIMAGELISTS);
  return CListView::PreCreateWindow(cs);
}

void CListViewBase::OnDraw(CDC*) {}

void CListViewBase::GetCellText(INT_PTR, int, const char*&) {}

BOOL CListViewBase::OnChildNotify(NMHDR* notification, LRESULT* result) {
  if (notification->code == LVN_COLUMNCLICK) {
    OnColumnClick(notification, result);
    return TRUE;
  }
  return CListView::OnChildNotify(notification, result);
}

void CListViewBase::OnColumnClick(NMHDR* notification, LRESULT* result) {
  const auto* click = reinterpret_cast<NMLISTVIEW*>(notification);
  // A first click on column 1 sorts ascending, a second one descending; a click on column 0 then
  // starts ascending again.
  if (click->iSubItem == m_nSortColumn) {
    m_bDescending = !m_bDescending;
  } else {
    m_nSortColumn = click->iSubItem;
    m_bDescending = false;
  }
  SortByColumn();
  *result = 0;
}

void CListViewBase::SortByColumn() {
  GetListCtrl().SortItems(CompareCallback, reinterpret_cast<std::uintptr_t>(this));
}

// Static because the control takes a plain callback; lParamSort brings back the this pointer given
// to SortItems.
int CListViewBase::CompareCallback(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort) {
  return reinterpret_cast<CListViewBase*>(lParamSort)->CompareRows(lParam1, lParam2);
}

void CListViewBase::ReSort() {
  // -1 means no header was clicked yet, so the order stays as it is.
  if (m_nSortColumn >= 0) SortByColumn();
}

int CListViewBase::GetNextSelected(int after) {
  return GetListCtrl().GetNextItem(after, LVNI_SELECTED);
}

void CListViewBase::SelectRow(int position) {
  CListCtrl& list = GetListCtrl();
  list.SetFocus();
  list.SetItemState(position, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  list.EnsureVisible(position, FALSE);
}

int CListViewBase::CountSelected() {
  int count = 0;
  // The search starts after the given position, so -1 includes item 0.
  for (int i = GetNextSelected(-1); i != -1; i = GetNextSelected(i)) ++count;
  return count;
}
