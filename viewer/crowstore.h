#pragma once
// The view's append-only store of rows. Each row is kept in one block: its field count, where
// each field ends, and the fields' bytes each followed by a zero, so a field can be handed out as
// a terminated text that stays in place for the life of the store.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "common/cstringarraydata.h"

class CRowStore {
 public:
  // The new row's index.
  INT_PTR Add(const CStringArrayData& row);
  INT_PTR GetSize() const { return static_cast<INT_PTR>(m_rows.size()); }

  // A bad index or column raises CInvalidArgException.
  INT_PTR GetFieldCount(INT_PTR index) const;
  // The text stays valid and zero-terminated as long as the store lives.
  std::string_view GetField(INT_PTR index, INT_PTR column) const;
  CStringArrayData GetRow(INT_PTR index) const;

 private:
  const char* Block(INT_PTR index) const;

  std::vector<std::unique_ptr<char[]>> m_rows;
};
