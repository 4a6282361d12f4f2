/*
 * Packs each row into one heap block and reads single fields back as views into it. Add measures
 * the row, allocates once, then writes count, ends and text; GetFieldCount, GetField and GetRow go
 * through Block, which checks the index. A block is not changed or moved once stored: when m_rows
 * grows, only the pointers move, so views stay valid.
 */
#include "viewer/crowstore.h"

#include <cstring>

namespace {

// Block layout: u32 field count, u32 end of each field (from the start of the bytes, without
// its zero), then the bytes.
std::uint32_t ReadU32(const char* p) {
  std::uint32_t v;
  // Copying avoids reading chars through a uint32_t pointer, which the aliasing rules forbid.
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::size_t HeaderSize(std::uint32_t count) {
  return sizeof(std::uint32_t) * (1 + static_cast<std::size_t>(count));
}

}  // namespace

INT_PTR CRowStore::Add(const CStringArrayData& row) {
  const auto count = static_cast<std::uint32_t>(row.GetSize());
  std::size_t bytes = 0;
  for (INT_PTR i = 0; i < row.GetSize(); ++i) bytes += row.GetAt(i).size() + 1;
  // For {"ab", "c"}: 12 header bytes plus 5 for "ab\0c\0", with ends 2 and 4.
  auto block = std::make_unique_for_overwrite<char[]>(HeaderSize(count) + bytes);
  std::memcpy(block.get(), &count, sizeof count);
  char* ends = block.get() + sizeof count;
  char* text = block.get() + HeaderSize(count);
  std::size_t at = 0;
  for (INT_PTR i = 0; i < row.GetSize(); ++i) {
    const std::string& field = row.GetAt(i);
    std::memcpy(text + at, field.data(), field.size());
    at += field.size();
    text[at] = '\0';
    const auto end = static_cast<std::uint32_t>(at);
    std::memcpy(ends + sizeof end * static_cast<std::size_t>(i), &end, sizeof end);
    ++at;
  }
  m_rows.push_back(std::move(block));
  return GetSize() - 1;
}

const char* CRowStore::Block(INT_PTR index) const {
  if (index < 0 || index >= GetSize()) AfxThrowInvalidArgException();
  return m_rows[static_cast<std::size_t>(index)].get();
}

INT_PTR CRowStore::GetFieldCount(INT_PTR index) const {
  return static_cast<INT_PTR>(ReadU32(Block(index)));
}

std::string_view CRowStore::GetField(INT_PTR index, INT_PTR column) const {
  const char* block = Block(index);
  const std::uint32_t count = ReadU32(block);
  if (column < 0 || column >= static_cast<INT_PTR>(count)) AfxThrowInvalidArgException();
  const char* ends = block + sizeof count;
  const auto c = static_cast<std::size_t>(column);
  const std::uint32_t end = ReadU32(ends + sizeof end * c);
  // The previous end plus one steps over its zero: in {"ab", "c"} column 1 runs from 3 to 4.
  const std::uint32_t start = c == 0 ? 0 : ReadU32(ends + sizeof end * (c - 1)) + 1;
  return {block + HeaderSize(count) + start, end - start};
}

CStringArrayData CRowStore::GetRow(INT_PTR index) const {
  CStringArrayData row;
  for (INT_PTR i = 0, n = GetFieldCount(index); i < n; ++i)
    row.Add(std::string(GetField(index, i)));
  return row;
}
