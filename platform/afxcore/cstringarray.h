#pragma once
// The framework's array of texts. Indexed access is checked: a bad index raises
// CInvalidArgException. Like the framework's arrays it is not copied as an object; use Copy.

#include <string>
#include <vector>

#include "platform/afxcore/cexception.h"

class CStringArray {
 public:
  CStringArray() = default;
  CStringArray(const CStringArray&) = delete;
  CStringArray& operator=(const CStringArray&) = delete;
  virtual ~CStringArray() = default;

  INT_PTR GetSize() const { return static_cast<INT_PTR>(m_items.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  BOOL IsEmpty() const { return m_items.empty(); }
  // Grows with empty texts or cuts; a negative size raises CInvalidArgException.
  void SetSize(INT_PTR newSize);
  void FreeExtra() { m_items.shrink_to_fit(); }

  const std::string& GetAt(INT_PTR index) const;
  void SetAt(INT_PTR index, const std::string& text);
  std::string& ElementAt(INT_PTR index);
  const std::string& ElementAt(INT_PTR index) const { return GetAt(index); }
  const std::string& operator[](INT_PTR index) const { return GetAt(index); }
  std::string& operator[](INT_PTR index) { return ElementAt(index); }
  // Sets the text at index, growing the array with empty texts when needed.
  void SetAtGrow(INT_PTR index, const std::string& text);

  // The new element's index.
  INT_PTR Add(const std::string& text);
  // Inserts count copies before index; an index past the end grows the array first.
  void InsertAt(INT_PTR index, const std::string& text, INT_PTR count = 1);
  void RemoveAt(INT_PTR index, INT_PTR count = 1);
  void RemoveAll() { m_items.clear(); }
  // Appends every text of other; returns the index of the first one appended.
  INT_PTR Append(const CStringArray& other);
  void Copy(const CStringArray& other);

 private:
  void CheckIndex(INT_PTR index) const;

  std::vector<std::string> m_items;
};
