/*
 * Copies text arrays element by element and sorts them in place by repeated passes over
 * neighbouring pairs, until a pass swaps nothing.
 */
#include "common/cstringarraydata.h"

#include <utility>

#include "foundation/mbstring.h"

CStringArrayData::CStringArrayData(const CStringArrayData& other) : CStringArray() {
  Copy(other);
}

CStringArrayData& CStringArrayData::Copy(const CStringArrayData& other) {
  // Copying an array onto itself would otherwise empty it before reading it.
  if (&other != this) {
    RemoveAll();
    for (INT_PTR i = 0; i < other.GetSize(); ++i) Add(other.GetAt(i));
  }
  return *this;
}

int CStringArrayData::SwapIfGreaterNoCase(INT_PTR i) {
  std::string& a = ElementAt(i);
  std::string& b = ElementAt(i + 1);
  // Equal texts are not swapped; swapping them would keep the sort running for ever.
  if (MbsICmp(a, b) <= 0) return 0;
  std::swap(a, b);
  return 1;
}

void CStringArrayData::BubbleSortNoCase() {
  if (GetSize() < 2) return;
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (INT_PTR i = 0; i < GetSize() - 1; ++i) {
      if (SwapIfGreaterNoCase(i)) swapped = true;
    }
  }
}
