/*
 * Implements a checked array of texts on top of a std::vector. Indexed access goes through
 * CheckIndex, while the operations that may grow the array or take a range make their own tests.
 * These tests come before any change, so a rejected argument leaves the array as it was.
 * References handed out by GetAt and ElementAt stop being valid once the vector moves its storage.
 */
#include "platform/afxcore/cstringarray.h"

#include <utility>

void CStringArray::CheckIndex(INT_PTR index) const {
  if (index < 0 || index >= GetSize()) AfxThrowInvalidArgException();
}

void CStringArray::SetSize(INT_PTR newSize) {
  if (newSize < 0) AfxThrowInvalidArgException();
  m_items.resize(static_cast<std::size_t>(newSize));
}

const std::string& CStringArray::GetAt(INT_PTR index) const {
  CheckIndex(index);
  return m_items[static_cast<std::size_t>(index)];
}

void CStringArray::SetAt(INT_PTR index, const std::string& text) {
  CheckIndex(index);
  m_items[static_cast<std::size_t>(index)] = text;
}

std::string& CStringArray::ElementAt(INT_PTR index) {
  CheckIndex(index);
  return m_items[static_cast<std::size_t>(index)];
}

void CStringArray::SetAtGrow(INT_PTR index, const std::string& text) {
  if (index < 0) AfxThrowInvalidArgException();
  std::string value = text;  // text may refer into this array, which may move when it grows
  if (index >= GetSize()) SetSize(index + 1);
  m_items[static_cast<std::size_t>(index)] = std::move(value);
}

INT_PTR CStringArray::Add(const std::string& text) {
  m_items.push_back(text);
  return GetSize() - 1;
}

void CStringArray::InsertAt(INT_PTR index, const std::string& text, INT_PTR count) {
  if (index < 0 || count <= 0) AfxThrowInvalidArgException();
  const std::string value = text;  // text may refer into this array
  // With 2 texts and index 4, empty texts fill 2 and 3, so the insert position is then exactly the
  // end.
  if (index > GetSize()) SetSize(index);
  m_items.insert(m_items.begin() + index, static_cast<std::size_t>(count), value);
}

void CStringArray::RemoveAt(INT_PTR index, INT_PTR count) {
  // Subtracting count avoids an overflow in index + count. With 1 text, index 0 and count 2 the
  // test is 0 > -1, which throws.
  if (index < 0 || count < 0 || index > GetSize() - count) AfxThrowInvalidArgException();
  m_items.erase(m_items.begin() + index, m_items.begin() + index + count);
}

INT_PTR CStringArray::Append(const CStringArray& other) {
  const INT_PTR first = GetSize();
  if (&other == this) {
    // A vector's range insert must not read from the vector itself, hence the copy.
    const std::vector<std::string> copy = m_items;
    m_items.insert(m_items.end(), copy.begin(), copy.end());
  } else {
    m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
  }
  return first;
}

void CStringArray::Copy(const CStringArray& other) {
  if (&other != this) m_items = other.m_items;
}
