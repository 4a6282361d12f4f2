/*
 * Shows stored rows in a list control without copying most of their text into it. AddRow puts a
 * row in the store and its index in the item's data; display requests and sorting come back with
 * that index and read the fields from the store. Notifications arrive in OnChildNotify, which
 * handles cell text and colours here and leaves the others to the base class.
 */
#include "viewer/clistviewex.h"

#include <cstring>

#include "foundation/mbstring.h"

int CListViewEx::AddRow(const CStringArrayData& row, int image) {
  // The size before the add is the new row's index: with two rows stored, the third gets 2.
  const INT_PTR storeIndex = m_rows.GetSize();
  m_rows.Add(row);
  if (row.GetSize() == 0) AfxThrowInvalidArgException();
  CListCtrl& list = GetListCtrl();
  const int position =
      list.InsertItem(LVIF_TEXT | LVIF_IMAGE, 0, row.GetAt(0).c_str(), 0, 0, image, 0);
  // Positions change with every insertion at the top and every sort, so the item's data is what
  // keeps leading to its row.
  list.SetItemData(position, static_cast<std::uintptr_t>(storeIndex));
  if (position == -1) AfxThrowInvalidArgException();
  for (int i = 1; i < row.GetSize(); ++i) list.SetItemText(position, i, LPSTR_TEXTCALLBACK);
  return position;
}

CStringArrayData CListViewEx::GetRow(INT_PTR storeIndex) {
  return m_rows.GetRow(storeIndex);
}

void CListViewEx::GetCellText(INT_PTR storeIndex, int column, const char*& text) {
  // A row or column past the end leaves text as the caller set it: column 2 of a row with two
  // fields supplies nothing. Negative values throw instead.
  if (storeIndex >= m_rows.GetSize()) return;
  if (storeIndex < 0) AfxThrowInvalidArgException();
  if (column >= m_rows.GetFieldCount(storeIndex)) return;
  if (column < 0) AfxThrowInvalidArgException();
  text = m_rows.GetField(storeIndex, column).data();  // stays in place, zero-terminated
}

int CListViewEx::CompareRows(INT_PTR storeIndex1, INT_PTR storeIndex2) {
  const int order = MbsICmp(m_rows.GetField(storeIndex1, m_nSortColumn),
                            m_rows.GetField(storeIndex2, m_nSortColumn));
  // Only the sign turns for descending order, so equal texts still compare as 0.
  return m_bDescending ? -order : order;
}

void CListViewEx::GetRowColors(int position, int, COLORREF& textColor, COLORREF& backgroundColor) {
  // On a black list the control's own colours stay.
  if (GetListCtrl().GetBkColor() == 0) return;
  textColor = RGB(0, 0, 0);
  backgroundColor = position % 2 == 0 ? kEvenRowColor : kOddRowColor;
}

void CListViewEx::OnCustomDraw(NMHDR* notification, LRESULT* result) {
  auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(notification);
  // Each stage must ask for the next finer one: the list for its items, an item for its cells.
  // Without both replies the cell stage, where the colours are set, would not come.
  switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      *result = CDRF_NOTIFYITEMDRAW;
      break;
    case CDDS_ITEMPREPAINT:
      *result = CDRF_NOTIFYSUBITEMDRAW;
      break;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
      GetRowColors(static_cast<int>(draw->nmcd.dwItemSpec), draw->iSubItem, draw->clrText,
                   draw->clrTextBk);
      *result = CDRF_DODEFAULT;
      break;
    default:
      *result = CDRF_DODEFAULT;
      break;
  }
}

void CListViewEx::OnGetDispInfo(NMHDR* notification, LRESULT* result) {
  auto* info = reinterpret_cast<NMLVDISPINFO*>(notification);
  if (info->item.mask & LVIF_TEXT) {
    const char* text = info->item.pszText;
    GetCellText(static_cast<INT_PTR>(info->item.lParam), info->item.iSubItem, text);
    // The scan stops after 4097 bytes, enough to tell that a text is over the limit; one of
    // exactly 4096 bytes is passed on uncut.
    if (text != nullptr && ::strnlen(text, kDrawnBytes + 1) > kDrawnBytes) {
      // A text longer than anyone reads in a cell (a line can be 1 MB) is handed over as a
      // prefix cut on a character's boundary, so that no repaint walks the whole of it. The row
      // keeps the whole text for Copy, sorting and saving.
      m_strDrawn.assign(text,
                        Utf8PrefixLength(std::string_view(text, kDrawnBytes + 1), kDrawnBytes));
      // The control gets a pointer into the member, not a local copy, since it reads the text
      // after this handler has returned.
      text = m_strDrawn.c_str();
    }
    info->item.pszText = const_cast<char*>(text);
  }
  *result = 0;
}

BOOL CListViewEx::OnChildNotify(NMHDR* notification, LRESULT* result) {
  switch (notification->code) {
    case LVN_GETDISPINFO:
      OnGetDispInfo(notification, result);
      return TRUE;
    case NM_CUSTOMDRAW:
      OnCustomDraw(notification, result);
      return TRUE;
    default:
      return CListViewBase::OnChildNotify(notification, result);
  }
}
