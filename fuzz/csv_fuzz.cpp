// The log viewer's CSV reader on any bytes: rows written back and read again are the same rows.
#include <cstddef>
#include <cstdint>
#include <string>

#include "viewer/ccsvhandle.h"
#include "viewer/ccsvwritehandle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CCSVHandle csv;
  csv.ParseText(std::string(reinterpret_cast<const char*>(data), size), 1000);
  // A row read from a file is written so that reading the line gives it back, unless a field
  // holds a line break, which the format does not encode.
  CCSVWriteHandle writer;
  for (INT_PTR i = 0; i < csv.GetSize(); ++i) {
    const CStringArrayData& row = csv.GetAt(i);
    bool breaks = false;
    for (INT_PTR f = 0; f < row.GetSize(); ++f)
      breaks = breaks || row.GetAt(f).find_first_of("\r\n") != std::string::npos;
    if (breaks || row.GetSize() == 0) continue;
    CCSVHandle again;
    again.ParseLine(writer.FormatLine(row));
    if (again.GetSize() != 1 || again.GetAt(0).GetSize() != row.GetSize()) __builtin_trap();
    for (INT_PTR f = 0; f < row.GetSize(); ++f)
      if (again.GetAt(0).GetAt(f) != row.GetAt(f)) __builtin_trap();
  }
  return 0;
}
