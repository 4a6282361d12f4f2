/*
 * Wraps a std::vector behind signed indices, so a negative index can be recognised and refused
 * instead of turning into a huge unsigned one. Plain element access passes through Checked, while
 * SetAtGrow and InsertAt use SetSize to extend the array up to the index they are given.
 * References and pointers handed out stop being valid when the storage moves, so code must not
 * keep them across calls that grow the array.
 */
#pragma once
// The framework's typed array. Indexed access is checked: a bad index raises
// CInvalidArgException. Not copied as an object; use Copy.

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/afxcore/cexception.h"

template <typename TYPE, typename ARG_TYPE = const TYPE&>
class CArray {
 public:
  CArray() = default;
  CArray(const CArray&) = delete;
  CArray& operator=(const CArray&) = delete;
  virtual ~CArray() = default;

  INT_PTR GetSize() const { return static_cast<INT_PTR>(m_items.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  // Gives -1 for an empty array, so a loop up to and including this bound runs zero times.
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  BOOL IsEmpty() const { return m_items.empty(); }
  // New elements are value-initialised.
  void SetSize(INT_PTR newSize) {
    if (newSize < 0) AfxThrowInvalidArgException();
    m_items.resize(static_cast<std::size_t>(newSize));
  }
  void FreeExtra() { m_items.shrink_to_fit(); }

  const TYPE& GetAt(INT_PTR index) const { return m_items[Checked(index)]; }
  TYPE& GetAt(INT_PTR index) { return m_items[Checked(index)]; }
  void SetAt(INT_PTR index, ARG_TYPE element) { m_items[Checked(index)] = element; }
  TYPE& ElementAt(INT_PTR index) { return m_items[Checked(index)]; }
  const TYPE& ElementAt(INT_PTR index) const { return m_items[Checked(index)]; }
  const TYPE& operator[](INT_PTR index) const { return GetAt(index); }
  TYPE& operator[](INT_PTR index) { return ElementAt(index); }
  void SetAtGrow(INT_PTR index, ARG_TYPE element) {
    if (index < 0) AfxThrowInvalidArgException();
    TYPE value = element;  // element may refer into this array, which may move when it grows
    // With size 2 and index 5 the array grows to 6, and elements 2 to 4 are value-initialised.
    if (index >= GetSize()) SetSize(index + 1);
    m_items[static_cast<std::size_t>(index)] = std::move(value);
  }
  const TYPE* GetData() const { return m_items.data(); }
  TYPE* GetData() { return m_items.data(); }

  INT_PTR Add(ARG_TYPE element) {
    m_items.push_back(element);
    return GetSize() - 1;
  }
  void InsertAt(INT_PTR index, ARG_TYPE element, INT_PTR count = 1) {
    if (index < 0 || count <= 0) AfxThrowInvalidArgException();
    const TYPE value = element;  // element may refer into this array
    // An index past the end is padded first: size 2, index 4 and count 1 give size 5.
    if (index > GetSize()) SetSize(index);
    m_items.insert(m_items.begin() + index, static_cast<std::size_t>(count), value);
  }
  void RemoveAt(INT_PTR index, INT_PTR count = 1) {
    // Subtracting count from the size avoids the overflow that index + count could have. With size
    // 5 and count 2, the last valid index is 3.
    if (index < 0 || count < 0 || index > GetSize() - count) AfxThrowInvalidArgException();
    m_items.erase(m_items.begin() + index, m_items.begin() + index + count);
  }
  void RemoveAll() { m_items.clear(); }
  INT_PTR Append(const CArray& other) {
    // The old size is the index of the first appended element, which is what the caller gets.
    const INT_PTR first = GetSize();
    const std::vector<TYPE> copy = other.m_items;  // other may be this array
    m_items.insert(m_items.end(), copy.begin(), copy.end());
    return first;
  }
  void Copy(const CArray& other) {
    if (&other != this) m_items = other.m_items;
  }

 private:
  std::size_t Checked(INT_PTR index) const {
    if (index < 0 || index >= GetSize()) AfxThrowInvalidArgException();
    return static_cast<std::size_t>(index);
  }

  std::vector<TYPE> m_items;
};
