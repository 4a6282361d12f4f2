#pragma once
// The list view over an append-only store of rows: each item's data is the store index of its
// row, the control keeps only the text of column 0 and asks for the others when it shows them,
// and rows are striped by their display position.

#include <cstddef>
#include <string>

#include "common/cstringarraydata.h"
#include "viewer/clistviewbase.h"
#include "viewer/crowstore.h"

class CListViewEx : public CListViewBase {
 public:
  static constexpr COLORREF kEvenRowColor = 0xF5EADC;
  static constexpr COLORREF kOddRowColor = 0xFFFFFF;

  CListViewEx() = default;
  ~CListViewEx() override = default;

  // Stores a copy of row and lists it as the new top item; returns its position (0).
  virtual int AddRow(const CStringArrayData& row, int image);
  // A copy of the stored row.
  virtual CStringArrayData GetRow(INT_PTR storeIndex);
  virtual void GetRowColors(int position, int column, COLORREF& textColor,
                            COLORREF& backgroundColor);
  virtual void OnCustomDraw(NMHDR* notification, LRESULT* result);

  void GetCellText(INT_PTR storeIndex, int column, const char*& text) override;
  int CompareRows(INT_PTR storeIndex1, INT_PTR storeIndex2) override;

  INT_PTR GetStoreSize() const { return m_rows.GetSize(); }
  // The most of a text the list draws (and shows as a tip), in bytes.
  static constexpr std::size_t kDrawnBytes = 4096;

 protected:
  BOOL OnChildNotify(NMHDR* notification, LRESULT* result) override;
  void OnGetDispInfo(NMHDR* notification, LRESULT* result);

 private:
  CRowStore m_rows;
  std::string m_strDrawn;  // the drawn prefix of a long text, until the next cell is asked for
};
