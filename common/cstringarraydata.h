#pragma once
// An array of texts that can be copied and sorted without case (_mbsicmp semantics: ASCII
// letters without case, other characters whole).

#include "platform/afxcore/cstringarray.h"

class CStringArrayData : public CStringArray {
 public:
  CStringArrayData() = default;
  CStringArrayData(const CStringArrayData& other);
  CStringArrayData& operator=(const CStringArrayData& other) { return Copy(other); }

  using CStringArray::Copy;
  // Empties this array, then appends every text of other in order.
  CStringArrayData& Copy(const CStringArrayData& other);

  // Ascending without case; texts equal without case keep their order.
  virtual void BubbleSortNoCase();
  // 1 when element i was greater than element i + 1 and the two were swapped, else 0. A bad
  // index raises CInvalidArgException.
  virtual int SwapIfGreaterNoCase(INT_PTR i);
};
